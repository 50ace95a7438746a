#include "files/keyed_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <exception>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "files/fields.h"
#include "files/journal.h"
#include "files/journal_store.h"
#include "files/journal_vfs.h"
#include "files/key_codec.h"
#include "files/pg_file.h"
#include "files/row_codec.h"
#include "files/sql.h"
#include "files/text.h"
#include "files/unit.h"

namespace tillmora {

// ---------------------------------------------------------------------------------------------
// Program-wide state.

static void end_all_reads(sqlite3* except = nullptr);

namespace {
Status g_error;
int g_refresh_seconds = 60;
std::function<void()> g_wait_hook;
// What the wait hook threw (the stop message's exit) while SQLite waited in the busy handler: it
// must not unwind through SQLite's frames, so it waits here until SQLite has returned.
std::exception_ptr g_pending_break;
std::vector<KeyedFile*> g_open;  // files open in this process, for on_key_wait()

constexpr int kPollMillis = 20;
// How long a write waits for another station's write transaction before it reports the file
// as busy. Writes are short; only a key rebuild on another station takes longer.
constexpr int kBusySeconds = 120;
// A sequence's first batch is small (a SET followed by a NEXT or two reads little), and each
// further batch doubles, up to kMaxBatch.
constexpr std::size_t kFirstBatch = 2;
constexpr std::size_t kMaxBatch = 512;
// How long consecutive reads of a file share one read transaction. Its shared lock makes other
// stations' commits to the file wait, so it is kept short, and it ends at every wait for a key or
// a hold and before every write of this station.
constexpr auto kReadSpan = std::chrono::milliseconds(25);
constexpr std::size_t kMaxCache = 2048;
// Key values that SKIP reads beyond its target, for the next skips: small, so read many at once.
constexpr std::size_t kKeyBatch = 2048;
// A SKIP at least this far beyond the known key values lets SQLite pass over the ones before its
// target (an OFFSET), which costs a fraction of handing each one over, and reads one beyond.
constexpr int64_t kFarSkip = 32;
}  // namespace

std::string error_text(int code) {
  switch (code) {
    case 0: return "";
    case FILE_NOT_FOUND: return "FILE NOT FOUND";
    case TOO_MANY_OPEN_FILES: return "TOO MANY OPEN FILES";
    case ACCESS_DENIED: return "ACCESS DENIED";
    case RECORD_NOT_AVAILABLE: return "RECORD NOT AVAILABLE";
    case RECORD_NOT_FOUND: return "RECORD NOT FOUND";
    case INVALID_DATA_FILE: return "INVALID DATA FILE";
    case FILE_NOT_OPEN: return "FILE NOT OPEN";
    case DUPLICATE_KEY: return "CREATES DUPLICATE KEY";
    case KEY_FILE_MUST_BE_REBUILT: return "KEY FILE MUST BE REBUILT";
    case DISK_FULL: return "DISK FULL";
    case FILE_BUSY: return "FILE IS BUSY";
    case FILE_EXISTS: return "FILE ALREADY EXISTS";
    default: return "FILE SYSTEM ERROR";
  }
}

Status Status::Error(int code) { return {code, error_text(code)}; }

// Raises what the wait hook threw inside the busy handler, now that SQLite has returned.
static void raise_pending_break() {
  if (!g_pending_break) return;
  std::exception_ptr e = std::exchange(g_pending_break, nullptr);
  std::rethrow_exception(e);
}

int ERRORCODE() { return g_error.code; }
std::string ERROR() { return g_error.text; }
void set_error(const Status& s) { g_error = s; }
void SET_REFRESH(int seconds) { g_refresh_seconds = seconds > 0 ? seconds : 60; }

namespace files {
void set_wait_hook(std::function<void()> hook) { g_wait_hook = std::move(hook); }
void run_wait_hook() {
  if (g_wait_hook) g_wait_hook();
}
void on_key_wait() {
  for (KeyedFile* f : g_open) f->drop_read_ahead();
  end_all_reads();
}
void end_reads() { end_all_reads(); }
}  // namespace files

// ---------------------------------------------------------------------------------------------
// Implementation state of one open file.

namespace {

struct Row {
  int64_t rowid = 0;
  std::string key;  // the sequence key's column value
  std::string rec;  // the record bytes
};

// Where a sequence stands. `anchor` is a key column value; `on_record` tells whether the position
// is that record itself (NEXT reads the records after it, PREVIOUS those before it) or the place
// just before that value (NEXT reads the first record >= it).
struct Position {
  std::string anchor;
  bool on_record = false;
  bool at_start = false;  // set by SET(key): a backwards SKIP counts from the last record
  // Set by SET(key, key): for SKIP the position counts as standing on the last record below the
  // value (so that a record found there, after one step back, heads a page on its second row).
  bool at_value = false;
};


}  // namespace

enum class Dir { FORWARD, BACKWARD };

// The statements of one file on one connection, prepared on first use. A file has one set on its
// own connection and one on the unit-of-work connection, swapped as it joins and leaves a unit.
struct Statements {
  Stmt by_rowid, insert, update, remove, old_keys, next_rowid, count_entries, add_entries;
  std::vector<Stmt> by_key, dup_check;
  struct SeqStmts {
    Stmt after, from, before, jump_after, jump_from, jump_before;
  };
  std::vector<SeqStmts> seq;
  TransactionStatements tx;
  files::journal::Statements journal;

  void finalize_all() {
    journal.finalize_all();
    for (Stmt* s : {&by_rowid, &insert, &update, &remove, &old_keys, &next_rowid, &count_entries,
                    &add_entries})
      s->reset_statement();
    tx.finalize_all();
    by_key.clear();
    dup_check.clear();
    seq.clear();
  }
};

struct KeyedFile::Impl : Statements {
  const Layout& layout;
  KeyCodec codec;
  // The connection in use: the file's own, or the unit-of-work connection while the file takes
  // part in a unit (see Unit below). `table` and `counters` name the tables on that connection.
  sqlite3* db = nullptr;
  Connection own;
  std::unique_ptr<pg::File> pg;  // instead, a file of a PostgreSQL shop
  int lock_fd = -1;
  std::string path;
  bool in_unit = false;
  bool attached = false;   // attached to the unit-of-work connection under the schema layout.name
  Statements unit_stmts;   // the other set: the unit's while outside one, the own while inside

  RowCodec rows;  // the record's fields as columns
  // Names.
  std::string table;             // quoted table name
  std::string counters;          // quoted key-count table
  std::string journal_table;     // quoted journal table
  const std::string& field_cols;  // "CD","TYPE",...

  // The sequence.
  int seq_key = -1;
  Position pos;
  bool have_current = false;
  Row current;  // the record the position stands on, when on_record
  std::deque<Row> ahead, behind;  // known records after / before the position, nearest first
  bool ahead_complete = false, behind_complete = false;
  int ahead_hint = -1;  // after a jump: whether a record follows (1), none does (0), unknown (-1)
  // Key values only, read ahead by SKIP in one direction; valid while the position was reached by
  // skipping in that direction.
  // Every value of a key has the same length, so they lie end to end in one buffer.
  struct KeyRun {
    std::string buf;
    std::size_t len = 0, head = 0;
    std::size_t size() const { return len ? buf.size() / len - head : 0; }
    bool empty() const { return size() == 0; }
    void clear() { buf.clear(); head = 0; }
    std::string_view at(std::size_t i) const { return std::string_view(buf).substr((head + i) * len, len); }
    std::string_view back() const { return at(size() - 1); }
  } keys;
  Dir keys_dir = Dir::FORWARD;
  bool keys_complete = false;
  std::size_t batch = kFirstBatch;
  std::chrono::steady_clock::time_point fetched_at;
  // Inside a unit of work, what its ADDs have added to the key counts and the last record number,
  // written to the file once, with the unit's commit (see Unit below).
  struct PendingCounts {
    bool active = false;
    int64_t last_recno = 0;
    std::vector<int> delta;  // per key
  } pending;
  // The read transaction on the own connection (see begin_read below).
  bool reading = false;
  std::chrono::steady_clock::time_point reading_since;

  explicit Impl(const Layout& l) : layout(l), codec(l), rows(l), field_cols(rows.column_list()) { use_names(false); }

  // Table names on the own connection (plain) or on the unit connection (schema-qualified).
  void use_names(bool unit) {
    const std::string schema = unit ? quote(layout.name) + "." : "";
    table = schema + quote(layout.name);
    counters = schema + "TILLMORA_COUNTERS";
    journal_table = schema + "TILLMORA_JOURNAL";
  }
  // Joins or leaves the unit-of-work connection `udb` (nullptr: back to the own connection).
  void switch_connection(sqlite3* udb) {
    in_unit = udb != nullptr;
    db = in_unit ? udb : own;
    std::swap(static_cast<Statements&>(*this), unit_stmts);
    use_names(in_unit);
    drop_cache();
  }
  // Closes everything: both statement sets, the own connection.
  void close_all() {
    finalize_all();
    unit_stmts.finalize_all();
    own.close();
    db = nullptr;
  }

  std::string key_col(int k) const { return quote(std::string("K_") + layout.keys[k].name); }
  std::string index_name(int k) const {
    return quote(std::string(layout.name) + "_" + layout.keys[k].name);
  }

  void drop_cache() {
    keys.clear();
    keys_complete = false;
    ahead.clear();
    behind.clear();
    ahead_complete = behind_complete = false;
    ahead_hint = -1;
    batch = kFirstBatch;
  }

