/*
 * Copies the data files that exist in a shop's directory, all as they stood at one moment, through
 * two SQLite connections and one plain descriptor per file. Each step runs over the whole list of
 * sources before the next begins, and the first failure puts its reason in the result and skips
 * the remaining locking and copying. Control still falls through to the code that ends
 * transactions and closes handles, so a failed run lets go of its locks too.
 */
#include "backup/snapshot.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "backup/file_copy.h"
#include "files/journal_vfs.h"
#include "files/records.h"
#include "files/sql.h"

namespace tillmora::backup {
namespace {

// As long as the layer's writers wait for each other: a unit commits in far less.
constexpr int kBusySeconds = 120;

int wait_while_busy(void*, int count) {
  // SQLite passes the number of earlier calls for the same wait, and a return of 0 makes the
  // blocked statement fail as busy. The limit counts each wait as 20 ms: 6000 * 20 is exactly
  // 120000 and still waits, 6001 gives up, after just under 120 seconds of sleep.
  if (count * 20 > kBusySeconds * 1000) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(count < 10 ? 2 : 20));
  return 1;
}

struct Source {
  std::string name;  // "CSTMST.DAT"
  std::string path;
  int fd = -1;       // opened before any lock: its close after the locks cannot drop SQLite's
  Connection writer;
  Connection reader;
};

std::string sqlite_why(sqlite3* db, const std::string& name) {
  return name + ": " + (db ? sqlite3_errmsg(db) : "cannot be opened");
}

bool open_db(Source& s, Connection& db, std::string& why) {
  // Without SQLITE_OPEN_CREATE a file that has vanished since it was listed is an error, not a new
  // empty database.
  if (sqlite3_open_v2(s.path.c_str(), db.out(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    why = sqlite_why(db, s.name);
    return false;
  }
  sqlite3_busy_handler(db, wait_while_busy, nullptr);
  return true;
}

bool exec(sqlite3* db, const char* sql, const std::string& name, std::string& why) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  why = sqlite_why(db, name);
  return false;
}

// The file's write lock; a file still kept in write-ahead mode by an older station cannot be
// copied as bytes, and is refused.
bool take_write_lock(Source& s, std::string& why) {
  if (!open_db(s, s.writer, why)) return false;
  if (!exec(s.writer, "BEGIN IMMEDIATE", s.name, why)) return false;
  sqlite3_stmt* st = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v2(s.writer, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    wal = std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") == 0;
  sqlite3_finalize(st);
  // The write transaction is still open on this refusal; the caller's end() on the writer rolls it
  // back.
  if (wal) why = s.name + ": IN USE BY AN OLDER VERSION";
  return !wal;
}

// A read transaction that has read the file: its read lock stays until it ends.
bool take_read_lock(Source& s, std::string& why) {
  if (!open_db(s, s.reader, why) || !exec(s.reader, "BEGIN", s.name, why)) return false;
  // A plain BEGIN takes no lock; this first read does.
  return exec(s.reader, "SELECT 1 FROM sqlite_schema LIMIT 1", s.name, why);
}

void end(sqlite3* db) {
  // Autocommit is off only inside a transaction, so a source whose turn never came, or whose BEGIN
  // failed, is passed over.
  if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace

SnapshotResult take_snapshot(const std::string& data_dir, const std::string& into, const Progress& progress,
                             const Copying& copying) {
  files::use_journal_vfs();
  SnapshotResult r;
  std::vector<Source> sources;
  for (KeyedFile* f : files::all()) {
    Source s;
    s.name = f->file_name();
    s.path = data_dir + "/" + s.name;
    if (::access(s.path.c_str(), F_OK) == 0) sources.push_back(std::move(s));
  }
  // The order of the units' write locks.
  std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.name < b.name; });
  // With no data file found this stays true, and the result is a success with an empty list.
  bool ok = true;
  for (Source& s : sources) {
    s.fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (s.fd < 0) {
      r.why = s.name + ": " + std::strerror(errno);
      ok = false;
      break;
    }
  }
  if (progress) progress(0, static_cast<int>(sources.size()), "");
  // Taken before the first lock is asked for, so the time spent waiting for other writers counts
  // too.
  const auto locked = std::chrono::steady_clock::now();
  for (Source& s : sources)
    if (ok) ok = take_write_lock(s, r.why);
  // BEGIN IMMEDIATE still lets other connections read, so the readers can start while the writers
  // hold their locks.
  for (Source& s : sources)
    if (ok) ok = take_read_lock(s, r.why);
  for (Source& s : sources) end(s.writer);
  int done = 0;
  for (Source& s : sources) {
    if (!ok) break;
    if (progress) progress(done, static_cast<int>(sources.size()), s.name);
    CopiedFile c{.name = s.name};
    const std::string to = into + "/" + s.name;
    CopyAdvance advance;
    // Holds references to this turn's path, so it must not be kept beyond the turn.
    if (copying) advance = [&copying, &to](int64_t n, bool whole) { copying(to, n, whole); };
    ok = copy_open_file(s.fd, to, c.size, r.why, advance);
    if (ok) r.files.push_back(c);
    ++done;
  }
  for (Source& s : sources) end(s.reader);
  r.locked_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - locked).count();
  for (Source& s : sources) {
    s.reader.close();
    s.writer.close();
  }
  // Closing any descriptor of a file drops all POSIX locks the process has on it, so these go
  // after the connections.
  for (Source& s : sources)
    if (s.fd >= 0) ::close(s.fd);
  if (ok && progress) progress(done, static_cast<int>(sources.size()), "");
  r.ok = ok;
  return r;
}

}  // namespace tillmora::backup
