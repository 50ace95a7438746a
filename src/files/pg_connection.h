// The station's connections to PostgreSQL shops for the keyed-file layer: one per server (all
// files of a shop share it), opened again in a forked process, with prepared statements, bound
// parameters in binary form, and the server's errors as the layer's codes.
#pragma once
#include <libpq-fe.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/keyed_file.h"
#include "files/row_codec.h"

namespace tillmora::pg {

// Type identifiers of the parameters the layer binds.
inline constexpr Oid kInt4 = 23, kInt8 = 20, kFloat8 = 701, kText = 25, kBytea = 17, kTextArray = 1009;

// Parameters of one statement, each in binary form (the text of a TEXT is its bytes).
class Params {
 public:
  Params& null();
  Params& int4(int32_t v);
  Params& int8(int64_t v);
  Params& float8(double v);
  Params& text(std::string_view v);
  Params& bytes(std::string_view v);
  // A text[] of plain words (no quotes or commas in them), in text form.
  Params& words(const std::vector<std::string>& v);
  Params& bytes_or_null(const std::optional<std::string>& v) { return v ? bytes(*v) : null(); }
  // The value of a field as its column takes it (row_codec's field_value).
  Params& value(const SqlValue& v);
  int size() const { return static_cast<int>(values_.size()); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  Params& add(std::string v);
  std::deque<std::string> store_;
  std::vector<const char*> values_;
  std::vector<int> lengths_, formats_;
};

// A result, freed with it; values read in binary form.
class Result {
 public:
  Result() = default;
  explicit Result(PGresult* r) : r_(r) {}
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result& operator=(Result&& o) noexcept {
    std::swap(r_, o.r_);
    return *this;
  }
  ~Result() {
    if (r_) PQclear(r_);
  }
  int rows() const { return r_ ? PQntuples(r_) : 0; }
  bool null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  int64_t integer(int row, int col) const;  // int2, int4, int8, oid, bool
  std::string_view bytes(int row, int col) const {
    return {PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col))};
  }
  // The column as the row codec reads it (an unknown type reads as NULL).
  SqlValue value(int row, int col) const;
  PGresult* get() const { return r_; }

 private:
  PGresult* r_ = nullptr;
};

// A statement prepared on first use on each connection it runs on.
struct Statement {
  std::string sql;
  std::vector<Oid> types;
  std::string name;         // given at the first prepare
  uint64_t generation = 0;  // of the connection it was prepared on
};

class Connection {
 public:
  // The station's connection to `conninfo`, opened as needed (again after a fork or a lost
  // connection). The error tells that the server cannot be reached, without the connection
  // string (which may hold a password).
  static Status get(const std::string& conninfo, Connection*& out);
  ~Connection();

  // Runs a statement (prepared once per connection); with `rows`, its rows in binary form.
  // Outside a transaction a statement that the server's going away failed runs once more on a
  // new connection, unless `again` is false (a write that counts on a hold of this connection).
  Status run(Statement& st, const Params& p, Result* rows = nullptr, bool again = true);
  // A statement run once (not kept prepared), with parameters of the given types.
  Status once(const std::string& sql, const std::vector<Oid>& types, const Params& p, Result* rows = nullptr);
  Status exec(const std::string& sql, bool again = true);
  // Several statements sent together and answered together: one round trip to the server. They
  // run in order; after one fails the rest do not run, and the first failure is returned.
  // `begin` opens a transaction before them, `commit` ends it after them.
  struct Step {
    Statement* statement;
    const Params* params;
    Result* rows = nullptr;
  };
  Status pipeline(const std::vector<Step>& steps, bool begin = false, bool commit = false);
  // The transaction state: none open (each write opens its own), open, or failed (to be rolled back).
  bool in_transaction();
  bool transaction_failed();
  // The server went away: the next statement opens a new connection.
  bool lost() const { return conn_ && PQstatus(conn_) == CONNECTION_BAD; }
  // The identifier quoted for SQL, whatever characters it holds.
  std::string quote(std::string_view identifier);
  // The literal quoted for SQL.
  std::string literal(std::string_view text);
  // Whether a statement prepared in `generation` is there on the connection as it is now.
  bool has_prepared(uint64_t generation) const {
    return generation != 0 && generation == generation_ && conn_ && pid_ == getpid() && PQstatus(conn_) == CONNECTION_OK;
  }
  // Counts the reconnects: holds and prepared statements of an earlier generation are gone.
  uint64_t generation() const { return generation_; }

 private:
  Connection() = default;
  Status open();
  Status usable();
  Status retried(const std::function<Status()>& attempt, bool again = true);
  Status run_once(Statement& st, const Params& p, Result* rows);
  std::string escaped(std::string_view text, bool identifier);
  Status error(PGresult* r);
  // A statement's outcome: its rows (with `rows`), or the layer's error for it.
  Status outcome(PGresult* raw, Result* rows);
  Status prepared(Statement& st);
  Status pipeline_once(const std::vector<Step>& steps, bool begin, bool commit);
  Statement begin_{"BEGIN", {}, "", 0}, commit_{"COMMIT", {}, "", 0};
  std::string conninfo_;
  PGconn* conn_ = nullptr;
  pid_t pid_ = 0;
  uint64_t generation_ = 0;
  uint64_t statements_ = 0;
};

// The layer's error for a server's SQLSTATE.
Status status_of(const char* sqlstate, std::string_view message);

}  // namespace tillmora::pg