  static void bind_key(sqlite3_stmt* st, int idx, const std::optional<std::string>& k) {
    if (k)
      sqlite3_bind_blob(st, idx, k->data(), static_cast<int>(k->size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(st, idx);
  }

  // Prepares a statement on its first use; the SQL text is only made then.
  template <class MakeSql>
  Status prepare(Stmt& s, MakeSql make_sql) {
    if (s) return Status::Ok();
    return s.prepare(db, make_sql());
  }

  SeqStmts& seq_stmts(int k) {
    if (seq.empty()) seq.resize(layout.keys.size());
    return seq[k];
  }

  // Selected columns of a sequence row: RECNO, key column, fields.
  std::string seq_select(int k) const {
    return "SELECT RECNO," + key_col(k) + "," + field_cols + " FROM " + table;
  }
};

// ---------------------------------------------------------------------------------------------
// Read transactions. Outside a unit of work every statement would otherwise be a transaction of
// its own and pay for SQLite's shared lock (a hot-journal check and a look at the file's change
// counter); consecutive reads of a file share one instead. While this station holds the shared
// lock no other station can commit to the file, so what the reads see is the file as it is now,
// exactly as with one transaction per statement. The price is that other stations' commits wait:
// the transaction ends before every wait (for a key, for a hold, in SQLite's busy handler), before
// any write of this station (whose own commit would wait for it) and kReadSpan after it began.

namespace {
std::vector<KeyedFile::Impl*> g_reading;  // files with a read transaction open
}

static void end_read(KeyedFile::Impl& m) {
  if (!m.reading) return;
  m.reading = false;
  g_reading.erase(std::remove(g_reading.begin(), g_reading.end(), &m), g_reading.end());
  if (m.own && !sqlite3_get_autocommit(m.own) && sqlite3_exec(m.own, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(m.own, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Ends every read transaction of this station but that of `except` (a connection whose own
// statement is waiting, and which SQLite does not let us end from inside the wait).
static void end_all_reads(sqlite3* except) {
  for (std::size_t i = g_reading.size(); i-- > 0;)
    if (i < g_reading.size() && g_reading[i]->own != except) end_read(*g_reading[i]);
}

// Before a read: joins the file's read transaction, or opens one (a unit of work's own
// transaction serves the files that take part in it).
static void begin_read(KeyedFile::Impl& m) {
  if (m.db == nullptr || m.db != m.own) return;
  const auto now = std::chrono::steady_clock::now();
  if (m.reading) {
    if (now - m.reading_since < kReadSpan) return;
    end_read(m);
  }
  if (!sqlite3_get_autocommit(m.own)) return;
  if (sqlite3_exec(m.own, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return;
  m.reading = true;
  m.reading_since = now;
  g_reading.push_back(&m);
}

// ---------------------------------------------------------------------------------------------

KeyedFile::KeyedFile(const Layout& layout, void* buffer)
    : layout_(layout), buffer_(static_cast<unsigned char*>(buffer)),
      impl_(std::make_unique<Impl>(layout)) {}

KeyedFile::~KeyedFile() {
  if (is_open()) close();
}

std::string KeyedFile::file_name() const { return std::string(layout_.name) + ".DAT"; }
bool KeyedFile::is_open() const { return impl_->db != nullptr || impl_->pg != nullptr; }
sqlite3* KeyedFile::db() const { return impl_->db; }
Storage KeyedFile::storage() const { return impl_->pg ? Storage::POSTGRESQL : Storage::SQLITE; }

int KeyedFile::report(const Status& s) {
  raise_pending_break();
  set_error(s);
  return s.code;
}

void KeyedFile::drop_read_ahead() { impl_->drop_cache(); }

// Every sequence reads ahead in growing batches (see ensure()), so there is nothing more to allow.
void KeyedFile::buffer(double) {}
void KeyedFile::free_buffer() {
  impl_->drop_cache();
}

// ---------------------------------------------------------------------------------------------
// Opening, creating, closing.

namespace {

constexpr int32_t kApplicationId = 0x544C4D52;  // "TLMR"
constexpr int kLayoutVersion = 1;

int busy_handler(void* db, int count) {
  // Called while another station holds the write lock; give up after kBusySeconds.
  // After a break, 0: the statement fails with BUSY and the layer raises the break.
  // The station waited for may in turn wait for a read transaction of ours: none stays open.
  if (count == 0) end_all_reads(static_cast<sqlite3*>(db));
  if (g_pending_break || count * kPollMillis > kBusySeconds * 1000) return 0;
  try {
    files::run_wait_hook();
  } catch (...) {
    g_pending_break = std::current_exception();
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(count < 10 ? 2 : kPollMillis));
  return 1;
}

Status open_connection(const std::string& path, bool create, Connection& out) {
  files::use_journal_vfs();
  // A forked process is another station, which its parent may wait for (a tool, a test's
  // station): no read transaction of the parent may keep it from committing.
  static const bool fork_handler = pthread_atfork([] { end_all_reads(); }, nullptr, nullptr) == 0;
  (void)fork_handler;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  Connection db;
  int rc = sqlite3_open_v2(path.c_str(), db.out(), flags, nullptr);
  if (rc != SQLITE_OK) {
    int e = errno;
    Status s = sqlite_status(db, rc);
    db.close();
    if (rc == SQLITE_CANTOPEN) return access(path.c_str(), F_OK) != 0 ? Status::Error(FILE_NOT_FOUND) : errno_status(e ? e : EACCES);
    return s;
  }
  // Our own writes keep the key columns and counts themselves; the triggers stored in the file
  // only mark the keys stale when some other program (an SQL tool) writes rows.
  int off = 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &off);
  sqlite3_busy_handler(db, busy_handler, db);
  sqlite3_extended_result_codes(db, 1);
  // Deleted records are overwritten, so that a repair that reads raw pages never brings one back.
  sqlite3_exec(db, "PRAGMA secure_delete=ON", nullptr, nullptr, nullptr);
  // A file's pages stay in memory between its read transactions while no other station writes it.
  sqlite3_exec(db, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
  out = std::move(db);
  return Status::Ok();
}

}  // namespace

static void detach_from_unit(KeyedFile::Impl& m);

// The directory of a data file's path ("." for a name alone).
static std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int KeyedFile::share() {
  if (impl_->in_unit) return report(Status::Error(FILE_BUSY, "FILE IS IN A UNIT OF WORK"));
  if (is_open()) close();
  Impl& m = *impl_;
  if (auto shop = pg::chosen_shop()) {
    m.pg = std::make_unique<pg::File>(layout_, m.codec, m.rows, std::move(*shop));
    Status s = m.pg->open();
    if (!s.ok() && s.code != KEY_FILE_MUST_BE_REBUILT) m.pg.reset();
    if (!m.pg) return report(s);
    g_open.push_back(this);
    current_ = held_ = 0;
    hold_next_ = false;
    m.seq_key = -1;
    m.drop_cache();
    return report(s);
  }
  m.path = files::data_file_path(file_name());
  struct stat st {};
  if (::stat(m.path.c_str(), &st) != 0) return report(errno_status(errno));
  if (!S_ISREG(st.st_mode)) return report(Status::Error(INVALID_DATA_FILE));
  // Shared files are written: a file or a directory (the journals) this station may not write
  // is told as such before SQLite, which would open it read-only or fail on a hot journal.
  if (::access(m.path.c_str(), W_OK) != 0 || ::access(directory_of(m.path).c_str(), W_OK) != 0) return report(errno_status(errno));
  Connection own;
  Status s = open_connection(m.path, false, own);
  if (!s.ok()) return report(s);
  sqlite3* db = own;
  m.own = std::move(own);
  m.db = db;
  auto fail = [&](Status st2) {
    m.close_all();
    return report(st2);
  };
  // Is it a data file of ours, with the columns of the layout? Only a file that reads as
  // something else is invalid; one that cannot be read now (a full disk, a refused rollback of
  // a dead station's journal) reports why.
  if (sqlite3_db_readonly(db, "main") == 1) return fail(Status::Error(ACCESS_DENIED));
  int64_t app = 0, version = 0;
  s = query_int(db, "PRAGMA application_id", app);
  if (!s.ok()) return fail(s);
  if (app != kApplicationId) return fail(Status::Error(INVALID_DATA_FILE));
  s = query_int(db, "PRAGMA user_version", version);
  if (!s.ok()) return fail(s);
  if (version != kLayoutVersion) return fail(Status::Error(INVALID_DATA_FILE));
  std::vector<std::string> cols;
  s = table_columns(db, layout_.name, cols);
  if (!s.ok()) return fail(s);
  auto has = [&](const std::string& c) { return std::find(cols.begin(), cols.end(), c) != cols.end(); };
  if (!has("RECNO")) return fail(Status::Error(INVALID_DATA_FILE));
  for (const FieldInfo* f : m.rows.fields())
    if (!has(f->name)) return fail(Status::Error(INVALID_DATA_FILE));

  // The rollback journal: only in that mode does SQLite commit a unit of work that spans several
  // data files atomically (through a super-journal). A file still in WAL mode from an earlier
  // version changes back as soon as no other station has it open; until then it is read and
  // written alone, and a unit of work refuses it.
  std::string mode;
  s = query_text(db, "PRAGMA journal_mode", mode);
  if (!s.ok()) return fail(s);
  if (mode == "wal") {
    s = query_text(db, "PRAGMA journal_mode=delete", mode);
    if (!s.ok() && s.code != FILE_BUSY) return fail(s);
  } else if (mode != "delete") {
    s = query_text(db, "PRAGMA journal_mode=delete", mode);
    if (s.ok() && mode != "delete") s = Status::Error(FILE_SYSTEM_ERROR, "FILE SYSTEM ERROR: JOURNAL MODE " + mode);
    if (!s.ok()) return fail(s);
  }
  s = exec(db, "PRAGMA synchronous=FULL");
  if (!s.ok()) return fail(s);

  // A file from before the journal starts one now.
  s = files::journal::start(db, layout_, m.rows);
  if (!s.ok()) return fail(s);

  // The record holds are locks on the data file itself (see Holds below).
  m.lock_fd = ::open(m.path.c_str(), O_RDWR | O_CLOEXEC);
  if (m.lock_fd < 0) return fail(errno_status(errno));

  g_open.push_back(this);
  current_ = 0;
  held_ = 0;
  hold_next_ = false;
  m.seq_key = -1;
  m.drop_cache();

  // Are the keys whole? Every index present, the counts there, nothing written behind our back.
  bool keys_ok = has_key_structures(db, layout_, cols);
  if (keys_ok) {
    int64_t stale = 1;
    keys_ok = query_int(db, "SELECT VALUE FROM TILLMORA_COUNTERS WHERE NAME='#STALE'", stale).ok() &&
              stale == 0;
  }
  if (!keys_ok) return report(Status::Error(KEY_FILE_MUST_BE_REBUILT));
  return report(Status::Ok());
}

// Removes a new file that is not linked into place, with whatever SQLite left beside it.
static void discard_new_file(const std::string& tmp) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((tmp + suffix).c_str());
}

// Writes the file's data to the disk: false (errno set) when the file system refuses.
static bool sync_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int e = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced) errno = e;
  return synced && closed;
}

// A new data file under the temporary name `tmp`, whole and on the disk, or the reason why not.
// Every step is checked, the close too: a file that failed anywhere is never linked into place.
static Status write_new_file(const std::string& tmp, const Layout& layout) {
  Connection db;
  Status s = open_connection(tmp, true, db);
  if (!s.ok()) return s;
  s = exec(db, "PRAGMA journal_mode=delete");
  if (s.ok()) s = exec(db, "PRAGMA synchronous=FULL");
  if (s.ok()) s = exec(db, "BEGIN IMMEDIATE");
  if (s.ok()) s = create_schema(db, layout);
  if (s.ok()) s = exec(db, "PRAGMA application_id=" + std::to_string(kApplicationId));
  if (s.ok()) s = exec(db, "PRAGMA user_version=" + std::to_string(kLayoutVersion));
  if (s.ok()) s = exec(db, "COMMIT");
  if (!s.ok() && !sqlite3_get_autocommit(db)) exec(db, "ROLLBACK");
  const int rc = db.close();
  if (s.ok() && rc != SQLITE_OK) s = sqlite_status(nullptr, rc);
  if (s.ok() && !sync_file(tmp)) s = errno_status(errno);
  if (!s.ok()) return s;
  // Read back as a station would read it: ours, and whole.
  int orc = sqlite3_open_v2(tmp.c_str(), db.out(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  int64_t app = 0;
  std::string check;
  s = orc == SQLITE_OK ? query_int(db, "PRAGMA application_id", app) : sqlite_status(db, orc);
  if (s.ok()) s = query_text(db, "PRAGMA quick_check", check);
  if (s.ok() && (app != kApplicationId || check != "ok")) s = Status::Error(INVALID_DATA_FILE);
  db.close();
  return s;
}

int KeyedFile::create() {
  if (is_open()) close();
  if (auto shop = pg::chosen_shop())
    return report(pg::File(layout_, impl_->codec, impl_->rows, std::move(*shop)).create());
  std::string path = files::data_file_path(file_name());
  if (access(path.c_str(), F_OK) == 0) return report(Status::Error(FILE_EXISTS));
  // Built under a temporary name and linked into place only when complete, so that no station
  // ever opens a file whose schema is half written, and two stations creating at once cannot
  // replace each other.
  std::string tmp = files::data_file_path("." + file_name() + "." + std::to_string(getpid()) + ".new");
  discard_new_file(tmp);
  Status s = write_new_file(tmp, layout_);
  if (s.ok() && ::link(tmp.c_str(), path.c_str()) != 0)
    s = errno == EEXIST ? Status::Error(FILE_EXISTS) : errno_status(errno);
  discard_new_file(tmp);
  // The linked file is whole; a directory that cannot be made durable is still reported.
  if (s.ok() && !fsync_dir(directory_of(path).c_str())) s = errno_status(errno);
  return report(s);
}

bool KeyedFile::exists() {
  if (is_open()) return report(Status::Ok()) == 0;
  if (!pg::chosen_shop()) {
    struct stat st {};
    if (::stat(files::data_file_path(file_name()).c_str(), &st) == 0) return report(Status::Ok()) == 0;
    report(errno_status(errno));
    return false;
  }
  // A table is there when a share finds it, whatever it then finds wrong with it.
  const int rc = share();
  const Status found = g_error;
  if (is_open()) close();
  if (rc == FILE_NOT_FOUND || (rc != 0 && rc != KEY_FILE_MUST_BE_REBUILT && rc != INVALID_DATA_FILE)) {
    report(found);
    return false;
  }
  return report(Status::Ok()) == 0;
}

int KeyedFile::close() {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  if (m.in_unit) return report(Status::Error(FILE_BUSY, "FILE IS IN A UNIT OF WORK"));
  end_read(m);
  detach_from_unit(m);
  m.close_all();
  m.pg.reset();  // with its holds
  // Drops every hold of this station on the file; only now that SQLite's connections are closed.
  if (m.lock_fd >= 0) ::close(m.lock_fd);
  m.lock_fd = -1;
  held_ = 0;
  hold_next_ = false;
  current_ = 0;
  m.seq_key = -1;
  m.drop_cache();
  g_open.erase(std::remove(g_open.begin(), g_open.end(), this), g_open.end());
  return report(Status::Ok());
}

int KeyedFile::build() {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  if (m.in_unit) return report(Status::Error(FILE_BUSY, "FILE IS IN A UNIT OF WORK"));
  if (m.pg) {
    m.drop_cache();
    return report(m.pg->build());
  }
  end_all_reads();
  detach_from_unit(m);
  m.finalize_all();
  m.drop_cache();
  Status s = rebuild_keys(m.db, layout_, m.codec);
  return report(s);
}

// ---------------------------------------------------------------------------------------------
// Holds: one byte per record number of the data file itself, at files::kHoldOffset + the record
// number, far beyond anything SQLite locks or writes, locked with open-file-description locks,
// which the kernel drops when the station's process ends. Being the data file, it cannot be
// deleted or replaced under the stations without their records going with it.
//
// The descriptor stays open while the file is open and is closed only after SQLite's
// connections to the file are: closing any descriptor of a file drops the process's POSIX
// locks on it, which are SQLite's (open-file-description locks are not touched by that).

namespace {
std::function<int()> g_hold_lock_fault;
}
void files::testing::set_hold_lock_fault(std::function<int()> fault) { g_hold_lock_fault = std::move(fault); }

// 0 when done, EAGAIN while another station holds the byte, another errno when locking fails.
static int try_lock(int fd, int64_t rowid, short type) {
  if (type != F_UNLCK && g_hold_lock_fault)
    if (const int e = g_hold_lock_fault()) return e == EACCES ? EAGAIN : e;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = files::kHoldOffset + rowid;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  return errno == EACCES ? EAGAIN : errno;
}

// Waits for the hold as long as it takes, but inside a unit of work (files/unit.h) only so long;
// a lock that cannot be taken at all is a file error.
static Status lock_record(int fd, int64_t rowid, bool in_unit) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(files::kUnitHoldSeconds);
  for (;;) {
    const int e = try_lock(fd, rowid, F_WRLCK);
    if (e == 0) return Status::Ok();
    if (e == EINTR) continue;  // a signal came in: try again at once
    if (e != EAGAIN) return errno_status(e);
    // The holder may be waiting to commit to a file we read: let it.
    end_all_reads();
    if (in_unit && std::chrono::steady_clock::now() > give_up) return Status::Error(RECORD_NOT_AVAILABLE);
    files::run_wait_hook();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMillis));
  }
}

static void unlock_record(int fd, int64_t rowid) {
  if (fd >= 0 && rowid > 0) try_lock(fd, rowid, F_UNLCK);
}

// ---------------------------------------------------------------------------------------------
// Units of work (files/unit.h). One connection per station, opened on a small empty database of
// the data directory, to which the files of a unit are attached; SQLite commits a transaction
// that wrote several attached files in rollback-journal mode through a super-journal next to
// that main database, atomically. Attachments stay for the next units (with their prepared
// statements) until the connection's limit makes room for others.

namespace {

constexpr const char* kUnitMainFile = ".tillmora-unit";

struct DeferredRelease {
  KeyedFile* file;
  int fd;
  int32_t record;
  pg::File* pg;  // a file of a PostgreSQL shop: its hold
};

struct UnitState {
  Connection db;
  // A unit of files of a PostgreSQL shop: a transaction of the shop's connection (as it was
  // when the unit began: a connection opened again meanwhile has lost the unit).
  pg::Connection* pg = nullptr;
  uint64_t pg_generation = 0;
  pid_t pid = 0;                           // the process that opened it
  std::string dir;                         // the data directory the connection belongs to
  std::vector<KeyedFile::Impl*> attached;  // least recently used first
  std::vector<KeyedFile::Impl*> members;   // the files of the open unit
  std::vector<DeferredRelease> releases;   // holds kept until the unit ends
  int depth = 0;
  Status broken;  // why the open unit can no longer commit
  // Per level of nesting, the members' pending counts as the level began: an inner unit left
  // without commit() takes them back with its writes.
  std::vector<std::vector<std::pair<KeyedFile::Impl*, KeyedFile::Impl::PendingCounts>>> levels;
  // The journal entries of the unit's writes so far, appended to each file's journal with the
  // commit; per level, how many there were as it began.
  struct PendingEntry {
    KeyedFile::Impl* file;
    files::JournalEntry entry;
  };
  std::vector<PendingEntry> entries;
  std::vector<std::size_t> entry_marks;
  // The connection's own statements (BEGIN, COMMIT, the write locks), prepared once: every
  // single write is a unit, and parsing them each time would cost as much as a small write.
  std::map<std::string, Stmt, std::less<>> prepared;
  bool alone = false;  // the unit of one write outside any unit
  // For that unit on a server: the record its rewrite or delete changes, read with the locks.
  KeyedFile::Impl* prefetch_file = nullptr;
  int32_t prefetch_recno = 0;
};
// Never destroyed: files that static destructors close after it still detach from its
// connection, and a forked station must not close the connection it inherited.
UnitState& g_unit = *new UnitState;
std::function<void()> g_commit_point_hook;

void commit_point() {
  if (g_commit_point_hook) g_commit_point_hook();
}

std::string current_dir() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

std::string absolute(const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : current_dir() + "/" + path;
}

}  // namespace

// A station forked from another (the tests' stations) must not use the connection it inherited:
// SQLite's locks belong to the process that took them. It forgets it and opens its own.
static void forget_inherited_unit_connection() {
  if (!g_unit.db || g_unit.pid == getpid()) return;
  for (KeyedFile::Impl* m : g_unit.attached) {
    m->unit_stmts.finalize_all();
    m->attached = false;
  }
  g_unit.attached.clear();
  g_unit.prepared.clear();  // finalizing frees only this process's memory
  g_unit.db.release();  // left to the parent; closing it here could touch the parent's locks
  g_unit.dir.clear();
}

static void detach_from_unit(KeyedFile::Impl& m) {
  forget_inherited_unit_connection();
  if (!m.attached) return;
  // Outside a unit the unit's statement set is the one parked in unit_stmts.
  m.unit_stmts.finalize_all();
  g_unit.prepared.clear();
  exec(g_unit.db, "DETACH DATABASE " + quote(m.layout.name));
  m.attached = false;
  auto& a = g_unit.attached;
  a.erase(std::remove(a.begin(), a.end(), &m), a.end());
}

static std::string file_bytes(const std::string& path) {
  std::string out;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// A station killed in the middle of a commit may leave its super-journal behind. One that no
// file's journal names any more is dead and goes; one that a hot journal still names decides
// that file's rollback and stays. Only old ones are looked at, so that a commit in progress on
// another station is never disturbed.
static void sweep_super_journals(const std::string& dir) {
  constexpr int kAgeSeconds = 3600;
  const std::string prefix = std::string(kUnitMainFile) + "-mj";
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> old;
  const time_t now = time(nullptr);
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    const std::string path = dir + "/" + e->d_name;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && now - st.st_mtime > kAgeSeconds) old.push_back(path);
  }
  closedir(d);
  for (const std::string& super : old) {
    const std::string names = file_bytes(super);  // the journals it names, each ending in NUL
    bool named = false;
    for (std::size_t at = 0; at < names.size() && !named;) {
      std::size_t end = names.find('\0', at);
      if (end == std::string::npos) end = names.size();
      named = file_bytes(names.substr(at, end - at)).find(super) != std::string::npos;
      at = end + 1;
    }
    if (!named) ::unlink(super.c_str());
  }
}

// Closes the unit connection with its attachments (and their prepared statements).
static void close_unit_db() {
  if (!g_unit.db) return;
  while (!g_unit.attached.empty()) detach_from_unit(*g_unit.attached.front());
  g_unit.prepared.clear();
  g_unit.db.close();
  g_unit.dir.clear();
}

// The unit connection of the current directory, opened (or opened again elsewhere) as needed.
static Status unit_connection() {
  forget_inherited_unit_connection();
  const std::string dir = current_dir();
  if (g_unit.db && g_unit.dir == dir) return Status::Ok();
  close_unit_db();
  Connection db;
  Status s = open_connection(dir + "/" + kUnitMainFile, true, db);
  if (!s.ok()) return s;
  g_unit.db = std::move(db);
  g_unit.pid = getpid();
  g_unit.dir = dir;
  sweep_super_journals(dir);
  return Status::Ok();
}

static Status attach_to_unit(KeyedFile::Impl& m) {
  auto& a = g_unit.attached;
  if (m.attached) {  // most recently used goes last
    a.erase(std::remove(a.begin(), a.end(), &m), a.end());
    a.push_back(&m);
    return Status::Ok();
  }
  const auto limit = static_cast<std::size_t>(sqlite3_limit(g_unit.db, SQLITE_LIMIT_ATTACHED, -1));
  for (std::size_t i = 0; a.size() >= limit && i < a.size();) {
    if (std::find(g_unit.members.begin(), g_unit.members.end(), a[i]) == g_unit.members.end())
      detach_from_unit(*a[i]);
    else
      ++i;
  }
  if (a.size() >= limit) return Status::Error(TOO_MANY_OPEN_FILES, "TOO MANY FILES IN A UNIT OF WORK");
  Stmt st;
  Status s = st.prepare(g_unit.db, "ATTACH DATABASE ?1 AS ?2");
  if (!s.ok()) return s;
  const std::string path = absolute(m.path);
  {
    Stmt::Use u(st);
    sqlite3_bind_text(u, 1, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(u, 2, m.layout.name, -1, SQLITE_STATIC);
    int rc = sqlite3_step(u);
    if (rc != SQLITE_DONE) return sqlite_status(g_unit.db, rc);
  }
  // A file that another station of an earlier version still has open in WAL mode cannot take
  // part: SQLite would commit it apart from the others.
  const std::string schema = quote(m.layout.name);
  std::string mode;
  s = query_text(g_unit.db, "PRAGMA " + schema + ".journal_mode=delete", mode);
  if ((s.ok() && mode != "delete") || s.code == FILE_BUSY)
    s = Status::Error(FILE_BUSY, "FILE IN USE BY AN OLDER VERSION: " + std::string(m.layout.name) + ".DAT");
  if (s.ok()) s = exec(g_unit.db, "PRAGMA " + schema + ".synchronous=FULL");
  if (s.ok()) s = exec(g_unit.db, "PRAGMA " + schema + ".secure_delete=ON");
  if (!s.ok()) {
    exec(g_unit.db, "DETACH DATABASE " + schema);
    return s;
  }
  m.attached = true;
  a.push_back(&m);
  return Status::Ok();
}

// Takes the write lock of a file of the unit before anything of it is read: SQLite does not wait
// for a lock that a transaction upgrades from reading to writing, it fails at once.
static Status unit_exec(const std::string& sql);
static Status lock_for_unit(KeyedFile::Impl& m) {
  return unit_exec("UPDATE " + quote(m.layout.name) + ".TILLMORA_COUNTERS SET VALUE=VALUE WHERE 0");
}

// Writes the counts that the unit's ADDs kept in memory, inside the unit's transaction.
static Status flush_pending_counts() {
  for (KeyedFile::Impl* m : g_unit.members) {
    if (!m->pending.active) continue;
    Status s = m->pg ? m->pg->adjust_counts(m->pending.last_recno, m->pending.delta)
                     : adjust_counts(m->db, m->add_entries, m->counters, m->layout, m->pending.last_recno, m->pending.delta);
    if (!s.ok()) return s;
    m->pending = {};
  }
  return Status::Ok();
}

// The unit's journal entries, each file's appended to its journal, inside the unit's transaction:
// they share the unit's identifier, time and the names of the files it wrote.
static std::vector<std::pair<KeyedFile::Impl*, std::vector<files::JournalEntry>>> journal_batches() {
  std::vector<std::pair<KeyedFile::Impl*, std::vector<files::JournalEntry>>> out;
  if (g_unit.entries.empty()) return out;
  std::vector<KeyedFile::Impl*> written;
  for (const auto& p : g_unit.entries)
    if (std::find(written.begin(), written.end(), p.file) == written.end()) written.push_back(p.file);
  std::sort(written.begin(), written.end(),
            [](const KeyedFile::Impl* a, const KeyedFile::Impl* b) { return std::strcmp(a->layout.name, b->layout.name) < 0; });
  std::string names;
  for (const KeyedFile::Impl* m : written) names += (names.empty() ? "" : " ") + std::string(m->layout.name);
  const std::string unit = files::journal::new_unit_id(), at = files::journal::now_text();
  for (KeyedFile::Impl* m : written) {
    auto& [file, batch] = out.emplace_back(m, std::vector<files::JournalEntry>{});
    for (auto& p : g_unit.entries) {
      if (p.file != m) continue;
      p.entry.unit = unit;
      p.entry.at = at;
      p.entry.files = names;
      batch.push_back(std::move(p.entry));
    }
  }
  return out;
}

static Status append_journals() {
  for (auto& [m, batch] : journal_batches()) {
    Status s = files::journal::append(m->db, m->journal, m->journal_table, m->layout.name, batch);
    if (!s.ok()) return s;
  }
  return Status::Ok();
}

static void begin_level() {
  g_unit.entry_marks.push_back(g_unit.entries.size());
  auto& level = g_unit.levels.emplace_back();
  for (KeyedFile::Impl* m : g_unit.members) level.emplace_back(m, m->pending);
}

// The level ends: kept (its pending counts stay for the enclosing level) or taken back.
static void end_level(bool keep) {
  if (g_unit.levels.empty()) return;
  if (!keep) {
    for (auto& [m, before] : g_unit.levels.back()) m->pending = before;
    g_unit.entries.resize(g_unit.entry_marks.back());
  }
  g_unit.levels.pop_back();
  g_unit.entry_marks.pop_back();
}

static void end_unit() {
  for (KeyedFile::Impl* m : g_unit.members) m->pending = {};
  g_unit.levels.clear();
  g_unit.entries.clear();
  g_unit.entry_marks.clear();
  for (KeyedFile::Impl* m : g_unit.members) {
    if (!m->pg) {
      m->switch_connection(nullptr);
      continue;
    }
    m->in_unit = false;
    m->pg->unit_ended();
    m->drop_cache();
  }
  g_unit.members.clear();
  g_unit.alone = false;
  for (const DeferredRelease& r : g_unit.releases) {
    if (r.file->held() == r.record) continue;
    if (r.pg) r.pg->unlock(r.record);
    else unlock_record(r.fd, r.record);
  }
  g_unit.releases.clear();
  g_unit.pg = nullptr;
  g_unit.depth = 0;
  g_unit.broken = Status::Ok();
}

// Whether a write of this file may go ahead now: outside a unit always; inside, when the file
// takes part in it and nothing has broken the unit.
// A unit on a PostgreSQL shop whose connection was opened again has lost its transaction.
static void check_unit_connection() {
  if (g_unit.pg && g_unit.broken.ok() && (g_unit.pg->generation() != g_unit.pg_generation || !g_unit.pg->in_transaction()))
    g_unit.broken = Status::Error(FILE_SYSTEM_ERROR, "DATABASE CONNECTION LOST IN A UNIT OF WORK");
}

// The unit's transaction, on its connection.
static Status unit_exec(const std::string& sql) {
  if (g_unit.pg) return g_unit.pg->exec(sql);
  auto it = g_unit.prepared.find(sql);
  if (it == g_unit.prepared.end()) {
    Stmt st;
    Status s = st.prepare(g_unit.db, sql);
    if (!s.ok()) return s;
    it = g_unit.prepared.emplace(sql, std::move(st)).first;
  }
  Stmt::Use u(it->second);
  const int rc = sqlite3_step(u);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? Status::Ok() : sqlite_status(g_unit.db, rc);
}
static bool unit_transaction_open() {
  return g_unit.pg ? g_unit.pg->in_transaction() : g_unit.db && !sqlite3_get_autocommit(g_unit.db);
}

static Status unit_write_check(KeyedFile::Impl& m) {
  commit_point();
  if (g_unit.depth == 0) return Status::Ok();
  check_unit_connection();
  if (!g_unit.broken.ok()) return g_unit.broken;
  if (!m.in_unit)
    return Status::Error(FILE_SYSTEM_ERROR, "FILE NOT IN UNIT OF WORK: " + std::string(m.layout.name) + ".DAT");
  return Status::Ok();
}

// After a write: outside a unit it was a commit; inside, a failure that made SQLite end the
// transaction (a full disk, an I/O error) breaks the unit, which then can only be taken back.
static void after_write(const Status& s) {
  if (g_unit.depth == 0) {
    if (s.ok()) commit_point();
    return;
  }
  if (!s.ok() && g_unit.broken.ok() &&
      (g_unit.pg ? !g_unit.pg->in_transaction() || g_unit.pg->transaction_failed() : sqlite3_get_autocommit(g_unit.db)))
    g_unit.broken = s;
}

static void defer_release(KeyedFile& f, int fd, int32_t record, pg::File* pg) {
  g_unit.releases.push_back({&f, fd, record, pg});
}

// A unit of files of one PostgreSQL shop: a transaction of the shop's connection, in which the
// files' write locks are taken in file-name order.
static Status start_server_unit(std::vector<KeyedFile::Impl*>& joining) {
  pg::Connection* c = nullptr;
  for (KeyedFile::Impl* m : joining) {
    if (!m->pg || (c && m->pg->connection() != c))
      return Status::Error(FILE_SYSTEM_ERROR, "FILES OF TWO DATABASES IN ONE UNIT OF WORK");
    c = m->pg->connection();
  }
  std::sort(joining.begin(), joining.end(),
            [](const KeyedFile::Impl* a, const KeyedFile::Impl* b) { return std::strcmp(a->layout.name, b->layout.name) < 0; });
  std::vector<pg::Connection::Step> steps;
  for (KeyedFile::Impl* m : joining) m->pg->lock_steps(steps, m == g_unit.prefetch_file ? g_unit.prefetch_recno : 0);
  g_unit.prefetch_file = nullptr;
  // The transaction and every lock in one round trip.
  Status s = c->pipeline(steps, true);
  if (c->in_transaction()) {
    g_unit.pg = c;
    g_unit.pg_generation = c->generation();
  }
  if (!s.ok()) return s;
  for (KeyedFile::Impl* m : joining) {
    s = m->pg->locked_for_unit();
    if (!s.ok()) return s;
    m->in_unit = true;
    m->drop_cache();
    g_unit.members.push_back(m);
  }
  return s;
}

// The end of a unit on a PostgreSQL shop: the counts of its ADDs, its journal entries and the
// commit, in one round trip.
static Status commit_server_unit() {
  std::deque<pg::Params> params;
  std::vector<pg::Connection::Step> steps;
  for (KeyedFile::Impl* m : g_unit.members) m->pg->deferred_steps(steps);
  for (KeyedFile::Impl* m : g_unit.members)
    if (m->pending.active) m->pg->count_steps(m->pending.last_recno, m->pending.delta, params, steps);
  for (auto& [file, entries] : journal_batches()) file->pg->journal_steps(entries, params, steps);
  return g_unit.pg->pipeline(steps, false, true);
}

namespace files {

bool in_unit() { return g_unit.depth > 0; }

void testing::set_commit_point_hook(std::function<void()> hook) { g_commit_point_hook = std::move(hook); }

void testing::close_unit_connection() {
  forget_inherited_unit_connection();
  if (g_unit.depth == 0) close_unit_db();
}

Unit::Unit(std::span<const std::reference_wrapper<KeyedFile>> files) {
  end_all_reads();  // the unit's commit would wait for them
  depth_ = ++g_unit.depth;
  std::vector<KeyedFile::Impl*> joining;
  for (KeyedFile& f : files) {
    KeyedFile::Impl* m = f.impl_.get();
    if (!m->own && !m->pg) {
      start_ = Status::Error(FILE_NOT_OPEN);
      break;
    }
    if (!m->in_unit && std::find(joining.begin(), joining.end(), m) == joining.end()) joining.push_back(m);
  }
  const bool on_server = std::any_of(joining.begin(), joining.end(), [](KeyedFile::Impl* m) { return m->pg != nullptr; });
  if (start_.ok() && depth_ == 1 && on_server) {
    start_ = start_server_unit(joining);
    joining.clear();  // locked and joined
  } else if (start_.ok() && depth_ == 1) {
    start_ = unit_connection();
    g_unit.members = joining;  // not detached while the others are attached
    for (KeyedFile::Impl* m : joining)
      if (start_.ok()) start_ = attach_to_unit(*m);
    g_unit.members.clear();
    if (start_.ok()) start_ = unit_exec("BEGIN");
  } else if (start_.ok()) {
    // An inner unit uses only files whose write locks the outermost unit took: one taken now,
    // after the others and out of name order, could wait on a station that waits for us.
    if (!joining.empty())
      start_ = Status::Error(FILE_SYSTEM_ERROR, "FILE NOT IN UNIT OF WORK: " + std::string(joining.front()->layout.name) + ".DAT");
    if (start_.ok()) start_ = unit_exec("SAVEPOINT tm_unit" + std::to_string(depth_));
  }
  if (start_.ok()) {
    // Write locks in one order (by file name) on every station, so two units never wait for
    // each other.
    std::sort(joining.begin(), joining.end(),
              [](const KeyedFile::Impl* a, const KeyedFile::Impl* b) { return std::strcmp(a->layout.name, b->layout.name) < 0; });
    for (KeyedFile::Impl* m : joining) {
      if (start_.ok()) start_ = lock_for_unit(*m);
      if (!start_.ok()) break;
      m->switch_connection(g_unit.db);
      g_unit.members.push_back(m);
    }
  }
  begin_level();
  if (!start_.ok() && g_unit.broken.ok()) g_unit.broken = start_;
}

int Unit::commit() {
  if (done_) return ERRORCODE();
  done_ = true;
  check_unit_connection();
  Status s = g_unit.broken;
  if (depth_ > 1) {
    if (s.ok()) s = unit_exec("RELEASE tm_unit" + std::to_string(depth_));
    end_level(s.ok());
    --g_unit.depth;
    raise_pending_break();
    set_error(s);
    return s.code;
  }
  if (s.ok()) {
    commit_point();
    if (g_unit.pg) {
      s = commit_server_unit();
    } else {
      s = flush_pending_counts();
      if (s.ok()) s = append_journals();
      if (s.ok()) s = unit_exec("COMMIT");
    }
  }
  if (!s.ok() && unit_transaction_open()) unit_exec("ROLLBACK");
  end_unit();
  if (s.ok()) commit_point();
  raise_pending_break();
  set_error(s);
  return s.code;
}

Unit::~Unit() {
  if (done_) return;
  if (depth_ > 1) {
    if (unit_transaction_open()) {
      const std::string sp = "tm_unit" + std::to_string(depth_);
      if (unit_exec("ROLLBACK TO " + sp).ok()) unit_exec("RELEASE " + sp);
    }
    end_level(false);
    --g_unit.depth;
    return;
  }
  if (unit_transaction_open()) unit_exec("ROLLBACK");
  end_unit();
}

}  // namespace files

void KeyedFile::hold() { hold_next_ = true; }

int KeyedFile::release() {
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  if (impl_->pg) impl_->pg->unlock(held_);
  else unlock_record(impl_->lock_fd, held_);
  held_ = 0;
  hold_next_ = false;
  return report(Status::Ok());
}

// ---------------------------------------------------------------------------------------------
// Reading.

int KeyedFile::get(int32_t record_number) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  bool want_hold = hold_next_;
  hold_next_ = false;
  if (want_hold) {
    if (held_ && held_ != record_number) release();
    if (record_number > 0) {
      Status locked = m.pg ? m.pg->lock(record_number, files::in_unit()) : lock_record(m.lock_fd, record_number, files::in_unit());
      if (!locked.ok()) return report(locked);
    }
  }
  if (m.pg) {
    bool found = false;
    Status s = m.pg->read(record_number, buffer_, found);
    if (s.ok() && found) {
      current_ = record_number;
      if (want_hold) held_ = record_number;
      return report(s);
    }
    if (want_hold) {
      if (held_ == record_number) held_ = 0;
      m.pg->unlock(record_number);
    }
    return report(s.ok() ? Status::Error(RECORD_NOT_FOUND) : s);
  }
  begin_read(m);
  Status s = m.prepare(m.by_rowid, [&] { return "SELECT " + m.field_cols + " FROM " + m.table + " WHERE RECNO=?"; });
  if (!s.ok()) return report(s);
  Stmt::Use u(m.by_rowid);
  sqlite3_bind_int64(u, 1, record_number);
  int rc = sqlite3_step(u);
  if (rc == SQLITE_ROW) {
    m.rows.read(u, 0, buffer_);
    current_ = record_number;
    if (want_hold) held_ = record_number;
    return report(Status::Ok());
  }
  if (want_hold) {
    if (held_ == record_number) held_ = 0;
    unlock_record(m.lock_fd, record_number);
  }
  if (rc == SQLITE_DONE) return report(Status::Error(RECORD_NOT_FOUND));
  return report(sqlite_status(m.db, rc));
}

int KeyedFile::get(const Key& key) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  const int k = key.index();
  const KeyInfo& ki = layout_.keys[k];
  std::optional<std::string> value = m.codec.lookup_value(k, buffer_);
  if (!value) {  // empty values are not in the key
    hold_next_ = false;
    return report(Status::Error(RECORD_NOT_FOUND));
  }
  begin_read(m);
  if (m.by_key.empty()) m.by_key.resize(layout_.keys.size());
  Stmt& st = m.by_key[k];
  Status s = m.pg ? Status::Ok() : m.prepare(st, [&] {
    const std::string col = m.key_col(k);
    return ki.kind == KeyKind::DUPS
                               ? "SELECT RECNO," + m.field_cols + " FROM " + m.table + " WHERE " + col + ">=?1 AND " +
                                     col + "<=?2 ORDER BY " + col + " LIMIT 1"
                               : "SELECT RECNO," + m.field_cols + " FROM " + m.table + " WHERE " + col + "=?1"; });
  if (!s.ok()) return report(s);
  // A duplicates-allowed key's column ends in the record number: the first entry of the value.
  const bool dups = ki.kind == KeyKind::DUPS;
  const std::string lo = dups ? *value + std::string(8, '\0') : *value;
  const std::string hi = dups ? *value + std::string(8, '\xFF') : std::string();
  for (;;) {
    int64_t rowid = 0;
    if (m.pg) {
      bool found = false;
      s = m.pg->find(k, lo, hi, dups, hold_next_ ? nullptr : buffer_, rowid, found);
      if (!s.ok() || !found) {
        hold_next_ = false;
        return report(s.ok() ? Status::Error(RECORD_NOT_FOUND) : s);
      }
      if (!hold_next_) {
        current_ = static_cast<int32_t>(rowid);
        return report(s);
      }
    } else {
      Stmt::Use u(st);
      sqlite3_bind_blob(u, 1, lo.data(), static_cast<int>(lo.size()), SQLITE_STATIC);
      if (ki.kind == KeyKind::DUPS) sqlite3_bind_blob(u, 2, hi.data(), static_cast<int>(hi.size()), SQLITE_STATIC);
      int rc = sqlite3_step(u);
      if (rc != SQLITE_ROW) {
        hold_next_ = false;
        return report(rc == SQLITE_DONE ? Status::Error(RECORD_NOT_FOUND) : sqlite_status(m.db, rc));
      }
      rowid = sqlite3_column_int64(u, 0);
      if (!hold_next_) {
        m.rows.read(u, 1, buffer_);
        current_ = static_cast<int32_t>(rowid);
        return report(Status::Ok());
      }
    }
    // With a hold, the record is locked first and read afterwards; if the station that held it
    // changed its key meanwhile, the value is looked up again.
    std::string saved(reinterpret_cast<const char*>(buffer_), layout_.length);
    int code = get(static_cast<int32_t>(rowid));
    if (code == 0 && m.codec.lookup_value(k, buffer_) == value) return code;
    if (code == 0) release();
    std::memcpy(buffer_, saved.data(), layout_.length);
    if (code != 0 && code != RECORD_NOT_FOUND) return code;
    hold_next_ = true;
  }
}

int32_t KeyedFile::records(const Key& key) {
  Impl& m = *impl_;
  if (!is_open()) {
    report(Status::Error(FILE_NOT_OPEN));
    return 0;
  }
  if (m.pg) {
    int64_t n = 0;
    report(m.pg->count(key.index(), n));
    return static_cast<int32_t>(n + (m.pending.active ? m.pending.delta[key.index()] : 0));
  }
  begin_read(m);
  Status s = m.prepare(m.count_entries, [&] { return "SELECT VALUE FROM " + m.counters + " WHERE NAME=?"; });
  if (!s.ok()) {
    report(s);
    return 0;
  }
  Stmt::Use u(m.count_entries);
  sqlite3_bind_text(u, 1, layout_.keys[key.index()].name, -1, SQLITE_STATIC);
  int rc = sqlite3_step(u);
  if (rc != SQLITE_ROW) {
    report(rc == SQLITE_DONE ? Status::Error(KEY_FILE_MUST_BE_REBUILT) : sqlite_status(m.db, rc));
    return 0;
  }
  report(Status::Ok());
  const int64_t pending = m.pending.active ? m.pending.delta[key.index()] : 0;
  return static_cast<int32_t>(sqlite3_column_int64(u, 0) + pending);
}

std::vector<std::string> files::testing::server_plans(KeyedFile& file) {
  return file.impl_->pg ? file.impl_->pg->plans() : std::vector<std::string>{};
}

int KeyedFile::journal(int64_t after_seq, int32_t record_number,
                       const std::function<bool(const files::JournalEntry&)>& each) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  if (m.pg) return report(m.pg->read_journal(after_seq, record_number, each));
  begin_read(m);
  return report(files::journal::read(m.db, m.journal_table, after_seq, record_number, each));
}

int KeyedFile::record_numbers(std::vector<int32_t>& out) {
  Impl& m = *impl_;
  out.clear();
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  if (m.pg) return report(m.pg->record_numbers(out));
  begin_read(m);
  Stmt st;
  Status s = st.prepare(m.db, "SELECT RECNO FROM " + m.table + " ORDER BY RECNO");
  int rc = SQLITE_DONE;
  while (s.ok() && (rc = sqlite3_step(st.get())) == SQLITE_ROW) out.push_back(static_cast<int32_t>(sqlite3_column_int64(st.get(), 0)));
  if (s.ok() && rc != SQLITE_DONE) s = sqlite_status(m.db, rc);
  return report(s);
}

// Notes live in the key-count table under names that start with '@', which no key name does.
int64_t KeyedFile::note(std::string_view name) {
  Impl& m = *impl_;
  if (!is_open()) {
    report(Status::Error(FILE_NOT_OPEN));
    return 0;
  }
  if (m.pg) {
    int64_t v = 0;
    report(m.pg->note(name, v));
    return v;
  }
  begin_read(m);
  Stmt st;
  Status s = st.prepare(m.db, "SELECT VALUE FROM " + m.counters + " WHERE NAME=?1");
  if (!s.ok()) {
    report(s);
    return 0;
  }
  const std::string key = "@" + std::string(name);
  sqlite3_bind_text(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(st.get());
  report(rc == SQLITE_ROW || rc == SQLITE_DONE ? Status::Ok() : sqlite_status(m.db, rc));
  return rc == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : 0;
}

int KeyedFile::add_to_note(std::string_view name, int64_t delta) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  end_all_reads();
  if (g_unit.depth == 0 && files::journal_on()) {
    // As a write: a unit of its own, so that its journal entry commits with it.
    files::Unit alone{*this};
    g_unit.alone = true;
    const int code = add_to_note(name, delta);
    return code != 0 ? code : alone.commit();
  }
  Status s = unit_write_check(m);
  if (!s.ok()) return report(s);
  s = store_note(name, delta);
  after_write(s);
  if (s.ok() && delta != 0 && files::journal_on()) {
    files::JournalEntry e;
    e.station = files::journal::station();
    e.operation = files::operation();
    e.kind = files::Change::NOTE;
    e.data = files::note_data(name, delta);
    g_unit.entries.push_back({&m, std::move(e)});
  }
  return report(s);
}

Status KeyedFile::store_note(std::string_view name, int64_t delta) {
  Impl& m = *impl_;
  if (m.pg) return m.pg->add_to_note(name, delta);
  Status s;
  {
    Transaction tx(m.db);
    s = tx.begin();
    Stmt st;
    if (s.ok())
      s = st.prepare(m.db, "INSERT INTO " + m.counters + "(NAME, VALUE) VALUES(?1, ?2) "
                           "ON CONFLICT(NAME) DO UPDATE SET VALUE=VALUE+excluded.VALUE");
    if (s.ok()) {
      const std::string key = "@" + std::string(name);
      sqlite3_bind_text(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_bind_int64(st.get(), 2, delta);
      const int rc = sqlite3_step(st.get());
      if (rc != SQLITE_DONE) s = sqlite_status(m.db, rc);
    }
    if (s.ok()) s = tx.commit();
  }
  return s;
}

bool KeyedFile::key_blank(const Key& key) const {
  bool empty = false;
  impl_->codec.encode(key.index(), buffer_, empty);
  return empty;
}

bool KeyedFile::duplicate() { return duplicate(current_); }

bool KeyedFile::duplicate(int32_t except) {
  Impl& m = *impl_;
  set_error(Status::Ok());
  if (!is_open()) {
    report(Status::Error(FILE_NOT_OPEN));
    return false;
  }
  if (m.pg) {
    bool dup = false;
    Status s = m.pg->duplicate(buffer_, except, dup);
    if (!s.ok()) report(s);
    return dup;
  }
  begin_read(m);
  if (m.dup_check.empty()) m.dup_check.resize(layout_.keys.size());
  for (std::size_t k = 0; k < layout_.keys.size(); ++k) {
    if (!layout_.keys[k].unique()) continue;
    std::optional<std::string> v = m.codec.column_value(static_cast<int>(k), buffer_, 0);
    if (!v) continue;
    Stmt& st = m.dup_check[k];
    // A test that could not be made is no answer: false, with the error state telling why.
    Status s = m.prepare(st, [&] {
      return "SELECT 1 FROM " + m.table + " WHERE " + m.key_col(static_cast<int>(k)) + "=?1 AND RECNO<>?2";
    });
    if (!s.ok()) {
      report(s);
      return false;
    }
    Stmt::Use u(st);
    sqlite3_bind_blob(u, 1, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(u, 2, except);
    const int rc = sqlite3_step(u);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
      report(sqlite_status(m.db, rc));
      return false;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Sequences.

int KeyedFile::set(const Key& key) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  m.seq_key = key.index();
  m.pos = Position{"", false, true, false};
  m.have_current = false;
  m.drop_cache();
  return report(Status::Ok());
}

int KeyedFile::set(const Key& key, const Key& start) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  (void)start;  // always the same key: the value comes from the buffer
  m.seq_key = key.index();
  m.pos = Position{m.codec.sequence_start(key.index(), buffer_), false, false, true};
  m.have_current = false;
  m.drop_cache();
  return report(Status::Ok());
}


// Fetches up to `n` rows beyond the far end of the known rows in one direction.
static Status fetch(KeyedFile::Impl& m, Dir dir, std::size_t n) {
  const int k = m.seq_key;
  auto& ss = m.seq_stmts(k);
  std::deque<Row>& known = dir == Dir::FORWARD ? m.ahead : m.behind;
  const std::string col = m.key_col(k);
  Stmt* st;
  const std::string* bound = nullptr;
  if (!known.empty()) {
    bound = &known.back().key;
    st = dir == Dir::FORWARD ? &ss.after : &ss.before;
  } else if (m.have_current || m.pos.on_record) {
    bound = &m.pos.anchor;
    st = dir == Dir::FORWARD ? &ss.after : &ss.before;
  } else if (dir == Dir::FORWARD) {
    bound = &m.pos.anchor;  // "" at the start: every entry is >= ""
    st = &ss.from;
  } else {
    bound = &m.pos.anchor;
    st = m.pos.anchor.empty() ? nullptr : &ss.before;
  }
  if (st == nullptr) {  // before the first record: nothing behind
    m.behind_complete = true;
    return Status::Ok();
  }
  if (m.pg) {
    pg::Rows rows;
    Status s = m.pg->seek(k, st == &ss.after ? ">" : st == &ss.from ? ">=" : "<", *bound, static_cast<int64_t>(n), rows);
    if (!s.ok()) return s;
    for (int i = 0; i < rows.size(); ++i) {
      Row& r = known.emplace_back();
      r.rowid = rows.recno(i);
      r.key = rows.key(i);
      r.rec.resize(m.layout.length);
      rows.read(i, reinterpret_cast<unsigned char*>(r.rec.data()));
    }
    if (static_cast<std::size_t>(rows.size()) < n) (dir == Dir::FORWARD ? m.ahead_complete : m.behind_complete) = true;
    m.fetched_at = std::chrono::steady_clock::now();
    return Status::Ok();
  }
  begin_read(m);
  Status s;
  if (st == &ss.after) s = m.prepare(*st, [&] { return m.seq_select(k) + " WHERE " + col + ">?1 ORDER BY " + col + " LIMIT ?2"; });
  else if (st == &ss.from) s = m.prepare(*st, [&] { return m.seq_select(k) + " WHERE " + col + ">=?1 ORDER BY " + col + " LIMIT ?2"; });
  else s = m.prepare(*st, [&] { return m.seq_select(k) + " WHERE " + col + "<?1 ORDER BY " + col + " DESC LIMIT ?2"; });
  if (!s.ok()) return s;
  Stmt::Use u(*st);
  sqlite3_bind_blob(u, 1, bound->data(), static_cast<int>(bound->size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(u, 2, static_cast<int64_t>(n));
  std::size_t got = 0;
  for (;;) {
    int rc = sqlite3_step(u);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return sqlite_status(m.db, rc);
    Row r;
    r.rowid = sqlite3_column_int64(u, 0);
    r.key.assign(static_cast<const char*>(sqlite3_column_blob(u, 1)),
                 static_cast<std::size_t>(sqlite3_column_bytes(u, 1)));
    r.rec.resize(m.layout.length);
    m.rows.read(u, 2, reinterpret_cast<unsigned char*>(r.rec.data()));
    known.push_back(std::move(r));
    ++got;
  }
  if (got < n) (dir == Dir::FORWARD ? m.ahead_complete : m.behind_complete) = true;
  m.fetched_at = std::chrono::steady_clock::now();
  return Status::Ok();
}

// Makes sure at least one known row lies in `dir` (unless the key ends there).
static Status ensure(KeyedFile::Impl& m, Dir dir) {
  if ((!m.ahead.empty() || !m.behind.empty()) &&
      std::chrono::steady_clock::now() - m.fetched_at > std::chrono::seconds(g_refresh_seconds))
    m.drop_cache();
  std::deque<Row>& known = dir == Dir::FORWARD ? m.ahead : m.behind;
  bool complete = dir == Dir::FORWARD ? m.ahead_complete : m.behind_complete;
  if (!known.empty() || complete) return Status::Ok();
  Status s = fetch(m, dir, m.batch);
  if (m.batch < kMaxBatch) m.batch *= 2;
  return s;
}

// Moves the position one record in `dir`; false at the end of the key.
static bool step(KeyedFile::Impl& m, Dir dir, Status& s) {
  s = ensure(m, dir);
  if (!s.ok()) return false;
  std::deque<Row>& from = dir == Dir::FORWARD ? m.ahead : m.behind;
  std::deque<Row>& to = dir == Dir::FORWARD ? m.behind : m.ahead;
  if (from.empty()) return false;
  // Leaving a record: it becomes the nearest one on the other side. Leaving a place between
  // records changes nothing on the other side (the record reached is the first beyond it).
  if (m.have_current) {
    to.push_front(std::move(m.current));
    if (to.size() > kMaxCache) {
      to.pop_back();
      (dir == Dir::FORWARD ? m.behind_complete : m.ahead_complete) = false;
    }
  } else if (m.pos.on_record) {  // reached by a jump: the record left is known by its key only
    to.clear();
    (dir == Dir::FORWARD ? m.behind_complete : m.ahead_complete) = false;
  }
  m.ahead_hint = -1;
  m.keys.clear();
  m.keys_complete = false;
  m.current = std::move(from.front());
  from.pop_front();
  m.have_current = true;
  m.pos.anchor = m.current.key;
  m.pos.on_record = true;
  m.pos.at_start = false;
  m.pos.at_value = false;
  return true;
}

// Places the position on the far side of the whole key (after the last record).
static void to_end(KeyedFile::Impl& m) {
  m.pos = Position{m.codec.beyond_all(m.seq_key), false, false, false};
  m.have_current = false;
  m.drop_cache();
}

// Places the position before the first record.
static void before_first(KeyedFile::Impl& m) {
  m.pos = Position{"", false, false, false};
  m.have_current = false;
  m.drop_cache();
}

int KeyedFile::next() {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  if (m.seq_key < 0) return report(Status::Error(RECORD_NOT_AVAILABLE));
  if (hold_next_) {
    // A held read always comes from the disk.
    m.drop_cache();
  }
  Status s;
  if (!step(m, Dir::FORWARD, s)) {
    hold_next_ = false;
    if (!s.ok()) return report(s);
    to_end(m);  // past the end: PREVIOUS reads the last record
    return report(Status::Error(RECORD_NOT_AVAILABLE));
  }
  if (hold_next_) {
    int code = get(static_cast<int32_t>(m.current.rowid));
    if (code == RECORD_NOT_FOUND) {  // deleted while we waited: go on with the next one
      hold();
      return next();
    }
    return code;
  }
  std::memcpy(buffer_, m.current.rec.data(), layout_.length);
  current_ = static_cast<int32_t>(m.current.rowid);
  return report(Status::Ok());
}

int KeyedFile::previous() {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  if (m.seq_key < 0) return report(Status::Error(RECORD_NOT_AVAILABLE));
  if (hold_next_) m.drop_cache();
  if (m.pos.at_start) {
    hold_next_ = false;
    before_first(m);
    return report(Status::Error(RECORD_NOT_AVAILABLE));
  }
  Status s;
  if (!step(m, Dir::BACKWARD, s)) {
    hold_next_ = false;
    if (!s.ok()) return report(s);
    before_first(m);  // before the start: NEXT reads the first record again
    return report(Status::Error(RECORD_NOT_AVAILABLE));
  }
  if (hold_next_) {
    int code = get(static_cast<int32_t>(m.current.rowid));
    if (code == RECORD_NOT_FOUND) {
      hold();
      return previous();
    }
    return code;
  }
  std::memcpy(buffer_, m.current.rec.data(), layout_.length);
  current_ = static_cast<int32_t>(m.current.rowid);
  return report(Status::Ok());
}

// Moves `n` records beyond the known ones through the key index alone (it holds the key column
// and the record number), without reading the records passed over. The key values read beyond
// the target serve the next skips in the same direction.
static Status jump(KeyedFile::Impl& m, Dir dir, int64_t n, bool& moved) {
  if (!m.keys.empty() && m.keys_dir != dir) {
    m.keys.clear();
    m.keys_complete = false;
  }
  m.keys_dir = dir;
  if (static_cast<int64_t>(m.keys.size()) < n && !m.keys_complete) {
    const int k = m.seq_key;
    auto& ss = m.seq_stmts(k);
    const std::string col = m.key_col(k);
    bool inclusive = m.keys.empty() && dir == Dir::FORWARD && !m.pos.on_record;
    Stmt& st = dir == Dir::BACKWARD ? ss.jump_before : inclusive ? ss.jump_from : ss.jump_after;
    if (!st && !m.pg) {
      const char* op = dir == Dir::BACKWARD ? "<" : inclusive ? ">=" : ">";
      Status s = m.prepare(st, [&] { return "SELECT " + col + " FROM " + m.table + " WHERE " + col + op + "?1 ORDER BY " + col +
                                   (dir == Dir::BACKWARD ? " DESC" : "") + " LIMIT ?2 OFFSET ?3"; });
      if (!s.ok()) return s;
    }
    begin_read(m);
    const std::string bound(m.keys.empty() ? std::string_view(m.pos.anchor) : m.keys.back());
    if (m.keys.head > 0) {  // keep the buffer from growing without end
      m.keys.buf.erase(0, m.keys.head * m.keys.len);
      m.keys.head = 0;
    }
    const int64_t missing = n - static_cast<int64_t>(m.keys.size());
    // Far, the target comes first (the database passes over the keys before it), then the one key
    // that tells whether a record follows.
    const bool far = missing >= kFarSkip;
    int64_t offset = 0, want = missing + static_cast<int64_t>(kKeyBatch);
    if (far) {
      offset = missing - 1;
      want = 2;
      m.keys.clear();
      n = 1;
    }
    int64_t got = 0;
    auto append = [&](std::string_view key) {
      if (m.keys.len != key.size()) {
        m.keys.clear();
        m.keys.len = key.size();
      }
      m.keys.buf.append(key);
      ++got;
    };
    if (m.pg) {
      Status s = m.pg->seek_keys(k, dir == Dir::BACKWARD ? "<" : inclusive ? ">=" : ">", bound, want, offset, append);
      if (!s.ok()) return s;
    } else {
      Stmt::Use u(st);
      sqlite3_bind_blob(u, 1, bound.data(), static_cast<int>(bound.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(u, 2, want);
      sqlite3_bind_int64(u, 3, offset);
      int rc;
      while ((rc = sqlite3_step(u)) == SQLITE_ROW) {
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(u, 0));
        append(std::string_view(blob, static_cast<std::size_t>(sqlite3_column_bytes(u, 0))));
      }
      if (rc != SQLITE_DONE) return sqlite_status(m.db, rc);
    }
    if (got < want) m.keys_complete = true;
  }
  moved = static_cast<int64_t>(m.keys.size()) >= n;
  if (!moved) return Status::Ok();
  std::string target(m.keys.at(static_cast<std::size_t>(n - 1)));
  m.keys.head += static_cast<std::size_t>(n);
  m.pos = Position{std::move(target), true, false, false};
  m.have_current = false;
  m.ahead.clear();
  m.behind.clear();
  m.ahead_complete = m.behind_complete = false;
  // Forwards, the keys read beyond tell whether a record follows; backwards, the records passed do.
  m.ahead_hint = dir == Dir::BACKWARD ? 1 : !m.keys.empty() ? 1 : m.keys_complete ? 0 : -1;
  if (dir == Dir::BACKWARD && m.keys.empty() && m.keys_complete) m.behind_complete = true;
  return Status::Ok();
}

int KeyedFile::skip(int32_t count) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  if (m.seq_key < 0) return report(Status::Error(RECORD_NOT_AVAILABLE));
  if (count == 0) return report(Status::Ok());
  Dir dir = count > 0 ? Dir::FORWARD : Dir::BACKWARD;
  int64_t n = count > 0 ? count : -static_cast<int64_t>(count);
  if (dir == Dir::BACKWARD && m.pos.at_start) {
    // From the start a backwards skip counts from the last record.
    to_end(m);
    n += 1;
  } else if (dir == Dir::BACKWARD && m.pos.at_value) {
    n += 1;
  }
  m.pos.at_value = false;
  Status s;
  while (n > 0) {
    std::deque<Row>& known = dir == Dir::FORWARD ? m.ahead : m.behind;
    bool complete = dir == Dir::FORWARD ? m.ahead_complete : m.behind_complete;
    if (known.empty() && !complete && (n > 1 || !m.keys.empty()) &&
        !(dir == Dir::BACKWARD && !m.pos.on_record && m.pos.anchor.empty())) {
      bool moved = false;
      s = jump(m, dir, n, moved);
      if (!s.ok()) return report(s);
      if (moved) break;
    } else if (step(m, dir, s)) {
      --n;
      continue;
    } else if (!s.ok()) {
      return report(s);
    }
    // Past either end: the position is beyond the last / before the first record.
    if (dir == Dir::FORWARD) {
      to_end(m);
    } else {
      before_first(m);
    }
    break;
  }
  return report(Status::Ok());
}

bool KeyedFile::bof() {
  Impl& m = *impl_;
  if (!is_open() || m.seq_key < 0 || m.pos.at_start) return true;
  Status s = ensure(m, Dir::BACKWARD);
  if (!s.ok()) {
    report(s);
    return true;
  }
  return m.behind.empty();
}

bool KeyedFile::eof() {
  Impl& m = *impl_;
  if (!is_open() || m.seq_key < 0) return true;
  if (m.ahead.empty() && !m.ahead_complete && m.ahead_hint >= 0) return m.ahead_hint == 0;
  if (m.ahead.empty() && m.keys_dir == Dir::FORWARD && !m.keys.empty()) return false;
  Status s = ensure(m, Dir::FORWARD);
  if (!s.ok()) {
    report(s);
    return true;
  }
  return m.ahead.empty();
}

// ---------------------------------------------------------------------------------------------
// Writing: each write is one transaction opened with BEGIN IMMEDIATE, so that the record, its
// key columns and the key counts change as one step that other stations see whole.

int KeyedFile::add() { return write(&KeyedFile::add_record, files::Change::ADD); }

static Status stored_record(KeyedFile::Impl& m, int32_t recno, std::string& out);

// One ADD, PUT or DELETE. A write that fails ends the file's hold, whatever record it was: the
// station that held it must not leave others waiting for a change that did not happen (inside a
// unit of work the hold ends with the unit).
int KeyedFile::write(Status (KeyedFile::*op)(), files::Change kind) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  end_all_reads();
  const bool journal = files::journal_on();
  if (g_unit.depth == 0 && journal && m.pg) {
    // On a server a write outside a unit of work is a unit of its own, so that its journal entry
    // is committed with it.
    if (kind != files::Change::ADD) {
      g_unit.prefetch_file = &m;
      g_unit.prefetch_recno = current_;
    }
    files::Unit alone{*this};
    g_unit.prefetch_file = nullptr;
    g_unit.alone = true;
    m.pg->defer_writes(true);  // the write goes with the commit: one round trip less
    const int32_t was_current = current_;
    int code = write(op, kind);
    if (code == 0) code = alone.commit();
    if (code != 0) {  // failed, perhaps only at the commit: as a failed write, it ends the hold
      current_ = was_current;
      end_hold(true);
    }
    return code;
  }
  Status s = unit_write_check(m);
  // On the SQLite files the transaction of a write outside a unit holds its journal entry too.
  const bool alone = g_unit.depth == 0 && journal;
  Transaction tx(m.db, &m.tx);
  if (s.ok() && alone) s = tx.begin();
  std::string before;
  if (s.ok() && kind != files::Change::ADD && journal) s = stored_record(m, current_, before);
  if (s.ok()) s = (this->*op)();
  if (s.ok() && journal && (kind == files::Change::ADD || !before.empty())) {
    files::JournalEntry e;
    e.station = files::journal::station();
    e.operation = files::operation();
    e.recno = current_;
    e.kind = kind;
    e.data = files::journal::change_data(layout_, kind, reinterpret_cast<const unsigned char*>(before.data()), buffer_);
    // A rewrite that changed nothing leaves the books as they were: nothing to journal.
    if (kind == files::Change::PUT && e.data.empty()) {
    } else if (alone) {
      e.unit = files::journal::new_unit_id();
      e.at = files::journal::now_text();
      e.files = layout_.name;
      std::vector<files::JournalEntry> one{std::move(e)};
      s = files::journal::append(m.db, m.journal, m.journal_table, layout_.name, one);
    } else {
      g_unit.entries.push_back({&m, std::move(e)});
    }
  }
  if (s.ok() && alone) s = tx.commit();
  after_write(s);
  if (!s.ok()) end_hold(true);
  return report(s);
}

// The record `recno` as stored (empty when there is none): what a rewrite or delete changes.
static Status stored_record(KeyedFile::Impl& m, int32_t recno, std::string& out) {
  out.clear();
  if (recno <= 0) return Status::Ok();
  std::string rec(m.layout.length, '\0');
  auto* p = reinterpret_cast<unsigned char*>(rec.data());
  bool found = false;
  if (m.pg) {
    Status s = m.pg->read_in_unit(recno, p, found);
    if (!s.ok()) return s;
  } else {
    Status s = m.prepare(m.by_rowid, [&] { return "SELECT " + m.field_cols + " FROM " + m.table + " WHERE RECNO=?"; });
    if (!s.ok()) return s;
    Stmt::Use u(m.by_rowid);
    sqlite3_bind_int64(u, 1, recno);
    const int rc = sqlite3_step(u);
    if (rc == SQLITE_ROW) m.rows.read(u, 0, p);
    else if (rc != SQLITE_DONE) return sqlite_status(m.db, rc);
    found = rc == SQLITE_ROW;
  }
  if (found) out = std::move(rec);
  return Status::Ok();
}

// A record number for a new record once #LASTRECNO has reached the largest one (a record that
// another program stored under it, say): the lowest number that no record holds. Only then are
// numbers of deleted records given again; the file is full when every number is in use.
static Status free_record_number(KeyedFile::Impl& m, int64_t& rowid) {
  Stmt st;
  Status s = st.prepare(m.db, "SELECT CASE WHEN NOT EXISTS(SELECT 1 FROM " + m.table + " WHERE RECNO=1) THEN 1 ELSE "
                              "(SELECT a.RECNO+1 FROM " + m.table + " a WHERE a.RECNO>=1 AND a.RECNO<?1 AND NOT EXISTS("
                              "SELECT 1 FROM " + m.table + " b WHERE b.RECNO=a.RECNO+1) ORDER BY a.RECNO LIMIT 1) END");
  if (!s.ok()) return s;
  sqlite3_bind_int64(st.get(), 1, INT32_MAX);
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return sqlite_status(m.db, rc);
  if (sqlite3_column_type(st.get(), 0) == SQLITE_NULL)
    return Status::Error(DISK_FULL, "FILE IS FULL: EVERY RECORD NUMBER IS IN USE");
  rowid = sqlite3_column_int64(st.get(), 0);
  return Status::Ok();
}

// After a rewrite or delete of a file of a PostgreSQL shop: the read-ahead is out of date.
static Status written(KeyedFile::Impl& m, Status s) {
  if (s.ok()) m.drop_cache();
  return s;
}

// The INSERT of a record at `rowid` with its key columns; `delta` gets the key entries it adds.
static Status insert_row(KeyedFile::Impl& m, const unsigned char* rec, int64_t rowid, std::vector<int>& delta) {
  const Layout& layout = m.layout;
  if (!m.insert) {
    std::string sql = "INSERT INTO " + m.table + "(RECNO," + m.field_cols;
    std::string vals = "?";
    for (std::size_t i = 0; i < m.rows.fields().size(); ++i) vals += ",?";
    for (std::size_t k = 0; k < layout.keys.size(); ++k) {
      sql += "," + m.key_col(static_cast<int>(k));
      vals += ",?";
    }
    Status s = m.prepare(m.insert, [&] { return sql + ") VALUES(" + vals + ")"; });
    if (!s.ok()) return s;
  }
  delta.assign(layout.keys.size(), 0);
  Stmt::Use u(m.insert);
  sqlite3_bind_int64(u, 1, rowid);
  int p = m.rows.bind(u, 2, rec);
  for (std::size_t k = 0; k < layout.keys.size(); ++k) {
    auto v = m.codec.column_value(static_cast<int>(k), rec, rowid);
    if (v) delta[k] = 1;
    KeyedFile::Impl::bind_key(u, p++, v);
  }
  const int rc = sqlite3_step(u);
  return rc == SQLITE_DONE ? Status::Ok() : sqlite_status(m.db, rc);
}

// The insert of add(), in one transaction. Inside a unit of work (the bulk path of a program
// that adds many records) it is the INSERT alone: no savepoint of its own, whose page copies would
// cost as much as the insert, since the INSERT fails whole (a duplicate key is found before
// anything is written); the key counts and the last record number are kept in memory and written
// once with the unit's commit.
Status KeyedFile::add_record() {
  Impl& m = *impl_;
  if (m.pg) {
    int64_t recno = 0;
    Status s;
    if (!m.in_unit) {
      s = m.pg->add(buffer_, recno);
    } else {
      // Inside a unit the INSERT alone, the counts kept as on the SQLite files (below).
      if (!m.pending.active) {
        s = m.pg->last_recno(recno);
        if (s.ok()) m.pending = {true, recno, std::vector<int>(layout_.keys.size(), 0)};
      }
      recno = m.pending.last_recno + 1;
      if (s.ok() && recno > INT32_MAX) s = m.pg->free_record_number(recno);
      std::vector<int> delta;
      if (s.ok()) s = m.pg->insert(buffer_, recno, delta);
      if (s.ok()) {
        m.pending.last_recno = std::max(m.pending.last_recno, recno);
        for (std::size_t k = 0; k < delta.size(); ++k) m.pending.delta[k] += delta[k];
      }
    }
    if (!s.ok()) return s;
    current_ = static_cast<int32_t>(recno);
    m.drop_cache();
    return s;
  }
  const bool in_unit_transaction = m.in_unit && !sqlite3_get_autocommit(m.db);
  Transaction tx(m.db, &m.tx);
  Status s = in_unit_transaction ? Status::Ok() : tx.begin();
  if (!s.ok()) return s;
  int64_t rowid = 1;
  if (!in_unit_transaction || !m.pending.active) {
    s = m.prepare(m.next_rowid, [&] { return "SELECT VALUE FROM " + m.counters + " WHERE NAME='#LASTRECNO'"; });
    if (!s.ok()) return s;
    Stmt::Use u(m.next_rowid);
    const int rc = sqlite3_step(u);
    if (rc == SQLITE_ROW) rowid = sqlite3_column_int64(u, 0) + 1;
    else if (rc != SQLITE_DONE) return sqlite_status(m.db, rc);
    if (in_unit_transaction) m.pending = {true, rowid - 1, std::vector<int>(layout_.keys.size(), 0)};
  } else {
    rowid = m.pending.last_recno + 1;
  }
  if (rowid > INT32_MAX) {
    s = free_record_number(m, rowid);
    if (!s.ok()) return s;
  }
  std::vector<int> delta;
  s = insert_row(m, buffer_, rowid, delta);
  if (!s.ok()) return s;
  if (in_unit_transaction) {
    m.pending.last_recno = std::max(m.pending.last_recno, rowid);
    for (std::size_t k = 0; k < delta.size(); ++k) m.pending.delta[k] += delta[k];
  } else {
    s = adjust_counts(m.db, m.add_entries, m.counters, layout_, rowid, delta);
    if (s.ok()) s = tx.commit();
  }
  if (!s.ok()) return s;
  current_ = static_cast<int32_t>(rowid);
  m.drop_cache();
  return Status::Ok();
}

// Which keys hold an entry for the stored record `rowid`; false when the record is gone.
static Status stored_entries(KeyedFile::Impl& m, int64_t rowid, std::vector<int>& has, bool& found) {
  Status s = m.prepare(m.old_keys, [&] {
    std::string sql = "SELECT 1";
    for (std::size_t k = 0; k < m.layout.keys.size(); ++k)
      sql += "," + m.key_col(static_cast<int>(k)) + " IS NOT NULL";
    return sql + " FROM " + m.table + " WHERE RECNO=?1";
  });
  if (!s.ok()) return s;
  Stmt::Use u(m.old_keys);
  sqlite3_bind_int64(u, 1, rowid);
  int rc = sqlite3_step(u);
  found = rc == SQLITE_ROW;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return sqlite_status(m.db, rc);
  has.assign(m.layout.keys.size(), 0);
  if (found)
    for (std::size_t k = 0; k < has.size(); ++k) has[k] = sqlite3_column_int(u, static_cast<int>(k) + 1);
  return Status::Ok();
}

// Opens the write transaction of a rewrite or delete of the current record `rowid`: the record
// must still be there; `had` tells which keys hold an entry for it.
static Status begin_on_stored(KeyedFile::Impl& m, Transaction& tx, int32_t rowid, std::vector<int>& had) {
  if (rowid <= 0) return Status::Error(RECORD_NOT_AVAILABLE);
  Status s = tx.begin();
  if (!s.ok()) return s;
  bool found = false;
  s = stored_entries(m, rowid, had, found);
  if (!s.ok()) return s;
  return found ? Status::Ok() : Status::Error(RECORD_NOT_FOUND);
}

int KeyedFile::put() {
  const int code = write(&KeyedFile::put_record, files::Change::PUT);
  if (code == 0) end_hold(false);
  return code;
}

Status KeyedFile::put_record() {
  Impl& m = *impl_;
  if (m.pg)
    return written(m, current_ <= 0 ? Status::Error(RECORD_NOT_AVAILABLE) : m.pg->put(current_, buffer_, held_ == current_, !g_unit.alone));
  Transaction tx(m.db, &m.tx);
  std::vector<int> had;
  Status s = begin_on_stored(m, tx, current_, had);
  if (!s.ok()) return s;
  if (!m.update) {
    std::string sql = "UPDATE " + m.table + " SET ";
    bool first = true;
    for (const FieldInfo* f : m.rows.fields()) {
      sql += std::string(first ? "" : ",") + quote(f->name) + "=?";
      first = false;
    }
    for (std::size_t k = 0; k < layout_.keys.size(); ++k) sql += "," + m.key_col(static_cast<int>(k)) + "=?";
    s = m.prepare(m.update, [&] { return sql + " WHERE RECNO=?"; });
    if (!s.ok()) return s;
  }
  std::vector<int> delta(layout_.keys.size(), 0);
  {
    Stmt::Use u(m.update);
    int p = m.rows.bind(u, 1, buffer_);
    for (std::size_t k = 0; k < layout_.keys.size(); ++k) {
      auto v = m.codec.column_value(static_cast<int>(k), buffer_, current_);
      delta[k] = (v ? 1 : 0) - had[k];
      Impl::bind_key(u, p++, v);
    }
    sqlite3_bind_int64(u, p, current_);
    int rc = sqlite3_step(u);
    if (rc != SQLITE_DONE) return sqlite_status(m.db, rc);
  }
  s = adjust_counts(m.db, m.add_entries, m.counters, layout_, 0, delta);
  if (s.ok()) s = tx.commit();
  if (!s.ok()) return s;
  m.drop_cache();
  return Status::Ok();
}

int KeyedFile::erase() {
  const int code = write(&KeyedFile::erase_record, files::Change::DELETE);
  if (code == 0) {
    end_hold(false);
    current_ = 0;
  }
  return code;
}

// The hold of the record just written (`any`: whatever record is held) ends now, or with the
// unit of work the write is part of. The error state is left as the write set it.
void KeyedFile::end_hold(bool any) {
  if (any) hold_next_ = false;
  if (held_ == 0 || (!any && held_ != current_)) return;
  hold_next_ = false;
  if (impl_->in_unit) defer_release(*this, impl_->lock_fd, held_, impl_->pg.get());
  else if (impl_->pg) impl_->pg->unlock(held_);
  else unlock_record(impl_->lock_fd, held_);
  held_ = 0;
}

Status KeyedFile::erase_record() {
  Impl& m = *impl_;
  if (m.pg) return written(m, current_ <= 0 ? Status::Error(RECORD_NOT_AVAILABLE) : m.pg->erase(current_, held_ == current_));
  Transaction tx(m.db, &m.tx);
  std::vector<int> had;
  Status s = begin_on_stored(m, tx, current_, had);
  if (!s.ok()) return s;
  s = m.prepare(m.remove, [&] { return "DELETE FROM " + m.table + " WHERE RECNO=?1"; });
  if (!s.ok()) return s;
  {
    Stmt::Use u(m.remove);
    sqlite3_bind_int64(u, 1, current_);
    int rc = sqlite3_step(u);
    if (rc != SQLITE_DONE) return sqlite_status(m.db, rc);
  }
  for (int& d : had) d = -d;
  s = adjust_counts(m.db, m.add_entries, m.counters, layout_, 0, had);
  if (s.ok()) s = tx.commit();
  if (!s.ok()) return s;
  m.drop_cache();
  return Status::Ok();
}

// ---------------------------------------------------------------------------------------------

void clear_record(const Layout& layout, void* buffer, int mode) {
  auto* rec = static_cast<unsigned char*>(buffer);
  for (const FieldInfo& f : layout.fields) {
    unsigned char* p = rec + f.offset;
    switch (f.kind) {
      case FieldKind::GROUP: break;
      case FieldKind::TEXT: std::memset(p, mode < 0 ? 0x00 : mode > 0 ? 0xFF : ' ', f.size); break;
      case FieldKind::LONG: {
        int32_t v = mode < 0 ? INT32_MIN : mode > 0 ? INT32_MAX : 0;
        std::memcpy(p, &v, 4);
        break;
      }
      case FieldKind::DECIMAL:
        packed_set(p, f.size, f.digits, f.decimals,
                   mode == 0 ? 0.0 : (mode < 0 ? -1 : 1) * (pow10(f.digits) - 1) / pow10(f.decimals));
        break;
      case FieldKind::REAL: {
        double v = mode < 0 ? -std::numeric_limits<double>::max()
                 : mode > 0 ? std::numeric_limits<double>::max() : 0.0;
        std::memcpy(p, &v, 8);
        break;
      }
    }
  }
}

int REMOVE(const std::string& name) {
  if (::unlink(name.c_str()) != 0) {
    Status s = errno_status(errno);
    set_error(s);
    return s.code;
  }
  set_error(Status::Ok());
  return 0;
}

}  // namespace tillmora

// ---------------------------------------------------------------------------------------------
// The journal for the tools (see files/journal.h).

namespace tillmora {

static Status sqlite_only(const KeyedFile::Impl& m) {
  return m.pg ? Status::Error(FILE_SYSTEM_ERROR, "NOT ON A DATABASE SERVER: " + std::string(m.layout.name) + ".DAT")
              : Status::Ok();
}

int KeyedFile::journal_head(int64_t& seq, std::string& hash) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  if (m.pg) return report(m.pg->journal_head(seq, hash));
  begin_read(m);
  return report(files::journal::head(m.db, m.journal_table, seq, hash));
}

int KeyedFile::journal_seq_at(const std::string& at, int64_t& seq) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  if (m.pg) return report(m.pg->journal_seq_at(at, seq));
  begin_read(m);
  return report(files::journal::seq_at(m.db, m.journal_table, at, seq));
}

int KeyedFile::journal_anchor(int64_t& seq, std::string& hash, std::string& backup) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  seq = 0;
  hash = files::kNoHash;
  backup.clear();
  if (m.pg) return report(Status::Ok());  // a server's journal is never archived
  begin_read(m);
  return report(files::journal::anchor(m.db, m.journal_table, seq, hash, backup));
}

// Work of the tools on the journal and the records together, in one write transaction of the
// file (or of the unit of work it takes part in).
template <class Work>
static Status in_write_transaction(KeyedFile::Impl& m, Work work) {
  Status s = sqlite_only(m);
  if (!s.ok()) return s;
  end_all_reads();
  Transaction tx(m.db, &m.tx);
  s = tx.begin();
  if (s.ok()) s = work();
  if (s.ok()) s = tx.commit();
  m.drop_cache();
  return s;
}

int KeyedFile::archive_journal(int64_t through_seq, const std::string& backup) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  return report(in_write_transaction(m, [&] { return files::journal::archive(m.db, m.journal_table, through_seq, backup); }));
}

// Stores `image` as the record `recno` (none: the record goes), with its key columns and counts;
// `was` is the record stored there now (none: there is no record).
Status KeyedFile::store_image(int32_t recno, const std::string& was, const std::string& image) {
  Impl& m = *impl_;
  const std::string kept = snapshot();
  const int32_t kept_current = current_;
  Status s;
  if (was.empty() && !image.empty()) {
    std::vector<int> delta;
    s = insert_row(m, reinterpret_cast<const unsigned char*>(image.data()), recno, delta);
    if (s.ok()) s = adjust_counts(m.db, m.add_entries, m.counters, layout_, recno, delta);
  } else if (!was.empty()) {
    current_ = recno;
    if (!image.empty()) restore(image);
    s = image.empty() ? erase_record() : put_record();
  }
  restore(kept);
  current_ = kept_current;
  return s;
}

Status KeyedFile::broken_chain(int64_t seq) const {
  return Status::Error(FILE_SYSTEM_ERROR, "JOURNAL ENTRY " + std::to_string(seq) + " DOES NOT CONTINUE THE JOURNAL OF " + file_name());
}

int KeyedFile::replay(const files::JournalEntry& e) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  return report(in_write_transaction(m, [&] {
    int64_t seq = 0;
    std::string hash;
    Status s = files::journal::head(m.db, m.journal_table, seq, hash);
    if (!s.ok()) return s;
    if (e.seq != seq + 1 || files::entry_hash(hash, layout_.name, e) != e.hash) return broken_chain(e.seq);
    std::string was, image, note;
    int64_t delta = 0;
    if (files::note_of_entry(e, note, delta)) {
      s = store_note(note, delta);
    } else {
      s = stored_record(m, e.recno, was);
      image = was;
      if (s.ok() && (!files::apply_entry(layout_, e, image) || (e.kind == files::Change::ADD) != was.empty()))
        s = Status::Error(FILE_SYSTEM_ERROR, "JOURNAL ENTRY " + std::to_string(e.seq) + " DOES NOT FIT RECORD " +
                                                 std::to_string(e.recno) + " OF " + file_name());
      if (s.ok()) s = store_image(e.recno, was, image);
    }
    if (s.ok()) s = files::journal::insert_as_is(m.db, m.journal, m.journal_table, e);
    return s;
  }));
}

// The record before the entry, from the record after it.
static bool take_back_entry(const Layout& layout, const files::JournalEntry& e, std::string& image) {
  switch (e.kind) {
    case files::Change::ADD: image.clear(); return true;
    case files::Change::DELETE: return image.empty() && files::record_of_entry(layout, e.data, image);
    case files::Change::NOTE: return true;
    case files::Change::PUT: {
      std::vector<files::FieldChange> fields;
      if (image.size() != layout.length || !files::changed_fields(layout, e, fields)) return false;
      for (const files::FieldChange& c : fields) image.replace(c.field->offset, c.field->size, c.before);
      return true;
    }
  }
  return false;
}

int KeyedFile::take_back_after(int64_t seq) {
  Impl& m = *impl_;
  if (!is_open()) return report(Status::Error(FILE_NOT_OPEN));
  return report(in_write_transaction(m, [&] {
    // The entries taken back must follow from the one they go back to: a journal altered since
    // would give books that never were.
    int64_t at_seq = 0;
    std::string hash, backup;
    Status s = files::journal::anchor(m.db, m.journal_table, at_seq, hash, backup);
    if (s.ok() && seq > at_seq)
      s = files::journal::read(m.db, m.journal_table, seq - 1, 0, [&](const files::JournalEntry& e) {
        at_seq = e.seq;
        hash = e.hash;
        return false;
      });
    if (s.ok() && at_seq != seq) s = Status::Error(FILE_SYSTEM_ERROR, "NO JOURNAL ENTRY " + std::to_string(seq) + " IN " + file_name());
    std::vector<files::JournalEntry> later;
    if (s.ok())
      s = files::journal::read(m.db, m.journal_table, seq, 0, [&](const files::JournalEntry& e) {
        if (e.seq != at_seq + 1 || files::entry_hash(hash, layout_.name, e) != e.hash) return false;
        at_seq = e.seq;
        hash = e.hash;
        later.push_back(e);
        return true;
      });
    int64_t head = 0;
    std::string head_hash;
    if (s.ok()) s = files::journal::head(m.db, m.journal_table, head, head_hash);
    if (s.ok() && at_seq != head) s = broken_chain(at_seq + 1);
    for (auto it = later.rbegin(); s.ok() && it != later.rend(); ++it) {
      std::string was, image, note;
      int64_t delta = 0;
      if (files::note_of_entry(*it, note, delta)) {
        s = store_note(note, -delta);
        continue;
      }
      s = stored_record(m, it->recno, was);
      image = was;
      if (s.ok() && !take_back_entry(layout_, *it, image))
        s = Status::Error(FILE_SYSTEM_ERROR, "JOURNAL ENTRY " + std::to_string(it->seq) + " DOES NOT FIT RECORD " +
                                                 std::to_string(it->recno) + " OF " + file_name());
      if (s.ok()) s = store_image(it->recno, was, image);
    }
    if (s.ok()) s = files::journal::drop_after(m.db, m.journal_table, seq);
    return s;
  }));
}

}  // namespace tillmora
