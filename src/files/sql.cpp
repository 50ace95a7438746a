#include "files/sql.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "files/fields.h"
#include "files/text.h"

namespace tillmora {

std::string quote(std::string_view id) {
  std::string r = "\"";
  for (char c : id) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

Status errno_status(int e) {
  switch (e) {
    case ENOENT: return Status::Error(FILE_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS: return Status::Error(ACCESS_DENIED);
    case EMFILE:
    case ENFILE: return Status::Error(TOO_MANY_OPEN_FILES);
    case ENOSPC:
    case EDQUOT: return Status::Error(DISK_FULL);
    default: return Status::Error(FILE_SYSTEM_ERROR, "FILE SYSTEM ERROR: " + std::string(strerror(e)));
  }
}

Status sqlite_status(sqlite3* db, int rc) {
  switch (rc & 0xFF) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      // The operating system's own error, when SQLite kept it: a full disk or a refused write
      // is told as such, not as a damaged file.
      if (const int e = db ? sqlite3_system_errno(db) : 0) return errno_status(e);
      break;
    default: break;
  }
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return Status::Ok();
    case SQLITE_CONSTRAINT: return Status::Error(DUPLICATE_KEY);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return Status::Error(INVALID_DATA_FILE);
    case SQLITE_FULL: return Status::Error(DISK_FULL);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Status::Error(FILE_BUSY);
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH: return Status::Error(ACCESS_DENIED);
    case SQLITE_CANTOPEN: return Status::Error(FILE_NOT_FOUND);
    default: {
      std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      return Status::Error(FILE_SYSTEM_ERROR, "FILE SYSTEM ERROR: " + msg);
    }
  }
}

Status Stmt::prepare(sqlite3* db, const std::string& sql) {
  reset_statement();
  int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                              &s_, nullptr);
  if (rc != SQLITE_OK) {
    // A statement of the layer that the file cannot take (no such table or column) means the
    // file is not one of ours; a failure to read it is told as what it is.
    Status s = (rc & 0xFF) == SQLITE_ERROR ? Status::Error(INVALID_DATA_FILE) : sqlite_status(db, rc);
    if (s.code == 0) s = Status::Error(INVALID_DATA_FILE);
    s_ = nullptr;
    return s;
  }
  return Status::Ok();
}

