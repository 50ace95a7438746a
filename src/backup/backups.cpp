/*
 * Makes a backup by gathering it in a hidden work folder and publishing it only when whole; also
 * lists the backups of a place and opens one for reading. Files flow from the snapshot into the
 * work folder while checksum threads follow each growing copy. Their sums go into the manifest,
 * and the manifest is written after the files it describes. A folder backup is then synced and
 * renamed into place, an archive is packed from the work folder. Each step runs only while the
 * earlier ones succeeded, so the first failure's reason is the one returned.
 */
#include "backup/backups.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "backup/archive.h"
#include "backup/file_copy.h"
#include "backup/journal_backups.h"
#include "files/sql.h"

#ifndef TILLMORA_VERSION
// A build that defines no version still compiles; its manifests then name the program "Tillmora
// unknown".
#define TILLMORA_VERSION "unknown"
#endif

namespace tillmora::backup {
namespace fs = std::filesystem;
namespace {

// The company name of the company record in the copied PRMMST.DAT, "" when it has none.
std::string shop_name(const std::string& dir) {
  Connection db;
  std::string name;
  // With immutable=1 SQLite takes no locks and makes no side files, so reading the name leaves the
  // work folder as the snapshot made it. That holds only because nothing writes to the copy any
  // more.
  const std::string uri = "file:" + dir + "/PRMMST.DAT?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), db.out(), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // Any failure here, or a NULL name, leaves the shop name empty and does not fail the backup.
    if (sqlite3_prepare_v2(db, "SELECT NAME FROM PRMMST ORDER BY rowid LIMIT 1", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // Finalizing accepts the null statement of a failed prepare, and has to come before the
    // connection is closed.
    sqlite3_finalize(st);
  }
  db.close();
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

bool write_text(const std::string& path, const std::string& text, std::string& why) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test below, because buffered text may reach the file only now and a full
  // disk would show up only here.
  out.close();
  if (!out) why = path + ": cannot be written";
  return static_cast<bool>(out);
}

// A missing file and an empty one both give ""; list_backups reports either as having no manifest.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A name in `place` that is not taken yet: the dated name, then with -2, -3 ...
std::string free_name(const std::string& place, const std::string& base) {
  std::error_code ec;
  std::string name = base;
  for (int n = 2; fs::exists(place + "/" + name, ec); ++n) name = base + "-" + std::to_string(n);
  return name;
}

// The checksum of each copy, computed by a thread of its own that follows the copy as it is made
// and then syncs it: copying, summing and writing to the disk overlap, and the copies are
// durable once every checksum is known.
class Checksums {
 public:
  // The first call for a path starts its thread, so the file must already exist by then. `copied`
  // is stored before `done`; follow() relies on that order.
  void advance(const std::string& path, int64_t copied, bool done) {
    std::unique_ptr<Follower>& f = followers_[path];
    if (!f) {
      f = std::make_unique<Follower>();
      f->path = path;
      // The thread keeps a plain pointer to its Follower. It stays valid because the map holds the
      // Follower through a unique_ptr, and because the future, declared last in it, is destroyed
      // first and waits for the thread to end.
      f->result = std::async(std::launch::async, follow, f.get());
    }
    f->copied = copied;
    if (done) f->done = true;
  }
  // The checksum of a copy (synced to the disk), "" with the reason when it failed.
  std::string get(const std::string& path, std::string& why) {
    auto it = followers_.find(path);
    // The settings files are copied without an advance callback, so no thread followed them and
    // they are summed here from start to end.
    if (it == followers_.end()) return sha256_of(path, why);
    // Waits for the thread to finish. A future hands out its result once, so ask only once for
    // each followed path.
    auto [sum, reason] = it->second->result.get();
    why = reason;
    return sum;
  }

 private:
  struct Follower {
    std::string path;
    std::atomic<int64_t> copied{0};
    std::atomic<bool> done{false};  // set after the last `copied`
    std::future<std::pair<std::string, std::string>> result;
  };
  static std::pair<std::string, std::string> follow(Follower* f) {
    const int fd = ::open(f->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {"", f->path + ": " + std::strerror(errno)};
    Sha256 sum;
    std::vector<char> buf(1 << 20);
    std::string why;
    for (int64_t at = 0; why.empty();) {
      // `done` must be read before `copied`. The other way round, the thread could read 8 MB
      // copied, the copier could then store 12 MB and done, and the loop would stop with 4 MB left
      // out of the sum.
      const bool done = f->done;
      const int64_t ready = f->copied;
      if (at >= ready) {
        if (done) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      const ssize_t n = ::pread(fd, buf.data(), std::min<int64_t>(static_cast<int64_t>(buf.size()), ready - at), at);
      // A read of 0 bytes is a failure too: the file is shorter than the copier announced.
      if (n <= 0 || !sum.update(buf.data(), static_cast<std::size_t>(n))) {
        why = f->path + ": the checksum could not be computed";
        break;
      }
      at += n;
    }
    // fsync works on the file, not on what this descriptor wrote, so a read-only descriptor is
    // enough to make the copier's data durable.
    if (why.empty() && ::fsync(fd) != 0) why = f->path + ": " + std::strerror(errno);
    ::close(fd);
    return {why.empty() ? sum.hex() : "", why};
  }
  // The map has no lock: the threads touch only their own Follower, and advance and get must not
  // run at the same time.
  std::map<std::string, std::unique_ptr<Follower>> followers_;
};

// The manifest of the files copied into `work`, with their checksums.
bool describe(const std::string& work, const std::vector<std::string>& names, long now, Checksums& sums, Manifest& m,
              std::string& why) {
  // `names` must not hold the manifest itself yet, as a manifest cannot contain its own checksum.
  m.shop = shop_name(work);
  m.taken = time_text(now);
  m.program = std::string("Tillmora ") + TILLMORA_VERSION;
  for (const std::string& n : names) {
    ManifestFile f{.name = n};
    std::error_code ec;
    f.size = static_cast<int64_t>(fs::file_size(work + "/" + n, ec));
    f.sha256 = sums.get(work + "/" + n, why);
    if (f.sha256.empty()) return false;
    m.files.push_back(f);
  }
  return true;
}

// The files the checksum threads have not synced (the settings and the manifest), then the folder.
bool make_durable(const std::string& work, const std::vector<std::string>& names, std::string& why) {
  for (const std::string& n : names)
    if (!n.ends_with(".DAT") && !sync_path(work + "/" + n, why)) return false;
  return sync_path(work, why);
}

}  // namespace

BackupResult back_up(const std::string& data_dir, const std::string& place, const Progress& progress) {
  // Never while a restore replaces the books; and a restore waits for the backup likewise.
  files::StationRegistration registration(data_dir, "ZEZUZUZI backup");
  if (!registration.ok()) {
    BackupResult r;
    r.why = registration.why();
    return r;
  }
  // The registration is still in scope here and is destroyed only after the backup has returned.
  return back_up_held(data_dir, place, progress);
}

// Failures after the work folder is made fall through to the common clean-up at the end instead of
// returning early. The result's path may be set even when the backup failed, so check `ok` first.
BackupResult back_up_held(const std::string& data_dir, const std::string& place_given, const Progress& progress) {
  BackupResult r;
  std::error_code ec;
  // Made absolute so that a bare archive name such as shop.tar.zst has a parent folder; with an
  // empty parent the work folder's path would begin at the root.
  const std::string place = fs::absolute(place_given, ec).lexically_normal().string();
  const bool archive = is_archive_name(place);
  const long now = static_cast<long>(std::time(nullptr));
  const std::string stamp = kBackupPrefix + time_stamp(now);
  std::string parent = archive ? fs::path(place).parent_path().string() : place;
  if (archive && fs::exists(place, ec)) {
    r.why = place + " already exists";
    return r;
  }
  fs::create_directories(parent, ec);
  // This test decides, not the error of create_directories.
  if (!fs::is_directory(parent, ec)) {
    r.why = parent + " cannot be made a folder for backups";
    return r;
  }
  // It lies beside the final backup so that the rename stays within one file system. The leading
  // dot keeps list_backups from taking it for a backup, and the process id keeps apart two backups
  // started in the same second.
  const std::string work = parent + "/." + stamp + "-" + std::to_string(getpid()) + ".partial";
  fs::create_directory(work, ec);
  if (ec) {
    r.why = work + ": " + ec.message();
    return r;
  }
  Checksums sums;
  SnapshotResult snap =
      take_snapshot(data_dir, work, progress, [&](const std::string& path, int64_t n, bool done) { sums.advance(path, n, done); });
  r.locked_seconds = snap.locked_seconds;
  bool ok = snap.ok;
  r.why = snap.why;
  std::vector<std::string> names;
  for (const CopiedFile& f : snap.files) names.push_back(f.name);
  // A snapshot without files counts as a failure, so a mistyped data directory does not yield an
  // empty backup.
  if (ok && names.empty()) {
    ok = false;
    r.why = data_dir + " holds no data files";
  }
  for (const char* settings : kSettingsFiles) {
    int64_t size = 0;
    if (!ok || !fs::exists(data_dir + "/" + settings, ec)) continue;
    ok = copy_file(data_dir + "/" + settings, work + "/" + settings, size, r.why);
    if (ok) names.push_back(settings);
  }
  if (ok && progress) progress(static_cast<int>(names.size()), static_cast<int>(names.size()), kManifestName);
  if (ok) ok = describe(work, names, now, sums, r.manifest, r.why);
  // The heads are read from the copies, not from the live files, so they match the data in this
  // backup.
  if (ok) ok = journal_heads(work, names, r.manifest.journals, r.why);
  if (ok) ok = write_text(work + "/" + kManifestName, manifest_text(r.manifest), r.why);
  // First in the list, so that pack puts the manifest at the front of the archive, where
  // read_member meets it before the data files.
  names.insert(names.begin(), kManifestName);
  if (ok && archive) {
    r.path = place;
    ok = pack(work, names, place, r.why);
  } else if (ok) {
    r.path = parent + "/" + free_name(parent, stamp);
    ok = make_durable(work, names, r.why);
    if (ok) {
      // The finished folder appears under its dated name in one step, after its contents were
      // synced.
      fs::rename(work, r.path, ec);
      if (ec) r.why = r.path + ": " + ec.message();
      ok = !ec;
    }
  }
  // Syncing the parent makes the new name itself durable.
  if (ok) ok = sync_path(parent, r.why);
  // After a successful rename nothing is left under this name; for an archive or a failure this
  // removes the copies.
  fs::remove_all(work, ec);
  r.ok = ok;
  return r;
}

// A place that cannot be read gives an empty list, not an error. A damaged backup stays in the
// list with its problem filled in.
std::vector<BackupEntry> list_backups(const std::string& place) {
  std::vector<BackupEntry> out;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(place, ec)) {
    const std::string name = e.path().filename().string();
    BackupEntry b{.path = e.path().string(), .name = name};
    std::string text, why;
    if (e.is_directory(ec) && name.rfind(kBackupPrefix, 0) == 0) {
      text = read_text(b.path + "/" + kManifestName);
      if (text.empty()) why = "NO MANIFEST";
    } else if (e.is_regular_file(ec) && is_archive_name(name)) {
      if (!read_member(b.path, kManifestName, text, why)) why = "NO MANIFEST";
      b.size = static_cast<int64_t>(e.file_size(ec));
    } else {
      continue;
    }
    // A parse that fails halfway may have filled some fields, so the manifest is emptied again.
    if (why.empty() && !parse_manifest(text, b.manifest, why)) b.manifest = {};
    b.problem = why;
    if (b.size == 0) b.size = b.manifest.bytes();
    out.push_back(b);
  }
  // The times are texts of the form "2026-12-25 09:12:40", so comparing them as text orders them
  // by time. Backups with no readable manifest have "" and come last. On equal times the greater
  // name wins, so a name ending in -2 precedes the plain one.
  std::sort(out.begin(), out.end(), [](const BackupEntry& a, const BackupEntry& b) {
    return a.manifest.taken != b.manifest.taken ? a.manifest.taken > b.manifest.taken : a.name > b.name;
  });
  return out;
}

OpenedBackup::OpenedBackup(const std::string& backup) {
  std::error_code ec;
  if (fs::is_directory(backup, ec)) {
    dir_ = backup;
    ok_ = true;
    return;
  }
  if (!fs::is_regular_file(backup, ec) || !is_archive_name(backup)) {
    why_ = backup + " is not a backup (neither a backup folder nor a .tar.zst or .tar.gz file)";
    return;
  }
  // mkdtemp replaces the X's in place, hence a string of its own that can be written to.
  std::string tmpl = (fs::temp_directory_path(ec) / "tillmora-backup-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    why_ = "no temporary folder for unpacking " + backup;
    return;
  }
  // Set before unpacking, so that the destructor also removes what a failed unpack left behind.
  temp_ = dir_ = tmpl;
  std::string why;
  ok_ = unpack(backup, dir_, why);
  if (!ok_) why_ = fs::path(backup).filename().string() + " IS DAMAGED OR INCOMPLETE: " + why;
}

// `temp_` is empty for a folder backup, so the operator's own folder is not deleted. For an
// archive, dir() is good only while this object lives.
OpenedBackup::~OpenedBackup() {
  std::error_code ec;
  if (!temp_.empty()) fs::remove_all(temp_, ec);
}

}  // namespace tillmora::backup
