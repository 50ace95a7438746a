#include "maintenance/books_snapshot.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "files/keyed_file.h"
#include "files/sql.h"
#include "files/settings.h"
#include "files/text.h"

namespace tillmora::books {

bool Snapshot::readable(const std::string& file) const {
  return std::find(unreadable_.begin(), unreadable_.end(), file) == unreadable_.end();
}

void Snapshot::unreadable(const std::string& file, const std::string& why) {
  if (!readable(file)) return;
  unreadable_.push_back(file);
  if (!why.empty()) findings.push_back(file + ".DAT: CANNOT BE READ: " + why);
}

namespace {

// Numbers as the layer reads them: a NULL or a text is 0, decimals are cut toward zero.
int64_t whole_of(const char* v) {
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  return *end == '\0' ? n : static_cast<int64_t>(std::strtod(v, nullptr));
}

// ---- SQLite: each data file on a connection of its own, all inside read transactions begun
// before anything is read. The check sees one committed state of the whole directory: a unit of
// work commits all its files under their write locks, which a held read lock keeps out.

// The snapshot of a file could not be taken: another station's unit of work may be waiting for
// a file this snapshot holds while holding this one. Everything is let go and the snapshot is
// taken again, this file first.
struct Busy {
  std::string file;
};

// A station's commit keeps a file for a few milliseconds; a wait much longer than that means a
// unit of work is waiting for the snapshot in turn.
constexpr int kWaitMillis = 200;
constexpr int kGiveUpMillis = 60'000;

int wait_a_little(void*, int count) {
  if (count >= kWaitMillis) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

class SqliteRow : public Row {
 public:
  explicit SqliteRow(sqlite3_stmt* st) : st_(st) {}
  std::string text(int col) const override {
    const unsigned char* t = sqlite3_column_text(st_, col);
    return t ? utf8_to_cp437(reinterpret_cast<const char*>(t)) : std::string();
  }
  int64_t whole(int col) const override {
    return sqlite3_column_type(st_, col) == SQLITE_FLOAT ? static_cast<int64_t>(sqlite3_column_double(st_, col))
                                                         : sqlite3_column_int64(st_, col);
  }
  double real(int col) const override { return sqlite3_column_double(st_, col); }

 private:
  sqlite3_stmt* st_;
};

class SqliteSnapshot : public Snapshot {
 public:
  explicit SqliteSnapshot(const std::vector<std::string>& order) {
    try {
      for (const std::string& name : order) open(name);
    } catch (...) {
      release();
      throw;
    }
  }
  ~SqliteSnapshot() override { release(); }

  bool rows(const std::string& file, const std::string& sql, const std::function<void(const Row&)>& row) override {
    return run(file, sql, {}, row);
  }

  bool notes(const std::string& file, std::string_view prefix,
             const std::function<void(std::string_view, int64_t)>& note) override {
    // Notes live in the key-count table under '@' + name, which no key name starts with.
    const std::string at = "@" + std::string(prefix);
    return run(file, "SELECT NAME, VALUE FROM TILLMORA_COUNTERS WHERE substr(NAME, 1, length(?1)) = ?1", at,
               [&](const Row& r) { note(std::string_view(r.text(0)).substr(at.size()), r.whole(1)); });
  }

  bool last_record(const std::string& file, int64_t& out) override {
    out = 0;
    return run(file,
               "SELECT max(ifnull((SELECT max(RECNO) FROM " + file +
                   "), 0), ifnull((SELECT VALUE FROM TILLMORA_COUNTERS WHERE NAME = '#LASTRECNO'), 0))",
               {}, [&](const Row& r) { out = r.whole(0); });
  }

 private:
  bool run(const std::string& file, const std::string& sql, const std::string& text,
           const std::function<void(const Row&)>& row) {
    auto it = dbs_.find(file);
    if (it == dbs_.end() || !it->second) return false;
    sqlite3* db = it->second;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (rc != SQLITE_OK) {
      fail(file, error_text(INVALID_DATA_FILE) + " (" + sqlite3_errmsg(db) + ")");
      return false;
    }
    if (!text.empty()) sqlite3_bind_text(st, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    const SqliteRow r(st);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(r);
    if (rc != SQLITE_DONE) fail(file, sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
  }

  static void end(Connection& db) {
    if (!db) return;
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    db.close();
  }
  void release() {
    for (auto& [name, db] : dbs_) end(db);
  }
  void fail(const std::string& file, const std::string& why) {
    unreadable(file, why);
    end(dbs_[file]);
  }

  void open(const std::string& name) {
    dbs_[name].close();
    const std::string path = name + ".DAT";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      unreadable(name, error_text(FILE_NOT_FOUND));
      return;
    }
    // Read-write, because a station that died mid-commit leaves a journal that the next reader
    // has to roll back; the snapshot itself writes nothing.
    Connection db;
    int rc = sqlite3_open_v2(path.c_str(), db.out(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_handler(db, wait_a_little, nullptr);
      rc = sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
      db.close();
      throw Busy{name};
    }
    const std::string why = rc == SQLITE_OK ? "" : (rc & 0xFF) == SQLITE_NOTADB ? error_text(INVALID_DATA_FILE) : sqlite3_errmsg(db);
    dbs_[name] = std::move(db);
    if (rc != SQLITE_OK) fail(name, why);
  }

  std::map<std::string, Connection> dbs_;
};

// A snapshot that could not be taken: every file unreadable, for one reason.
class NoSnapshot : public Snapshot {
 public:
  NoSnapshot(const std::vector<std::string>& files, const std::string& why) {
    for (const std::string& f : files) unreadable(f, "");
    findings.push_back(why);
  }
  bool rows(const std::string&, const std::string&, const std::function<void(const Row&)>&) override { return false; }
  bool notes(const std::string&, std::string_view, const std::function<void(std::string_view, int64_t)>&) override {
    return false;
  }
  bool last_record(const std::string&, int64_t&) override { return false; }
};

std::unique_ptr<Snapshot> sqlite_snapshot(const std::vector<std::string>& files) {
  // The order learnt from the stations' units is kept for the next snapshot of this process.
  static std::vector<std::string> order;
  for (const std::string& f : files)
    if (std::find(order.begin(), order.end(), f) == order.end()) order.push_back(f);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::vector<std::string> these;
    for (const std::string& f : order)
      if (std::find(files.begin(), files.end(), f) != files.end()) these.push_back(f);
    try {
      return std::make_unique<SqliteSnapshot>(these);
    } catch (const Busy& busy) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kGiveUpMillis))
        return std::make_unique<NoSnapshot>(files, busy.file + ".DAT: CANNOT BE READ: " + error_text(FILE_BUSY));
      // Units lock their files in the order they name them: taking this one first next time
      // follows that order.
      order.erase(std::find(order.begin(), order.end(), busy.file));
      order.insert(order.begin(), busy.file);
    }
  }
}

// ---- PostgreSQL: one REPEATABLE READ READ ONLY transaction over the shop's schema, on a
// connection of its own. Each query runs under a savepoint, so that one file that cannot be read
// leaves the others readable.

class PgRow : public Row {
 public:
  explicit PgRow(const PGresult* r) : r_(r) {}
  std::string text(int col) const override {
    return PQgetisnull(r_, 0, col) ? std::string() : utf8_to_cp437(PQgetvalue(r_, 0, col));
  }
  int64_t whole(int col) const override { return PQgetisnull(r_, 0, col) ? 0 : whole_of(PQgetvalue(r_, 0, col)); }
  double real(int col) const override {
    return PQgetisnull(r_, 0, col) ? 0 : std::strtod(PQgetvalue(r_, 0, col), nullptr);
  }