// Inside a unit of work the connection is in its transaction already: a write is a savepoint of
// it, so that a write that fails takes back only its own part.
Transaction::~Transaction() {
  if (!open_) return;
  if (nested_) {
    if (!sqlite3_get_autocommit(db_)) {
      sqlite3_exec(db_, "ROLLBACK TO tm_write", nullptr, nullptr, nullptr);
      sqlite3_exec(db_, "RELEASE tm_write", nullptr, nullptr, nullptr);
    }
  } else {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

Status Transaction::begin() {
  nested_ = !sqlite3_get_autocommit(db_);
  Status s = exec(db_, nested_ ? "SAVEPOINT tm_write" : "BEGIN IMMEDIATE");
  open_ = s.ok();
  return s;
}

Status Transaction::commit() {
  Status s = exec(db_, nested_ ? "RELEASE tm_write" : "COMMIT");
  if (s.ok()) open_ = false;
  return s;
}

Status exec(sqlite3* db, const std::string& sql) {
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  return sqlite_status(db, rc);
}

Status query_int(sqlite3* db, const std::string& sql, int64_t& out) {
  Stmt s;
  Status st = s.prepare(db, sql);
  if (!st.ok()) return st;
  int rc = sqlite3_step(s.get());
  if (rc == SQLITE_ROW) {
    out = sqlite3_column_int64(s.get(), 0);
    return Status::Ok();
  }
  if (rc == SQLITE_DONE) return Status::Error(RECORD_NOT_FOUND);
  return sqlite_status(db, rc);
}

Status query_text(sqlite3* db, const std::string& sql, std::string& out) {
  Stmt s;
  Status st = s.prepare(db, sql);
  if (!st.ok()) return st;
  int rc = sqlite3_step(s.get());
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(s.get(), 0);
    out = t ? reinterpret_cast<const char*>(t) : "";
    return Status::Ok();
  }
  if (rc == SQLITE_DONE) return Status::Error(RECORD_NOT_FOUND);
  return sqlite_status(db, rc);
}

Status table_columns(sqlite3* db, const std::string& table, std::vector<std::string>& out) {
  out.clear();
  Stmt s;
  Status st = s.prepare(db, "PRAGMA table_info(" + quote(table) + ")");
  if (!st.ok()) return st;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
  if (rc != SQLITE_DONE) return sqlite_status(db, rc);
  return out.empty() ? Status::Error(INVALID_DATA_FILE) : Status::Ok();
}

bool fsync_dir(const char* dir) {
  int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Schema.

namespace {

std::string key_column(const Layout& l, std::size_t k) { return std::string("K_") + l.keys[k].name; }
std::string index_name(const Layout& l, std::size_t k) {
  return std::string(l.name) + "_" + l.keys[k].name;
}
std::string index_sql(const Layout& l, std::size_t k) {
  return std::string("CREATE ") + (l.keys[k].unique() ? "UNIQUE " : "") + "INDEX " +
         quote(index_name(l, k)) + " ON " + quote(l.name) + "(" + quote(key_column(l, k)) + ")";
}
const char* const kTriggerEvents[] = {"INSERT", "UPDATE", "DELETE"};
std::string trigger_name(const Layout& l, int i) {
  return std::string(l.name) + "_WRITTEN_" + kTriggerEvents[i];
}
std::string trigger_sql(const Layout& l, int i) {
  return "CREATE TRIGGER " + quote(trigger_name(l, i)) + " AFTER " + kTriggerEvents[i] + " ON " +
         quote(l.name) + " BEGIN UPDATE TILLMORA_COUNTERS SET VALUE=1 WHERE NAME='#STALE'; END";
}

std::string column_def(const FieldInfo& f) {
  switch (f.kind) {
    case FieldKind::TEXT: return quote(f.name) + " TEXT DEFAULT ''";
    case FieldKind::LONG: return quote(f.name) + " INTEGER DEFAULT 0";
    default: return quote(f.name) + " REAL DEFAULT 0";
  }
}

// One small table (one page) holds the layer's bookkeeping, so that a write changes one page
// besides the record and its index entries: '#STALE' (set by writes of other programs),
// '#LASTRECNO' (the highest record number ever given out, never given again) and one row per key
// with its number of entries.
Status create_meta(sqlite3* db, const Layout& l) {
  Status s = exec(db,
                  "CREATE TABLE IF NOT EXISTS TILLMORA_COUNTERS(NAME TEXT PRIMARY KEY, VALUE INTEGER "
                  "NOT NULL DEFAULT 0) WITHOUT ROWID;"
                  "INSERT OR IGNORE INTO TILLMORA_COUNTERS VALUES('#STALE', 0), ('#LASTRECNO', 0);");
  for (std::size_t k = 0; s.ok() && k < l.keys.size(); ++k)
    s = exec(db, "INSERT OR IGNORE INTO TILLMORA_COUNTERS(NAME, VALUE) VALUES('" +
                     std::string(l.keys[k].name) + "', 0)");
  return s;
}

}  // namespace

Status create_schema(sqlite3* db, const Layout& l) {
  std::string sql = "CREATE TABLE " + quote(l.name) + "(RECNO INTEGER PRIMARY KEY";
  for (const FieldInfo& f : l.fields)
    if (f.kind != FieldKind::GROUP) sql += "," + column_def(f);
  for (std::size_t k = 0; k < l.keys.size(); ++k) sql += "," + quote(key_column(l, k)) + " BLOB";
  Status s = exec(db, sql + ")");
  for (std::size_t k = 0; s.ok() && k < l.keys.size(); ++k) s = exec(db, index_sql(l, k));
  if (s.ok()) s = create_meta(db, l);
  for (int i = 0; s.ok() && i < 3; ++i) s = exec(db, trigger_sql(l, i));
  return s;
}

bool has_key_structures(sqlite3* db, const Layout& l, const std::vector<std::string>& cols) {
  for (std::size_t k = 0; k < l.keys.size(); ++k) {
    bool found = false;
    for (const auto& c : cols)
      if (c == key_column(l, k)) found = true;
    if (!found) return false;
    std::string sql;
    if (!query_text(db, "SELECT sql FROM sqlite_master WHERE type='index' AND name='" +
                            index_name(l, k) + "'", sql).ok() ||
        sql != index_sql(l, k))
      return false;
    int64_t n = 0;
    if (!query_int(db, "SELECT COUNT(*) FROM TILLMORA_COUNTERS WHERE NAME='" + std::string(l.keys[k].name) + "'", n).ok() ||
        n != 1)
      return false;
  }
  for (int i = 0; i < 3; ++i) {
    int64_t n = 0;
    if (!query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND name='" +
                           trigger_name(l, i) + "'", n).ok() || n != 1)
      return false;
  }
  return true;
}

Status rebuild_keys(sqlite3* db, const Layout& l, const KeyCodec& codec) {
  Transaction tx(db);
  Status s = tx.begin();
  if (!s.ok()) return s;
  std::vector<std::string> cols;
  s = table_columns(db, l.name, cols);
  if (!s.ok()) return s;
  for (std::size_t k = 0; s.ok() && k < l.keys.size(); ++k) {
    bool found = false;
    for (const auto& c : cols)
      if (c == key_column(l, k)) found = true;
    if (!found) s = exec(db, "ALTER TABLE " + quote(l.name) + " ADD COLUMN " + quote(key_column(l, k)) + " BLOB");
  }
  if (s.ok()) s = create_meta(db, l);
  for (int i = 0; s.ok() && i < 3; ++i) s = exec(db, "DROP TRIGGER IF EXISTS " + quote(trigger_name(l, i)));
  for (std::size_t k = 0; s.ok() && k < l.keys.size(); ++k)
    s = exec(db, "DROP INDEX IF EXISTS " + quote(index_name(l, k)));
  if (!s.ok()) return s;

  // Recompute the key columns from the fields, in record-number order and in chunks.
  if (!l.keys.empty()) {
    std::string fields;
    std::vector<const FieldInfo*> colf;
    for (const FieldInfo& f : l.fields)
      if (f.kind != FieldKind::GROUP) {
        fields += (fields.empty() ? "" : ",") + quote(f.name);
        colf.push_back(&f);
      }
    Stmt sel, upd;
    s = sel.prepare(db, "SELECT RECNO," + fields + " FROM " + quote(l.name) +
                            " WHERE RECNO>?1 ORDER BY RECNO LIMIT 4096");
    std::string set;
    for (std::size_t k = 0; k < l.keys.size(); ++k) set += (k ? "," : "") + quote(key_column(l, k)) + "=?";
    if (s.ok()) s = upd.prepare(db, "UPDATE " + quote(l.name) + " SET " + set + " WHERE RECNO=?");
    int64_t last = 0;
    std::string rec(l.length, ' ');
    struct Pending {
      int64_t rowid;
      std::vector<std::optional<std::string>> keys;
    };
    while (s.ok()) {
      std::vector<Pending> chunk;
      {
        Stmt::Use u(sel);
        sqlite3_bind_int64(u, 1, last);
        int rc;
        while ((rc = sqlite3_step(u)) == SQLITE_ROW) {
          Pending p;
          p.rowid = sqlite3_column_int64(u, 0);
          clear_record(l, rec.data(), 0);
          for (std::size_t c = 0; c < colf.size(); ++c) {
            const FieldInfo& f = *colf[c];
            auto* dst = reinterpret_cast<unsigned char*>(rec.data()) + f.offset;
            int col = static_cast<int>(c) + 1;
            switch (f.kind) {
              case FieldKind::TEXT: {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(u, col));
                std::string cp = utf8_to_cp437(std::string_view(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(u, col))));
                std::string v = fit(cp, f.size);
                std::memcpy(dst, v.data(), f.size);
                break;
              }
              case FieldKind::LONG: {
                int32_t v = long_field(sqlite3_column_int64(u, col));
                std::memcpy(dst, &v, 4);
                break;
              }
              case FieldKind::DECIMAL:
                packed_set(dst, f.size, f.digits, f.decimals, sqlite3_column_double(u, col));
                break;
              case FieldKind::REAL: {
                double v = sqlite3_column_double(u, col);
                std::memcpy(dst, &v, 8);
                break;
              }
              case FieldKind::GROUP: break;
            }
          }
          for (std::size_t k = 0; k < l.keys.size(); ++k)
            p.keys.push_back(codec.column_value(static_cast<int>(k),
                                                reinterpret_cast<const unsigned char*>(rec.data()), p.rowid));
          chunk.push_back(std::move(p));
        }
        if (rc != SQLITE_DONE) s = sqlite_status(db, rc);
      }
      if (!s.ok() || chunk.empty()) break;
      for (const Pending& p : chunk) {
        Stmt::Use u(upd);
        int i = 1;
        for (const auto& v : p.keys) {
          if (v)
            sqlite3_bind_blob(u, i++, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
          else
            sqlite3_bind_null(u, i++);
        }
        sqlite3_bind_int64(u, i, p.rowid);
        int rc = sqlite3_step(u);
        if (rc != SQLITE_DONE) {
          s = sqlite_status(db, rc);
          break;
        }
      }
      last = chunk.back().rowid;
    }
  }
  // A unique key that holds a value twice (rows written by another program) keeps the first
  // record in it; the later ones stay in the file and in the other keys.
  for (std::size_t k = 0; s.ok() && k < l.keys.size(); ++k) {
    const std::string col = quote(key_column(l, k)), t = quote(l.name);
    s = exec(db, "CREATE INDEX " + quote(index_name(l, k)) + " ON " + t + "(" + col + ")");
    if (s.ok() && l.keys[k].unique())
      s = exec(db, "UPDATE " + t + " SET " + col + "=NULL WHERE RECNO IN (SELECT b.RECNO FROM " + t +
                       " a JOIN " + t + " b ON a." + col + "=b." + col + " AND a.RECNO<b.RECNO)");
    if (s.ok() && l.keys[k].unique()) {
      s = exec(db, "DROP INDEX " + quote(index_name(l, k)));
      if (s.ok()) s = exec(db, index_sql(l, k));
    }
    if (s.ok())
      s = exec(db, "UPDATE TILLMORA_COUNTERS SET VALUE=(SELECT COUNT(" + col + ") FROM " + t +
                       ") WHERE NAME='" + l.keys[k].name + "'");
  }
  for (int i = 0; s.ok() && i < 3; ++i) s = exec(db, trigger_sql(l, i));
  if (s.ok())
    s = exec(db, "UPDATE TILLMORA_COUNTERS SET VALUE=max(VALUE, (SELECT ifnull(max(RECNO), 0) FROM " +
                     quote(l.name) + ")) WHERE NAME='#LASTRECNO'");
  if (s.ok()) s = exec(db, "UPDATE TILLMORA_COUNTERS SET VALUE=0 WHERE NAME='#STALE'");
  if (s.ok()) s = tx.commit();
  return s;
}

