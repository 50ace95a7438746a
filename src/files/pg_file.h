// One data file of a PostgreSQL shop, for the keyed-file layer: the same public schema as the
// SQLite files (a table named after the file, a column per field, RECNO, the derived key columns
// with their indexes, the key counts and notes in a bookkeeping table), holds as session-level
// advisory locks that end with the station's connection, writes as server transactions.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/journal.h"
#include "files/key_codec.h"
#include "files/keyed_file.h"
#include "files/pg_connection.h"
#include "files/row_codec.h"

namespace tillmora::pg {

// A shop on a server: the connection string and the schema that holds its files.
using Shop = files::ServerShop;
// Where share() and create() open files now: a PostgreSQL shop, or none (the SQLite files).
std::optional<Shop> chosen_shop();
void choose(std::optional<Shop> shop, bool from_settings);

}  // namespace tillmora::pg
namespace tillmora::files {
// Where share() and create() find the SQLite file `name` ("CSTMST.DAT"): in the directory that
// use_data_directory(dir) chose, else in the current directory.
std::string data_file_path(const std::string& name);
}  // namespace tillmora::files
namespace tillmora::pg {

// Rows read by a sequence query: record number, key column, fields.
class Rows {
 public:
  int size() const { return result_.rows(); }
  int64_t recno(int i) const { return result_.integer(i, 0); }
  std::string_view key(int i) const { return result_.bytes(i, 1); }
  void read(int i, unsigned char* rec) const;

 private:
  friend class File;
  Result result_;
  const RowCodec* rows_ = nullptr;
};

class File {
 public:
  File(const Layout& layout, const KeyCodec& codec, const RowCodec& rows, Shop shop);
  ~File();

  // share(): 0, 2 (no such file in the shop), 36 (not ours or not the layout), 46 (keys to rebuild).
  Status open();
  Status create();
  Status build();
  // Repair (the file closed): every readable row into a fresh table; the damaged one is kept
  // under the name `kept_as`.
  Status salvage(int& records, std::string& kept_as);

  Status read(int64_t recno, unsigned char* rec, bool& found);
  // The record as the unit's start read it (lock_steps with `prefetch`), else as read().
  Status read_in_unit(int64_t recno, unsigned char* rec, bool& found);
  // The first record whose key column is `lo` (unique keys) or between `lo` and `hi`
  // (duplicates); its fields go to `rec` unless null.
  Status find(int key, std::string_view lo, std::string_view hi, bool range, unsigned char* rec, int64_t& recno,
              bool& found);
  // Up to n rows whose key column is `op` (">", ">=" or "<") `bound`, nearest first.
  Status seek(int key, const char* op, std::string_view bound, int64_t n, Rows& out);
  // The same for the key column values alone, each passed to `each`.
  // Passes over the first `skip` of them on the server.
  Status seek_keys(int key, const char* op, std::string_view bound, int64_t n, int64_t skip,
                   const std::function<void(std::string_view)>& each);

  Status add(const unsigned char* rec, int64_t& recno);
  // Inside a unit of work, whose start locked the file: ADD as its INSERT alone, with the last
  // record number read once and the counts written with the unit (adjust_counts).
  Status last_recno(int64_t& last);
  Status free_record_number(int64_t& recno);
  Status insert(const unsigned char* rec, int64_t recno, std::vector<int>& delta);
  Status adjust_counts(int64_t last_recno, const std::vector<int>& delta);
  // `held`: the station holds the record, and the write fails (33) if the hold was lost with a
  // connection to the server meanwhile (another station may have changed the record since).
  // `test_first`: inside a unit, test what would fail the rewrite before it runs (a failed
  // statement ends the unit's transaction); a unit of the one write needs no test.
  Status put(int64_t recno, const unsigned char* rec, bool held, bool test_first = true);
  Status erase(int64_t recno, bool held);
  Status count(int key, int64_t& n);
  Status record_numbers(std::vector<int32_t>& out);
  Status note(std::string_view name, int64_t& value);
  Status add_to_note(std::string_view name, int64_t delta);
  Status duplicate(const unsigned char* rec, int64_t except, bool& dup);