 private:
  const PGresult* r_;
};

// The first line of a libpq message (it ends in a newline, and may go on with details).
std::string first_line(const char* message) {
  const std::string m = message ? message : "";
  return m.substr(0, m.find('\n'));
}

class PgSnapshot : public Snapshot {
 public:
  PgSnapshot(const std::vector<std::string>& files, const std::string& conninfo, const std::string& schema) {
    const char* keys[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {conninfo.c_str(), "tillmora-check", nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    std::string why;
    if (PQstatus(conn_) != CONNECTION_OK)
      why = "THE DATABASE OF THE BOOKS CANNOT BE REACHED: " + first_line(PQerrorMessage(conn_));
    else if (!command("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, nullptr))
      why = "THE DATABASE OF THE BOOKS CANNOT BE READ: " + error_;
    if (why.empty()) {
      // The shop's tables, unquoted names of any case, as in psql; the name of the schema comes
      // from outside and goes in as a quoted identifier.
      char* quoted = PQescapeIdentifier(conn_, schema.c_str(), schema.size());
      const std::string path = quoted ? quoted : "";
      PQfreemem(quoted);
      std::set<std::string> tables;
      if (path.empty() || !command("SELECT set_config('search_path', $1, true)", {path}, nullptr) ||
          !command("SELECT tablename FROM pg_tables WHERE schemaname = $1", {schema},
                   [&](const PGresult* r) { tables.insert(PQgetvalue(r, 0, 0)); }))
        why = "THE DATABASE OF THE BOOKS CANNOT BE READ: " +
              (path.empty() ? first_line(PQerrorMessage(conn_)) : error_);
      for (const std::string& f : files)
        if (why.empty() && !tables.count(lower(f))) unreadable(f, error_text(FILE_NOT_FOUND));
    }
    if (!why.empty()) {
      for (const std::string& f : files) unreadable(f, "");
      findings.push_back(why);
    }
  }
  ~PgSnapshot() override {
    if (PQstatus(conn_) == CONNECTION_OK) command("COMMIT", {}, nullptr);
    PQfinish(conn_);
  }

  bool rows(const std::string& file, const std::string& sql, const std::function<void(const Row&)>& row) override {
    return query(file, sql, {}, [&](const PGresult* r) { row(PgRow(r)); });
  }

  bool notes(const std::string& file, std::string_view prefix,
             const std::function<void(std::string_view, int64_t)>& note) override {
    // The bookkeeping table of the shop holds every file's notes, under '@' + name.
    const std::string at = "@" + std::string(prefix);
    return query(file, "SELECT name, value FROM tillmora_counters WHERE file = $1 AND starts_with(name, $2)",
                 {lower(file), at}, [&](const PGresult* r) {
                   const PgRow row(r);
                   note(std::string_view(row.text(0)).substr(at.size()), row.whole(1));
                 });
  }

  bool last_record(const std::string& file, int64_t& out) override {
    out = 0;
    return query(file,
                 "SELECT greatest((SELECT coalesce(max(recno), 0) FROM " + file +
                     "), (SELECT coalesce(max(value), 0) FROM tillmora_counters"
                     " WHERE file = $1 AND name = '#LASTRECNO'))",
                 {lower(file)}, [&](const PGresult* r) { out = PgRow(r).whole(0); });
  }

 private:
  static std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  // Runs one statement with bound text parameters, its rows one at a time to `row`; false on an
  // error (the connection's message tells it).
  bool command(const std::string& sql, const std::vector<std::string>& params,
               const std::function<void(const PGresult*)>& row) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    error_.clear();
    shape_ = false;
    if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0)) {
      error_ = first_line(PQerrorMessage(conn_));
      return false;
    }
    PQsetSingleRowMode(conn_);
    bool ok = true;
    while (PGresult* r = PQgetResult(conn_)) {
      switch (PQresultStatus(r)) {
        case PGRES_SINGLE_TUPLE:
          if (row && ok) row(r);
          break;
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK:
          break;
        default: {
          ok = false;
          error_ = first_line(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
          if (error_.empty()) error_ = first_line(PQerrorMessage(conn_));
          // Class 42: the SQL does not fit the tables (a table or a column missing).
          const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
          shape_ = state && std::strncmp(state, "42", 2) == 0;
        }
      }
      PQclear(r);
    }
    return ok;
  }

  bool query(const std::string& file, const std::string& sql, const std::vector<std::string>& params,
             const std::function<void(const PGresult*)>& row) {
    if (!readable(file)) return false;
    if (!command("SAVEPOINT books_query", {}, nullptr)) {
      unreadable(file, error_);
      return false;
    }
    if (command(sql, params, row)) return command("RELEASE SAVEPOINT books_query", {}, nullptr);
    const std::string why = shape_ ? error_text(INVALID_DATA_FILE) + " (" + error_ + ")" : error_;
    command("ROLLBACK TO SAVEPOINT books_query", {}, nullptr);
    unreadable(file, why);
    return false;
  }

  PGconn* conn_ = nullptr;
  std::string error_;   // of the last statement that failed
  bool shape_ = false;  // it failed because a table or column is not there
};

}  // namespace

std::unique_ptr<Snapshot> take_snapshot(const std::vector<std::string>& files) {
  const std::optional<files::ServerShop> shop = files::server_shop_setting();
  if (!shop) return sqlite_snapshot(files);
  return std::make_unique<PgSnapshot>(files, shop->conninfo, shop->schema);
}

}  // namespace tillmora::books
