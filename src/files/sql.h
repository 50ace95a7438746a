// Small SQLite helpers of the keyed-file layer: prepared statements, transactions, error
// mapping, and the schema of a data file (table, key columns and indexes, key counts, the
// staleness mark that other programs' writes set).
#pragma once
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/key_codec.h"
#include "files/keyed_file.h"

namespace tillmora {

std::string quote(std::string_view identifier);
Status sqlite_status(sqlite3* db, int rc);
// A failed system call's errno as the layer's error.
Status errno_status(int e);

// Owns one connection and closes it with sqlite3_close_v2: a statement still alive then only
// defers the close to its own finalize, where sqlite3_close would leave the connection open for
// good. Statements are declared after their connection, so that they finalize first.
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(Connection&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Connection& operator=(Connection&& o) noexcept {
    if (this != &o) {
      close();
      db_ = std::exchange(o.db_, nullptr);
    }
    return *this;
  }
  ~Connection() { close(); }
  operator sqlite3*() const { return db_; }
  sqlite3* get() const { return db_; }
  // Where sqlite3_open_v2 puts the new connection (the one held before is closed first).
  sqlite3** out() {
    close();
    return &db_;
  }
  // Closes now; SQLite's answer (SQLITE_OK when nothing was open).
  int close() { return db_ ? sqlite3_close_v2(std::exchange(db_, nullptr)) : SQLITE_OK; }
  // Lets go of the connection without closing it.
  sqlite3* release() { return std::exchange(db_, nullptr); }

 private:
  sqlite3* db_ = nullptr;
};

class Stmt {
 public:
  Stmt() = default;
  Stmt(Stmt&& o) noexcept : s_(o.s_) { o.s_ = nullptr; }
  Stmt& operator=(Stmt&& o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Stmt() { reset_statement(); }
  Status prepare(sqlite3* db, const std::string& sql);
  explicit operator bool() const { return s_ != nullptr; }
  sqlite3_stmt* get() const { return s_; }
  void reset_statement() {
    if (s_) sqlite3_finalize(s_);
    s_ = nullptr;
  }
  // One use of the statement: reset and unbound again when it ends.
  class Use {
   public:
    explicit Use(Stmt& s) : s_(s.s_) {}
    ~Use() {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
    operator sqlite3_stmt*() const { return s_; }

   private:
    sqlite3_stmt* s_;
  };

 private:
  sqlite3_stmt* s_ = nullptr;
};

// The statements that open and end a write's transaction, prepared once per connection: inside
// a unit of work every ADD, PUT and DELETE is a savepoint, and parsing its SQL each time would
// cost as much as the write.
struct TransactionStatements {
  Stmt begin, commit, rollback, savepoint, release, rollback_to;
  void finalize_all() {
    for (Stmt* s : {&begin, &commit, &rollback, &savepoint, &release, &rollback_to}) s->reset_statement();
  }
};

class Transaction {
 public:
  // `prepared`: the connection's statements (none: each statement is parsed when it runs).
  explicit Transaction(sqlite3* db, TransactionStatements* prepared = nullptr) : db_(db), prepared_(prepared) {}
  ~Transaction();
  Status begin();  // BEGIN IMMEDIATE: the write lock is taken before anything is read
  Status commit();

 private:
  Status run(Stmt TransactionStatements::*which, const char* sql);
  sqlite3* db_;
  TransactionStatements* prepared_;
  bool open_ = false;
  bool nested_ = false;  // a savepoint inside the transaction of a unit of work
};

Status exec(sqlite3* db, const std::string& sql);
Status query_int(sqlite3* db, const std::string& sql, int64_t& out);
Status query_text(sqlite3* db, const std::string& sql, std::string& out);
Status table_columns(sqlite3* db, const std::string& table, std::vector<std::string>& out);
// Makes the directory's entries durable; false (errno set) when the file system refuses.
bool fsync_dir(const char* dir);

// The schema of a new data file (inside an open transaction).
Status create_schema(sqlite3* db, const Layout& layout);
// True when every key column, index, count row and trigger is in place.
bool has_key_structures(sqlite3* db, const Layout& layout, const std::vector<std::string>& cols);
// Recomputes the key columns (rewriting only rows whose key columns differ), recreates indexes,
// counts and triggers, in bounded transactions; a rebuild cut short leaves the file stale.
Status rebuild_keys(sqlite3* db, const Layout& layout, const KeyCodec& codec);
// Adds delta[k] to the entry count of key k and raises the last record number to last_recno.
// `counters` names the key-count table on that connection.
Status adjust_counts(sqlite3* db, Stmt& stmt, const std::string& counters, const Layout& layout, int64_t last_recno,
                     const std::vector<int>& delta);

}  // namespace tillmora