  // Holds: waits while another station (or another open file of this station) holds the record;
  // inside a unit of work at most kUnitHoldSeconds (then 33).
  Status lock(int64_t recno, bool in_unit);
  void unlock(int64_t recno);
  // A unit of work takes the file's write lock at its start (in file-name order on every station),
  // with the files' other locks in one round trip: the steps that take it and read what the unit
  // needs of the file (its last record number, its journal's last entry), then their outcome.
  // `prefetch` > 0: the steps also read that record, for the unit's one rewrite or delete.
  void lock_steps(std::vector<Connection::Step>& steps, int64_t prefetch = 0);
  Status locked_for_unit();
  void unit_ended() {
    unit_locked_ = false;
    defer_writes(false);
  }
  // In the unit of one write: its statement waits for the commit's round trip (deferred_steps),
  // where what would fail it (a unique value taken, the record gone) fails the commit whole.
  void defer_writes(bool on) {
    defer_ = on;
    deferred_.clear();
  }
  void deferred_steps(std::vector<Connection::Step>& steps);
  // What the unit's commit writes of this file, as steps of its last round trip: the counts of its
  // ADDs, its journal entries (each gets its number and hash).
  void count_steps(int64_t last_recno, const std::vector<int>& delta, std::deque<Params>& params,
                   std::vector<Connection::Step>& steps);
  void journal_steps(std::vector<files::JournalEntry>& entries, std::deque<Params>& params,
                     std::vector<Connection::Step>& steps);

  // The file's journal (files/journal.h): entries appended inside the write transaction that
  // locked the file (each gets its number and hash), and read in order.
  Status append_journal(std::vector<files::JournalEntry>& entries);
  Status journal_head(int64_t& seq, std::string& hash);
  Status journal_seq_at(const std::string& at, int64_t& seq);
  Status read_journal(int64_t after_seq, int32_t recno, const std::function<bool(const files::JournalEntry&)>& each);

  Connection* connection() const { return conn_; }
  // The server's plans of this file's prepared statements (generic plans, as the layer's
  // statements run after their first few uses): "SQL => plan".
  std::vector<std::string> plans();
  const std::string& table_name() const { return table_name_; }

 private:
  Status connect();
  Status in_own_transaction(Status (File::*work)());
  Status create_table();
  Status start_journal();
  Status rebuild_keys();
  Status salvage_table();
  Status begin_write(bool& own, int64_t* last_recno);
  Status end_write(bool own, Status s);
  Status add_below_the_top(const unsigned char* rec, int64_t& recno);
  std::pair<std::string, std::string> insert_parts(const std::string& recno, std::vector<Oid>& types, bool keys,
                                                   const std::string& dups_suffix) const;
  std::string count_change_sql(const std::string& from, bool after) const;
  std::string entries_sql(const std::string& alias, const char* as) const;
  Status write_one(Statement& st, Params p, int64_t held);
  bool deferring() { return defer_ && conn_->in_transaction(); }
  Statement& deferred_variant(Statement& st, Statement& variant, const std::string& from, const std::string& to);
  // `journal`: whether the file's journal has started (1, 0), when the bookkeeping rows were
  // read (else left as it was).
  Status check_structures(bool& whole, int& journal);
  Status still_held(int64_t recno);
  static Status lost_hold();
  std::string key_col(int k) const;

  const Layout& layout_;
  const KeyCodec& codec_;
  const RowCodec& rows_;
  Shop shop_;
  Connection* conn_ = nullptr;
  std::string table_name_;  // "cstmst": also its name in the bookkeeping tables
  std::string schema_, table_, counters_, layout_table_, journal_;  // quoted
  int32_t lock_id_ = 0;     // the first half of the hold's advisory lock: the table's oid
  std::string field_cols_;  // quoted, comma separated
  // Every statement of the file, for the plans and for closing.
  std::vector<const Statement*> statements() const;
  int salvaged_ = 0;
  std::string kept_as_;

  Statement by_recno_, add_one_, put_one_, erase_one_, insert_, last_recno_, counts_, count_, note_, add_note_;
  Statement try_lock_, unlock_, journal_head_, journal_insert_;
  // While a unit of work holds the file's write lock: what its start read.
  bool unit_locked_ = false;
  int64_t unit_last_recno_ = 0, unit_head_seq_ = 0;
  std::string unit_head_hash_;
  Params file_param_, prefetch_param_;
  Result lock_result_, head_result_;
  int64_t prefetched_ = 0;
  Rows prefetch_rows_;
  bool defer_ = false;
  std::deque<std::pair<Statement*, Params>> deferred_;
  Statement put_deferred_, erase_deferred_, insert_deferred_;
  std::vector<Statement> by_key_, dup_, after_, from_, before_, keys_after_, keys_from_, keys_before_;
};

// Shared by pg_file.cpp and pg_schema.cpp. The layer's own names (files, fields, keys) are fixed
// upper-case words: in SQL they are their quoted lower case.
std::string lower(std::string_view s);
std::string sql_name(std::string_view s);
Oid type_of(const FieldInfo& f);
// Gives a statement its SQL the first time (it is prepared on its first run).
void set_sql(Statement& st, std::string sql, std::vector<Oid> types);

}  // namespace tillmora::pg