Status adjust_counts(sqlite3* db, Stmt& stmt, const std::string& counters, const Layout& l, int64_t last_recno,
                     const std::vector<int>& delta) {
  bool any = last_recno > 0;
  for (int d : delta) any = any || d != 0;
  if (!any) return Status::Ok();
  if (!stmt) {
    std::string cases = "WHEN '#LASTRECNO' THEN max(VALUE, ?1)", names = "'#LASTRECNO'";
    for (std::size_t k = 0; k < l.keys.size(); ++k) {
      cases += " WHEN '" + std::string(l.keys[k].name) + "' THEN VALUE+?" + std::to_string(k + 2);
      names += ",'" + std::string(l.keys[k].name) + "'";
    }
    Status s = stmt.prepare(db, "UPDATE " + counters + " SET VALUE=CASE NAME " + cases + " END WHERE NAME IN (" +
                                    names + ")");
    if (!s.ok()) return s;
  }
  Stmt::Use u(stmt);
  sqlite3_bind_int64(u, 1, last_recno);
  for (std::size_t k = 0; k < delta.size(); ++k) sqlite3_bind_int(u, static_cast<int>(k) + 2, delta[k]);
  int rc = sqlite3_step(u);
  return rc == SQLITE_DONE ? Status::Ok() : sqlite_status(db, rc);
}

}  // namespace tillmora
