// The backup program's operations on a shop's data directory: back up its books (the data files
// as one consistent snapshot, with the shop's settings and a manifest) into a dated folder or one
// archive file, list the backups of a place, verify a backup, and restore one while no station
// has the books open. Each operation tells its progress and returns what the operator is told.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "backup/manifest.h"
#include "backup/snapshot.h"
#include "files/stations.h"

namespace tillmora::backup {

// The files beside the data files that make up the shop's settings (the settings, the port
// settings, the help file), taken when present. The printer definitions are data files.
inline constexpr const char* kSettingsFiles[] = {"tillmora.conf", "PORTS.CFG", "POS.HLP"};
// The folder in the data directory that holds its backups when the operator names no other.
inline constexpr const char* kDefaultPlace = "BACKUP";
// A backup folder's name: this and the date and time, "TILLMORA-20261225-091240".
inline constexpr const char* kBackupPrefix = "TILLMORA-";

struct BackupResult {
  bool ok = false;
  std::string why;
  std::string path;  // the backup made: its folder or archive file
  Manifest manifest;
  double locked_seconds = 0;
};

// Backs up the books of `data_dir` into `place`: a folder (made when missing) that gets a dated
// backup folder, or an archive file to make (ending .tar.zst or .tar.gz).
BackupResult back_up(const std::string& data_dir, const std::string& place, const Progress& progress = {});

struct BackupEntry {
  std::string path, name;
  Manifest manifest;    // shop and taken are "" when the manifest cannot be read
  int64_t size = 0;     // the files' bytes (of the archive file itself for an archive)
  std::string problem;  // why the manifest cannot be read, "" when it can
};
// The backups in the folder `place`, newest first.
std::vector<BackupEntry> list_backups(const std::string& place);

struct VerifyResult {
  Manifest manifest;
  std::vector<std::string> findings;  // each problem found, with its file; none when whole
  bool whole() const { return findings.empty(); }
};
// Checks a backup folder or archive: every file there with its size and checksum, each data
// file's integrity and the layer's own open checks, and the books check. Uses the program's data
// file objects, which must be closed, and leaves them closed.
VerifyResult verify_backup(const std::string& backup, const Progress& progress = {});
// The same for a backup folder, or an archive already unpacked into one.
VerifyResult verify_folder(const std::string& dir, const Progress& progress = {});
// The manifest of a backup folder (or an archive unpacked into one), the files not looked at.
bool read_manifest(const std::string& dir, Manifest& m, std::string& why);

struct RestoreResult {
  bool ok = false;
  std::string why;                              // why it was refused or failed
  std::vector<files::StationEntry> stations;    // the stations that keep it from going ahead
  std::vector<std::string> findings;            // what verify found wrong with the backup
  std::string replaced;                         // the folder that keeps the replaced files
};
// Replaces the books of `data_dir` (a shop's data directory, or an empty one) by the backup.
RestoreResult restore_backup(const std::string& backup, const std::string& data_dir, const Progress& progress = {});

// For the operations that hold the station registry of `data_dir` alone themselves
// (files::ExclusiveRegistry) and so must not register or lock it again: back_up, and the restore
// of a backup folder (or an archive already unpacked into one).
BackupResult back_up_held(const std::string& data_dir, const std::string& place, const Progress& progress = {});
RestoreResult restore_folder_held(const std::string& folder, const std::string& data_dir, const Progress& progress = {});

// Why the registry of a data directory could not be held alone (files::ExclusiveRegistry), when
// `what` ("The books") was to be `done` ("restored"): the stations open, or the system's reason.
std::string registry_refusal(const files::ExclusiveRegistry& registry, const std::string& what, const std::string& done);

// Opens each data file of the books in `dir` (those the manifest lists) as a station would, then
// runs the books check there; each problem is added to `findings`. The data file objects must be
// closed, and are left closed; the current directory is put back afterwards.
void check_books_in(const std::string& dir, const Manifest& m, std::vector<std::string>& findings);

// An archive backup unpacked into a temporary folder for as long as this lives; a folder backup
// as it is. ok() false (why()) when it cannot be read.
class OpenedBackup {
 public:
  explicit OpenedBackup(const std::string& backup);
  ~OpenedBackup();
  OpenedBackup(const OpenedBackup&) = delete;
  OpenedBackup& operator=(const OpenedBackup&) = delete;
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, temp_, why_;
  bool ok_ = false;
};

}  // namespace tillmora::backup
