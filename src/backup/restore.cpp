/*
 * Puts the books of a backup in the place of those in a data directory, in steps that can be taken
 * back. restore_backup takes the registry of the directory, opens the backup and hands its folder
 * to restore_folder_held, which relies on its caller to hold the registry. There the backup is
 * verified and its files are copied beside the old ones; only then do renames move the old files
 * into a REPLACED- folder and the new ones to their names. A rename that fails undoes those before
 * it.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "backup/backups.h"
#include "backup/file_copy.h"
#include "files/records.h"

namespace tillmora::backup {
namespace fs = std::filesystem;
namespace {

constexpr const char* kRestoring = ".restoring-";
constexpr const char* kReplacedPrefix = "REPLACED-";

// A data directory, or a folder with nothing in it but a station registry.
bool may_restore_into(const std::string& dir) {
  std::error_code ec;
  // PRMMST.DAT marks a data directory. Without it a single entry that does not belong to a station
  // registry is enough to refuse, and so is a folder that cannot be listed, for `ec` is then set.
  if (fs::exists(dir + "/PRMMST.DAT", ec)) return true;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(".tillmora-stations", 0) != 0) return false;
  return !ec;
}

// What the new books replace: the data files with whatever SQLite and the units of work keep
// beside them (journals, super-journals), and the settings files that the backup brings.
std::vector<std::string> replaced_names(const std::string& dir, const Manifest& m) {
  std::vector<std::string> names;
  std::error_code ec;
  auto add = [&](const std::string& n) {
    if (fs::exists(dir + "/" + n, ec)) names.push_back(n);
  };
  for (KeyedFile* f : files::all())
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) add(f->file_name() + suffix);
  for (const ManifestFile& f : m.files)
    if (!f.name.ends_with(".DAT")) add(f.name);
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(".tillmora-unit", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

struct Move {
  std::string from, to;
};

// Each finished rename goes into `done`, so that after a failure move_back undoes just those that
// took place.
bool move_all(const std::vector<Move>& moves, std::vector<Move>& done, std::string& why) {
  for (const Move& m : moves) {
    if (::rename(m.from.c_str(), m.to.c_str()) != 0) {
      why = m.from + ": " + std::strerror(errno);
      return false;
    }
    done.push_back(m);
  }
  return true;
}

// The last move is undone first. In forward order the old CSTMST.DAT would land on the new one,
// and the next step would then carry it off to the temporary name.
void move_back(std::vector<Move>& done) {
  for (auto it = done.rbegin(); it != done.rend(); ++it) ::rename(it->to.c_str(), it->from.c_str());
  done.clear();
}

}  // namespace

std::string registry_refusal(const files::ExclusiveRegistry& registry, const std::string& what, const std::string& done) {
  const std::size_t open = registry.stations().size();
  // With no station listed the registry was refused for another reason, which why() gives.
  if (open == 0) return what + " cannot be " + done + " now: " + registry.why();
  return "The books are open on " + std::to_string(open) + (open == 1 ? " station" : " stations") + ": nothing was " + done;
}

RestoreResult restore_backup(const std::string& backup, const std::string& data_dir, const Progress& progress) {
  RestoreResult r;
  // Held until this function returns, and so through the whole of restore_folder_held.
  files::ExclusiveRegistry registry(data_dir);
  if (!registry.ok()) {
    r.stations = registry.stations();
    r.why = registry_refusal(registry, "The books", "restored");
    return r;
  }
  OpenedBackup opened(backup);
  if (!opened.ok()) {
    r.why = opened.why();
    return r;
  }
  return restore_folder_held(opened.dir(), data_dir, progress);
}

RestoreResult restore_folder_held(const std::string& folder, const std::string& data_dir, const Progress& progress) {
  RestoreResult r;
  if (!may_restore_into(data_dir)) {
    r.why = data_dir + " is neither a shop's data directory nor empty: nothing was restored";
    return r;
  }
  VerifyResult checked = verify_folder(folder, progress);
  if (!checked.whole()) {
    r.findings = checked.findings;
    r.why = "The backup is damaged or incomplete: nothing was restored";
    return r;
  }
  // The new files first, under names of their own, whole and on the disk; then the old ones
  // aside and the new ones into place, each a rename.
  std::vector<Move> placing;
  bool ok = true;
  int done = 0;
  for (const ManifestFile& f : checked.manifest.files) {
    if (progress) progress(done++, static_cast<int>(checked.manifest.files.size()), f.name);
    const std::string tmp = data_dir + "/" + kRestoring + f.name;
    int64_t size = 0;
    ok = copy_file(folder + "/" + f.name, tmp, size, r.why) && sync_path(tmp, r.why);
    // Noted even when the copy failed, so that the clean-up at the end also unlinks a file copied
    // in part.
    placing.push_back({tmp, data_dir + "/" + f.name});
    if (!ok) break;
  }
  std::error_code ec;
  std::vector<Move> moved;
  if (ok) {
    const std::string base = kReplacedPrefix + time_stamp(static_cast<long>(std::time(nullptr)));
    std::string name = base;
    // When the name is taken, -2, -3 and so on are tried, so that these books do not mix with
    // others put aside before.
    for (int n = 2; fs::exists(data_dir + "/" + name, ec); ++n) name = base + "-" + std::to_string(n);
    r.replaced = data_dir + "/" + name;
    std::vector<Move> aside;
    for (const std::string& n : replaced_names(data_dir, checked.manifest)) aside.push_back({data_dir + "/" + n, r.replaced + "/" + n});
    if (!aside.empty()) {
      fs::create_directory(r.replaced, ec);
      if (ec) {
        r.why = r.replaced + ": " + ec.message();
        ok = false;
      }
    }
    if (ok) ok = move_all(aside, moved, r.why);
    if (ok) ok = move_all(placing, moved, r.why);
    if (!ok) move_back(moved);
    if (aside.empty()) r.replaced.clear();
  }
  if (ok) ok = sync_path(data_dir, r.why) && (r.replaced.empty() || sync_path(r.replaced, r.why));
  if (!ok)
    for (const Move& m : placing) ::unlink(m.from.c_str());
  r.ok = ok;
  return r;
}

}  // namespace tillmora::backup
