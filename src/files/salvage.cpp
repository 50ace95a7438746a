#include "files/salvage.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "files/pg_file.h"
#include "files/row_codec.h"
#include "files/sql.h"

namespace tillmora {
namespace fs = std::filesystem;

namespace {

// A salvaged record: its number and its record bytes, read by the row codec's rule.
struct SalvagedRow {
  int64_t rowid = 0;
  std::string rec;
};

// Takes one salvaged row; false stops the reading (the row could not be kept).
using RowTaker = std::function<bool(const SalvagedRow&)>;

// ---- Reading through SQLite ------------------------------------------------------------------

// Reads rows in record-number order, handing each to `take` as it comes; stops at the first
// error. Returns false when the file could not be read to its end.
bool read_by_sql(const std::string& path, const Layout& l, const RowTaker& take) {
  Connection db;
  if (sqlite3_open_v2(path.c_str(), db.out(), SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  std::vector<std::string> cols;
  bool complete = false;
  if (table_columns(db, l.name, cols).ok()) {
    const RowCodec codec(l);
    std::string sel = "SELECT RECNO";
    for (const FieldInfo* f : codec.fields()) {
      bool present = std::find(cols.begin(), cols.end(), f->name) != cols.end();
      sel += present ? "," + quote(f->name) : ",NULL";
    }
    sel += " FROM " + quote(l.name) + " WHERE RECNO>?1 ORDER BY RECNO";
    Stmt st;
    if (st.prepare(db, sel).ok()) {
      Stmt::Use u(st);
      sqlite3_bind_int64(u, 1, 0);
      int rc;
      SalvagedRow r;
      bool taken = true;
      while (taken && (rc = sqlite3_step(u)) == SQLITE_ROW) {
        r.rowid = sqlite3_column_int64(u, 0);
        r.rec.assign(l.length, ' ');
        codec.read(u, 1, reinterpret_cast<unsigned char*>(r.rec.data()));
        taken = take(r);
      }
      complete = taken && rc == SQLITE_DONE;
    }
  }
  db.close();
  return complete;
}

// ---- Reading the raw pages -------------------------------------------------------------------

uint64_t be(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// A varint at p (at most 9 bytes, inside [p, end)); false when it runs off the end.
bool varint(const unsigned char*& p, const unsigned char* end, uint64_t& v) {
  v = 0;
  for (int i = 0; i < 9; ++i) {
    if (p >= end) return false;
    unsigned char b = *p++;
    if (i == 8) {
      v = (v << 8) | b;
      return true;
    }
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return true;
}

// An open file read in pieces where they lie: whatever its size, only the pieces in hand are in
// memory.
class ReadOnly {
 public:
  explicit ReadOnly(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size_ = static_cast<uint64_t>(st.st_size);
  }
  ~ReadOnly() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;
  uint64_t size() const { return size_; }
  // `n` bytes at `offset` into `out`; false (out empty) when they are not all there.
  bool read(uint64_t offset, std::size_t n, std::string& out) const {
    out.resize(n);
    std::size_t got = 0;
    while (fd_ >= 0 && got < n) {
      const ssize_t r = ::pread(fd_, out.data() + got, n - got, static_cast<off_t>(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (got == n) return true;
    out.clear();
    return false;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

struct Pages {
  std::size_t size = 4096;
  std::size_t usable = 4096;
  explicit Pages(const std::string& path) : file(path), wal(path + "-wal") {}
  ReadOnly file;                        // the main file
  ReadOnly wal;                         // its write-ahead log
  std::map<uint32_t, uint64_t> latest;  // pages replaced by committed log frames: where in the log
  std::size_t count() const {
    std::size_t n = static_cast<std::size_t>(file.size() / size);
    if (!latest.empty()) n = std::max<std::size_t>(n, latest.rbegin()->first);
    return n;
  }
  // Page number n (from 1) into `out`, which is left empty when the page is not there.
  void page(uint32_t n, std::string& out) const {
    out.clear();
    if (n == 0) return;
    auto it = latest.find(n);
    if (it != latest.end()) {
      wal.read(it->second, size, out);
      return;
    }
    file.read(static_cast<uint64_t>(n - 1) * size, size, out);
  }
};

void load_wal(Pages& pg) {
  std::string head, frame;
  if (!pg.wal.read(0, 32, head)) return;
  auto* h = reinterpret_cast<const unsigned char*>(head.data());
  uint32_t magic = static_cast<uint32_t>(be(h, 4));
  if (magic != 0x377f0682 && magic != 0x377f0683) return;
  std::size_t psize = be(h + 8, 4);
  if (psize != pg.size) return;
  std::map<uint32_t, uint64_t> pending;
  for (uint64_t off = 32; off + 24 + psize <= pg.wal.size(); off += 24 + psize) {
    if (!pg.wal.read(off, 24, frame)) break;
    auto* f = reinterpret_cast<const unsigned char*>(frame.data());
    if (std::memcmp(f + 8, h + 16, 8) != 0) break;  // salts differ: frames of an older log
    pending[static_cast<uint32_t>(be(f, 4))] = off + 24;
    if (be(f + 4, 4) != 0) {  // a commit frame: everything so far is committed
      for (const auto& [n, at] : pending) pg.latest[n] = at;
      pending.clear();
    }
  }
}

std::set<uint32_t> free_pages(const Pages& pg) {
  std::set<uint32_t> freed;
  std::string first, t;
  pg.page(1, first);
  if (first.size() < 100) return freed;
  auto* h = reinterpret_cast<const unsigned char*>(first.data());
  uint32_t trunk = static_cast<uint32_t>(be(h + 32, 4));
  while (trunk != 0 && !freed.count(trunk) && freed.size() < pg.count()) {
    freed.insert(trunk);
    pg.page(trunk, t);
    if (t.size() < 8) break;
    auto* p = reinterpret_cast<const unsigned char*>(t.data());
    uint32_t n = static_cast<uint32_t>(be(p + 4, 4));
    for (uint32_t i = 0; i < n && 8 + 4 * i + 4 <= t.size(); ++i)
      freed.insert(static_cast<uint32_t>(be(p + 8 + 4 * i, 4)));
    trunk = static_cast<uint32_t>(be(p, 4));
  }
  return freed;
}

// Decodes one record into the layout's fields when its shape is a row of the data table: the
// rowid alias first (stored as NULL), one value per field column, then the key columns. The
// values become fields by the row codec's rule, as the layer would read them.
bool decode_row(const std::string& payload, const Layout& l, const RowCodec& codec, SalvagedRow& row) {
  const auto& fields = codec.fields();
  auto* p = reinterpret_cast<const unsigned char*>(payload.data());
  const unsigned char* end = p + payload.size();
  const unsigned char* q = p;
  uint64_t hsize = 0;
  if (!varint(q, end, hsize) || hsize > payload.size()) return false;
  std::vector<uint64_t> types;
  while (q < p + hsize) {
    uint64_t t;
    if (!varint(q, p + hsize, t)) return false;
    types.push_back(t);
  }
  if (types.size() < fields.size() + 1 || types.size() > fields.size() + 1 + l.keys.size()) return false;
  if (types[0] != 0) return false;
  const unsigned char* body = p + hsize;
  auto take = [&](uint64_t t, SqlValue& v) -> bool {
    static const int int_bytes[] = {0, 1, 2, 3, 4, 6, 8};
    v = SqlValue{};
    if (t == 0) return true;
    if (t >= 1 && t <= 6) {
      int n = int_bytes[t];
      if (body + n > end) return false;
      uint64_t u = be(body, n);
      if (n < 8 && (u >> (8 * n - 1))) u |= ~uint64_t{0} << (8 * n);  // sign
      v.type = SQLITE_INTEGER;
      v.integer = static_cast<int64_t>(u);
      body += n;
      return true;
    }
    if (t == 7) {
      if (body + 8 > end) return false;
      uint64_t u = be(body, 8);
      v.type = SQLITE_FLOAT;
      std::memcpy(&v.real, &u, 8);
      body += 8;
      return true;
    }
    if (t == 8 || t == 9) {
      v.type = SQLITE_INTEGER;
      v.integer = static_cast<int64_t>(t - 8);
      return true;
    }
    if (t >= 12) {
      uint64_t n = (t - 12) / 2;
      if (body + n > end) return false;
      v.type = t & 1 ? SQLITE_TEXT : SQLITE_BLOB;
      v.bytes = std::string_view(reinterpret_cast<const char*>(body), n);
      body += n;
      return true;
    }
    return false;
  };
  SqlValue v;
  if (!take(types[0], v)) return false;
  row.rec.assign(l.length, ' ');
  auto* rec = reinterpret_cast<unsigned char*>(row.rec.data());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!take(types[i + 1], v)) return false;
    store_field(*fields[i], v, rec);
  }
  return true;
}

// Every row found on the table leaf pages (and their overflow pages), in page order, handed to
// `take`; a page is read when it is looked at, so memory stays a few pages whatever the file's size.
void read_pages(const std::string& path, const Layout& l, const RowTaker& take) {
  Pages pg(path);
  std::string head;
  if (pg.file.read(0, 100, head) && std::memcmp(head.data(), "SQLite format 3", 16) == 0) {
    auto* h = reinterpret_cast<const unsigned char*>(head.data());
    std::size_t s = be(h + 16, 2);
    if (s == 1) s = 65536;
    if (s >= 512 && s <= 65536 && (s & (s - 1)) == 0) pg.size = s;
    pg.usable = pg.size - h[20];
  }
  load_wal(pg);
  std::set<uint32_t> freed = free_pages(pg);
  const std::size_t U = pg.usable;
  std::string page, ov, payload;
  SalvagedRow row;
  const RowCodec codec(l);
  for (uint32_t n = 1; n <= pg.count(); ++n) {
    if (freed.count(n)) continue;
    pg.page(n, page);
    if (page.size() < 8) continue;
    auto* d = reinterpret_cast<const unsigned char*>(page.data());
    std::size_t h = n == 1 ? 100 : 0;
    if (d[h] != 0x0D) continue;  // table leaf pages only
    std::size_t cells = be(d + h + 3, 2);
    for (std::size_t c = 0; c < cells && h + 8 + 2 * c + 2 <= page.size(); ++c) {
      std::size_t off = be(d + h + 8 + 2 * c, 2);
      if (off >= page.size()) continue;
      const unsigned char* p = d + off;
      const unsigned char* end = d + page.size();
      uint64_t psize = 0, rowid = 0;
      if (!varint(p, end, psize) || !varint(p, end, rowid)) continue;
      std::size_t X = U - 35, local = psize;
      if (psize > X) {
        std::size_t M = ((U - 12) * 32 / 255) - 23;
        std::size_t K = M + ((psize - M) % (U - 4));
        local = K <= X ? K : M;
      }
      if (p + local > end) continue;
      payload.assign(reinterpret_cast<const char*>(p), local);
      if (local < psize) {  // the rest lies on overflow pages
        if (p + local + 4 > end) continue;
        uint32_t next = static_cast<uint32_t>(be(p + local, 4));
        std::set<uint32_t> seen;
        while (next && payload.size() < psize && !seen.count(next)) {
          seen.insert(next);
          pg.page(next, ov);
          if (ov.size() < 4) break;
          auto* o = reinterpret_cast<const unsigned char*>(ov.data());
          payload.append(std::string_view(ov).substr(4, std::min(U - 4, psize - payload.size())));
          next = static_cast<uint32_t>(be(o, 4));
        }
        if (payload.size() < psize) continue;
      }
      row.rowid = static_cast<int64_t>(rowid);
      if (rowid > 0 && decode_row(payload, l, codec, row) && !take(row)) return;
    }
  }
}

// ---- Writing the fresh file ------------------------------------------------------------------

// The table of the fresh file, filled row by row in one transaction as the rows are read. A
// record number that is there already keeps the row it got first (read through SQLite before
// any read from the pages).
class RowSink {
 public:
  Status open(const std::string& path, const Layout& l) {
    layout_ = &l;
    codec_.emplace(l);
    if (sqlite3_open_v2(path.c_str(), db_.out(), SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return Status::Error(ACCESS_DENIED);
    std::string vals = "?";
    for (std::size_t i = 0; i < codec_->fields().size(); ++i) vals += ",?";
    status_ = exec(db_, "BEGIN IMMEDIATE");
    if (status_.ok())
      status_ = insert_.prepare(db_, "INSERT OR IGNORE INTO " + quote(l.name) + "(RECNO," + codec_->column_list() +
                                         ") VALUES(" + vals + ")");
    return status_;
  }
  // Adds the row unless its record number is there already; false when the write failed.
  bool put(const SalvagedRow& row, bool from_pages) {
    if (!status_.ok()) return false;
    Stmt::Use u(insert_);
    sqlite3_bind_int64(u, 1, row.rowid);
    codec_->bind(u, 2, reinterpret_cast<const unsigned char*>(row.rec.data()));
    int rc = sqlite3_step(u);
    if (rc != SQLITE_DONE) {
      status_ = sqlite_status(db_, rc);
      return false;
    }
    if (sqlite3_changes(db_) > 0) {
      ++added;
      if (from_pages) ++added_from_pages;
    }
    return true;
  }
  // Commits what was added (nothing when a write failed), builds the keys and closes the file.
  // The keys are built here rather than on the layer's own connection, whose large cache and
  // in-memory sorting would make the repair's memory grow with the file: on this connection
  // SQLite sorts through temporary files and caches a few megabytes.
  // The journal of the changes goes with the records it accounts for, as far as it can be read:
  // what the repair could not save then shows as records that differ from their journal.
  void keep_journal_of(const std::string& path) { journal_from_ = path; }
  Status finish() {
    if (!db_) return status_;
    if (status_.ok()) status_ = exec(db_, "COMMIT");
    if (status_.ok() && !journal_from_.empty()) copy_journal();
    if (status_.ok()) status_ = exec(db_, "PRAGMA temp_store=FILE");
    if (status_.ok()) status_ = exec(db_, "PRAGMA cache_size=-4096");
    if (status_.ok()) status_ = rebuild_keys(db_, *layout_, KeyCodec(*layout_));
    // The statement goes before its connection: a connection closed with a statement alive stays
    // open (and leaks) whatever sqlite3_close answers.
    insert_.reset_statement();
    if (db_.close() != SQLITE_OK && status_.ok()) status_ = Status::Error(FILE_SYSTEM_ERROR, "FILE SYSTEM ERROR: CLOSE");
    return status_;
  }
  ~RowSink() {
    if (db_) finish();
  }
  int added = 0, added_from_pages = 0;

 private:
  void copy_journal() {
    bool copied = false;
    Stmt attach;
    if (attach.prepare(db_, "ATTACH DATABASE ?1 AS damaged").ok()) {
      sqlite3_bind_text(attach.get(), 1, journal_from_.c_str(), -1, SQLITE_TRANSIENT);
      const bool attached = sqlite3_step(attach.get()) == SQLITE_DONE;
      attach.reset_statement();
      if (attached && exec(db_, "BEGIN IMMEDIATE").ok()) {
        copied = exec(db_, "INSERT INTO TILLMORA_JOURNAL SELECT * FROM damaged.TILLMORA_JOURNAL").ok();
        if (copied)  // when there is one
          exec(db_, "CREATE TABLE TILLMORA_JOURNAL_ANCHOR AS SELECT * FROM damaged.TILLMORA_JOURNAL_ANCHOR");
        exec(db_, copied ? "COMMIT" : "ROLLBACK");
      }
      if (attached) exec(db_, "DETACH DATABASE damaged");
    }
    // A journal that cannot be read is started anew with the records saved, at the next share.
    if (!copied) exec(db_, "DROP TABLE TILLMORA_JOURNAL");
  }
  std::string journal_from_;
  Connection db_;
  const Layout* layout_ = nullptr;
  std::optional<RowCodec> codec_;
  Stmt insert_;
  Status status_;
};

std::string stamp() {
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  char b[32];
  std::strftime(b, sizeof b, "%Y%m%d-%H%M%S", &lt);
  return b;
}

bool copy_if_exists(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (from.empty() || !fs::exists(from, ec)) return false;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

std::function<void()> g_step_hook;
void step() {
  if (g_step_hook) g_step_hook();
}

// The journals SQLite keeps beside a database: they belong to that very file and are read back
// into whatever file bears its name.
constexpr const char* kJournals[] = {"-journal", "-wal"};

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The working names of a repair of `path` by process `pid`: a copy to read from and a folder
// the fresh file is built in. A repair that was killed leaves them behind.
std::string work_copy_name(const std::string& path, pid_t pid) { return "." + path + "." + std::to_string(pid) + ".salvage"; }
std::string build_dir_name(const std::string& path, pid_t pid) { return "." + path + "." + std::to_string(pid) + ".repair"; }

// Removes what repairs of `path` that no longer run left behind.
void remove_leftovers(const std::string& path) {
  const std::string prefix = "." + path + ".";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(".", ec)) {
    const std::string n = e.path().filename().string();
    if (!n.starts_with(prefix)) continue;
    const std::string rest = n.substr(prefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == std::string::npos || rest.find_first_not_of("0123456789") != dot) continue;
    const std::string kind = rest.substr(dot);
    if (!kind.starts_with(".salvage") && kind != ".repair") continue;
    const pid_t pid = static_cast<pid_t>(std::stol(rest.substr(0, dot)));
    if (pid != getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) fs::remove_all(e.path(), ec);
  }
}

// A kept copy that is the file itself: a repair was killed after keeping the original and
// before putting the fresh file in its place. That copy's name is used again.
std::string earlier_copy(const std::string& path) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(".", ec)) {
    const std::string n = e.path().filename().string();
    if (!n.starts_with(path + ".damaged-")) continue;
    if (std::any_of(std::begin(kJournals), std::end(kJournals), [&](const char* j) { return n.ends_with(j); }))
      continue;
    if (same_file(n, path)) return n;
  }
  return "";
}

// Makes `dir` the current directory while it lives, and the one before it again afterwards.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    ok_ = back_ >= 0 && ::chdir(dir.c_str()) == 0;
  }
  ~InDirectory() {
    if (back_ < 0) return;
    if (ok_ && ::fchdir(back_) != 0) std::perror("fchdir");
    ::close(back_);
  }
  bool ok() const { return ok_; }

 private:
  int back_;
  bool ok_ = false;
};

// The fresh file, filled by `fill` and its keys built, as `dir`/NAME.DAT; the file is left closed.
Status build_fresh_file(KeyedFile& file, const std::string& dir, const std::function<Status(RowSink&)>& fill) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!fs::create_directory(dir, ec)) return errno_status(ec.value());
  InDirectory in(dir);
  if (!in.ok()) return errno_status(errno);
  int code = file.create();
  step();
  if (code != 0) return Status{code, ERROR()};
  RowSink sink;
  Status s = sink.open(file.file_name(), file.layout());
  if (s.ok()) s = fill(sink);
  const Status finished = sink.finish();
  if (s.ok()) s = finished;
  step();
  if (!s.ok()) return s;
  // The keys are built; should the file not open cleanly yet, the layer builds them again.
  code = file.share();
  if (code == KEY_FILE_MUST_BE_REBUILT) code = file.build();
  if (file.is_open()) file.close();
  step();
  return code == 0 ? Status::Ok() : Status{code, ERROR()};
}

}  // namespace

namespace files::testing {
void set_salvage_step_hook(std::function<void()> hook) { g_step_hook = std::move(hook); }
}  // namespace files::testing

// At every moment NAME.DAT is either the damaged original or the complete fresh file: the fresh
// file is built aside and renamed over the original, which is kept through a second name (a hard
// link) made before. The original's journals go with the kept copy before the swap, since SQLite
// would read a journal left beside NAME.DAT back into the fresh file. A repair killed at any
// point leaves the original in place, and the next repair takes up the same kept copy.
SalvageReport salvage(KeyedFile& file) {
  SalvageReport rep;
  const Layout& l = file.layout();
  if (file.is_open()) file.close();
  if (auto shop = pg::chosen_shop()) {  // a file of a PostgreSQL shop: the server's transaction
    const RowCodec rows(l);
    const KeyCodec keys(l);
    rep.status = pg::File(l, keys, rows, std::move(*shop)).salvage(rep.records, rep.kept_as);
    return rep;
  }
  const std::string path = file.file_name();
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    rep.status = Status::Error(FILE_NOT_FOUND);
    return rep;
  }
  remove_leftovers(path);
  std::string kept = earlier_copy(path);
  if (kept.empty()) {
    kept = path + ".damaged-" + stamp();
    for (int i = 2; fs::exists(kept, ec); ++i) kept = path + ".damaged-" + stamp() + "-" + std::to_string(i);
  }
  // Where the original's journals are now: beside it, or beside the kept copy when an earlier
  // repair moved them there.
  auto journal_of_original = [&](const char* j) {
    if (fs::exists(path + j, ec)) return path + j;
    if (fs::exists(kept + j, ec) && same_file(kept, path)) return kept + j;
    return std::string();
  };

  // Read from a working copy: opening the original through SQLite could change it (a journal
  // played back), and the original is to be kept as it was found. The copy takes the journals
  // along, so that what a killed station left half written is rolled back in the copy.
  // The rows go into the fresh file as they are read (never all in memory): those SQLite gives,
  // then, when it could not read the file to its end, those found on its pages.
  const std::string work = (fs::current_path(ec) / work_copy_name(path, getpid())).string();
  auto remove_work = [&] {
    for (const char* ext : {"", "-journal", "-wal", "-shm"}) fs::remove(work + ext, ec);
  };
  remove_work();
  copy_if_exists(path, work);
  for (const char* j : kJournals) copy_if_exists(journal_of_original(j), work + j);
  int records = 0;
  const std::string dir = build_dir_name(path, getpid());
  rep.status = build_fresh_file(file, dir, [&](RowSink& sink) {
    sink.keep_journal_of(work);
    const bool complete = read_by_sql(work, l, [&](const SalvagedRow& r) { return sink.put(r, false); });
    if (!complete) read_pages(work, l, [&](const SalvagedRow& r) { return sink.put(r, true); });
    rep.from_pages = sink.added_from_pages > 0;
    records = sink.added;
    return Status::Ok();  // a failed write is the sink's to report
  });
  remove_work();
  step();
  const std::string fresh = dir + "/" + path;
  auto give_up = [&](Status s) {
    fs::remove_all(dir, ec);
    rep.status = std::move(s);
    return rep;
  };
  if (!rep.status.ok()) return give_up(rep.status);

  // Keep the original under its second name, with its journals, before the swap.
  if (!same_file(kept, path) && ::link(path.c_str(), kept.c_str()) != 0) return give_up(errno_status(errno));
  step();
  for (const char* j : kJournals)
    if (fs::exists(path + j, ec)) {
      fs::rename(path + j, kept + j, ec);
      if (ec) return give_up(errno_status(ec.value()));
      step();
    }
  fs::remove(path + "-shm", ec);
  fsync_dir(".");
  step();
  if (::rename(fresh.c_str(), path.c_str()) != 0) return give_up(errno_status(errno));
  fsync_dir(".");
  step();
  fs::remove_all(dir, ec);
  rep.kept_as = kept;
  rep.records = records;
  rep.status = Status::Ok();
  return rep;
}

}  // namespace tillmora
