#include "files/sql.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>

#include "files/fields.h"
#include "files/journal_store.h"
#include "files/row_codec.h"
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
    if (!sqlite3_get_autocommit(db_) && run(&TransactionStatements::rollback_to, "ROLLBACK TO tm_write").ok())
      run(&TransactionStatements::release, "RELEASE tm_write");
  } else {
    run(&TransactionStatements::rollback, "ROLLBACK");
  }
}

Status Transaction::run(Stmt TransactionStatements::*which, const char* sql) {
  if (prepared_ == nullptr) return exec(db_, sql);
  Stmt& st = prepared_->*which;
  if (!st) {
    Status s = st.prepare(db_, sql);
    if (!s.ok()) return s;
  }
  Stmt::Use u(st);
  const int rc = sqlite3_step(u);
  return rc == SQLITE_DONE ? Status::Ok() : sqlite_status(db_, rc);
}

Status Transaction::begin() {
  nested_ = !sqlite3_get_autocommit(db_);
  Status s = nested_ ? run(&TransactionStatements::savepoint, "SAVEPOINT tm_write")
                     : run(&TransactionStatements::begin, "BEGIN IMMEDIATE");
  open_ = s.ok();
  return s;
}

Status Transaction::commit() {
  Status s = nested_ ? run(&TransactionStatements::release, "RELEASE tm_write")
                     : run(&TransactionStatements::commit, "COMMIT");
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
  if (s.ok()) s = files::journal::create_table(db);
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

namespace {

constexpr int kRebuildChunk = 4096;
constexpr const char* kRebuilding = "2";  // '#STALE' while a rebuild is under way

// Recomputes the key columns of the records after record `last` (at most one chunk of them),
// from the fields the keys are made of, and rewrites only the rows whose stored key columns
// differ. Adds each key's entries to `counts`; `last` becomes the last record seen, `more` tells
// whether records may follow.
Status recompute_chunk(sqlite3* db, const Layout& l, const KeyCodec& codec, Stmt& sel, Stmt& upd,
                       const std::vector<const FieldInfo*>& used, int64_t& last, std::vector<int64_t>& counts,
                       bool& more) {
  const std::size_t nk = l.keys.size();
  const int first_key_col = 1 + static_cast<int>(used.size());
  std::string rec(l.length, ' ');
  auto* bytes = reinterpret_cast<unsigned char*>(rec.data());
  // Cleared once: every row overwrites the whole of each field it reads, and the keys read
  // nothing else.
  clear_record(l, bytes, 0);
  struct Changed {
    int64_t rowid;
    std::vector<std::optional<std::string>> keys;
  };
  std::vector<Changed> changed;
  int rows = 0;
  {
    Stmt::Use u(sel);
    sqlite3_bind_int64(u, 1, last);
    sqlite3_bind_int(u, 2, kRebuildChunk);
    int rc;
    std::vector<std::optional<std::string>> keys(nk);
    while ((rc = sqlite3_step(u)) == SQLITE_ROW) {
      ++rows;
      last = sqlite3_column_int64(u, 0);
      for (std::size_t c = 0; c < used.size(); ++c) read_field(u, static_cast<int>(c) + 1, *used[c], bytes);
      bool differs = false;
      for (std::size_t k = 0; k < nk; ++k) {
        keys[k] = codec.column_value(static_cast<int>(k), bytes, last);
        if (keys[k]) ++counts[k];
        const int col = first_key_col + static_cast<int>(k);
        const bool stored = sqlite3_column_type(u, col) != SQLITE_NULL;
        if (stored != keys[k].has_value() ||
            (stored && (static_cast<std::size_t>(sqlite3_column_bytes(u, col)) != keys[k]->size() ||
                        std::memcmp(sqlite3_column_blob(u, col), keys[k]->data(), keys[k]->size()) != 0)))
          differs = true;
      }
      if (differs) changed.push_back({last, keys});
    }
    if (rc != SQLITE_DONE) return sqlite_status(db, rc);
  }
  more = rows == kRebuildChunk;
  for (const Changed& c : changed) {
    Stmt::Use u(upd);
    int i = 1;
    for (const auto& v : c.keys) {
      if (v)
        sqlite3_bind_blob(u, i++, v->data(), static_cast<int>(v->size()), SQLITE_STATIC);
      else
        sqlite3_bind_null(u, i++);
    }
    sqlite3_bind_int64(u, i, c.rowid);
    const int rc = sqlite3_step(u);
    if (rc != SQLITE_DONE) return sqlite_status(db, rc);
  }
  return Status::Ok();
}

// Every record's key columns, in chunks; with `bounded` each chunk commits on its own, so that
// the journal and the time other stations wait stay small whatever the size of the file.
Status recompute_keys(sqlite3* db, const Layout& l, const KeyCodec& codec, bool bounded, std::vector<int64_t>& counts) {
  counts.assign(l.keys.size(), 0);
  if (l.keys.empty()) return Status::Ok();
  // Only the fields that keys are made of are read (a GROUP component through its parts).
  std::vector<const FieldInfo*> used;
  for (const FieldInfo& f : l.fields) {
    if (f.kind == FieldKind::GROUP) continue;
    bool in_key = false;
    for (const KeyInfo& k : l.keys)
      for (int c = 0; c < k.count; ++c) {
        const FieldInfo& part = l.fields[k.component[c]];
        in_key = in_key || (f.offset < part.offset + part.size && part.offset < f.offset + f.size);
      }
    if (in_key) used.push_back(&f);
  }
  std::string cols, set;
  for (const FieldInfo* f : used) cols += "," + quote(f->name);
  for (std::size_t k = 0; k < l.keys.size(); ++k) {
    cols += "," + quote(key_column(l, k));
    set += (k ? "," : "") + quote(key_column(l, k)) + "=?";
  }
  Stmt sel, upd;
  Status s = sel.prepare(db, "SELECT RECNO" + cols + " FROM " + quote(l.name) + " WHERE RECNO>?1 ORDER BY RECNO LIMIT ?2");
  if (s.ok()) s = upd.prepare(db, "UPDATE " + quote(l.name) + " SET " + set + " WHERE RECNO=?");
  int64_t last = INT64_MIN;
  for (bool more = true; s.ok() && more;) {
    Transaction tx(db);
    if (bounded) s = tx.begin();
    if (s.ok()) s = recompute_chunk(db, l, codec, sel, upd, used, last, counts, more);
    if (s.ok() && bounded) s = tx.commit();
  }
  return s;
}

// Whether the key columns and counts can be trusted as they are: every key column and count is
// there, the triggers that mark other programs' writes are all in place and none has marked the
// file. Then only the indexes are missing (dropped by a tool, say) and no record is read twice.
bool keys_trusted(sqlite3* db, const Layout& l, const std::vector<std::string>& cols, std::vector<int64_t>& counts) {
  counts.assign(l.keys.size(), 0);
  int64_t stale = 1;
  if (!query_int(db, "SELECT VALUE FROM TILLMORA_COUNTERS WHERE NAME='#STALE'", stale).ok() || stale != 0) return false;
  for (int i = 0; i < 3; ++i) {
    int64_t n = 0;
    if (!query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND name='" + trigger_name(l, i) + "'", n)
             .ok() ||
        n != 1)
      return false;
  }
  for (std::size_t k = 0; k < l.keys.size(); ++k) {
    if (std::find(cols.begin(), cols.end(), key_column(l, k)) == cols.end()) return false;
    if (!query_int(db, "SELECT VALUE FROM TILLMORA_COUNTERS WHERE NAME='" + std::string(l.keys[k].name) + "'", counts[k])
             .ok())
      return false;
  }
  return true;
}

// Adds what an older or damaged file lacks (key columns, the bookkeeping table, the triggers),
// drops the key indexes and marks the file as being rebuilt, in the transaction `tx` begins.
// `trusted`: see keys_trusted(); then `counts` are the stored counts. `tx` is committed (`open`
// false) when the key columns are to be recomputed, in chunks that must find the file marked, or
// when indexes were dropped: SQLite reuses the pages of an index dropped by an earlier
// transaction without copying them to the journal first. Otherwise it is left open for the
// indexes (one commit instead of two).
Status prepare_rebuild(sqlite3* db, const Layout& l, Transaction& tx, bool& trusted, bool& open,
                       std::vector<int64_t>& counts) {
  Status s = tx.begin();
  if (!s.ok()) return s;
  std::vector<std::string> cols;
  s = table_columns(db, l.name, cols);
  trusted = s.ok() && keys_trusted(db, l, cols, counts);
  for (std::size_t k = 0; s.ok() && k < l.keys.size(); ++k)
    if (std::find(cols.begin(), cols.end(), key_column(l, k)) == cols.end())
      s = exec(db, "ALTER TABLE " + quote(l.name) + " ADD COLUMN " + quote(key_column(l, k)) + " BLOB");
  if (s.ok()) s = create_meta(db, l);
  for (int i = 0; s.ok() && i < 3; ++i) s = exec(db, "DROP TRIGGER IF EXISTS " + quote(trigger_name(l, i)));
  for (int i = 0; s.ok() && i < 3; ++i) s = exec(db, trigger_sql(l, i));
  bool dropped = false;
  for (std::size_t k = 0; s.ok() && k < l.keys.size(); ++k) {
    int64_t n = 0;
    s = query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='" + index_name(l, k) + "'", n);
    if (s.ok() && n > 0) {
      s = exec(db, "DROP INDEX " + quote(index_name(l, k)));
      dropped = true;
    }
  }
  if (s.ok()) s = exec(db, std::string("UPDATE TILLMORA_COUNTERS SET VALUE=") + kRebuilding + " WHERE NAME='#STALE'");
  open = trusted && !dropped;
  if (s.ok() && !open) s = tx.commit();
  return s;
}

// Creates key k's index; a unique key that holds a value twice (rows written by another program)
// keeps the first record in it, the later ones stay in the file and in the other keys. Lowers
// `count` by the entries so left out.
Status create_key_index(sqlite3* db, const Layout& l, std::size_t k, int64_t& count) {
  Status s = exec(db, index_sql(l, k));
  if (s.code != DUPLICATE_KEY || !l.keys[k].unique()) return s;
  const std::string col = quote(key_column(l, k)), t = quote(l.name);
  s = exec(db, "CREATE INDEX " + quote(index_name(l, k)) + " ON " + t + "(" + col + ")");
  if (s.ok())
    s = exec(db, "UPDATE " + t + " SET " + col + "=NULL WHERE RECNO IN (SELECT b.RECNO FROM " + t + " a JOIN " + t +
                     " b ON a." + col + "=b." + col + " AND a.RECNO<b.RECNO)");
  if (s.ok()) count -= sqlite3_changes(db);
  if (s.ok()) s = exec(db, "DROP INDEX " + quote(index_name(l, k)));
  if (s.ok()) s = exec(db, index_sql(l, k));
  return s;
}

}  // namespace

// In three steps, each a transaction or a series of bounded ones: the file is marked as being
// rebuilt and its indexes dropped; the key columns are recomputed where they differ (rows that
// the layer wrote are not rewritten); the indexes and counts are made and the mark cleared. A
// station that dies on the way leaves the mark, and the file asks for a rebuild again. Rows that
// another program writes meanwhile set the staleness mark, and the last step recomputes again.
// When the key columns can be trusted (nothing but the indexes is missing) no record is read, and
// when no index was left to drop the three steps are one transaction, which a station that dies
// takes back whole. Index pages hold no deleted record, so the pages dropped need not be
// overwritten.
Status rebuild_keys(sqlite3* db, const Layout& l, const KeyCodec& codec) {
  exec(db, "PRAGMA secure_delete=OFF");
  // CREATE INDEX sorts in runs as large as the page cache allows: with SQLite's default size its
  // runs merge faster than one large run sorts.
  int64_t cache_size = 0;
  query_int(db, "PRAGMA cache_size", cache_size);
  exec(db, "PRAGMA cache_size=-2000");
  bool trusted = false, open = false;
  std::vector<int64_t> counts;
  Transaction tx(db);
  Status s = prepare_rebuild(db, l, tx, trusted, open, counts);
  if (s.ok() && !trusted) s = recompute_keys(db, l, codec, true, counts);
  if (s.ok()) {
    if (!open) s = tx.begin();
    int64_t stale = 0;
    if (s.ok()) s = query_int(db, "SELECT VALUE FROM TILLMORA_COUNTERS WHERE NAME='#STALE'", stale);
    if (s.ok() && stale != std::stoll(kRebuilding)) s = recompute_keys(db, l, codec, false, counts);
    for (std::size_t k = 0; s.ok() && k < l.keys.size(); ++k) {
      s = create_key_index(db, l, k, counts[k]);
      if (s.ok())
        s = exec(db, "UPDATE TILLMORA_COUNTERS SET VALUE=" + std::to_string(counts[k]) + " WHERE NAME='" +
                         l.keys[k].name + "'");
    }
    if (s.ok())
      s = exec(db, "UPDATE TILLMORA_COUNTERS SET VALUE=max(VALUE, (SELECT ifnull(max(RECNO), 0) FROM " +
                       quote(l.name) + ")) WHERE NAME='#LASTRECNO'");
    if (s.ok()) s = exec(db, "UPDATE TILLMORA_COUNTERS SET VALUE=0 WHERE NAME='#STALE'");
    if (s.ok()) s = tx.commit();
  }
  exec(db, "PRAGMA cache_size=" + std::to_string(cache_size));
  exec(db, "PRAGMA secure_delete=ON");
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
