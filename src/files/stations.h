// The station registry of a data directory: which programs have its books open now, so that a
// restore replaces the files only while nobody has them open, and nobody opens them meanwhile.
// Touches only the two registry entries of the data directory (.tillmora-stations and the folder
// .tillmora-stations.d); everything rests on open-file-description locks, which the kernel drops
// when a station dies, so a station that was killed never blocks a restore.
//
// A station keeps a shared lock on byte 0 of .tillmora-stations for its whole life and a write
// lock on its own one-line file .tillmora-stations.d/<host>-<pid> (host, terminal, process,
// start time, program). A restore takes the write lock on byte 0 without waiting: it fails while
// any station is open, and while the restore holds it no station can start.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace tillmora::files {

// One registered station, as its file tells it.
struct StationEntry {
  std::string host, terminal, program, since;  // since: "YYYY-MM-DD HH:MM:SS"
  long pid = 0;
  // "tillmora on pts/3 of shop-pc (process 4711, since 2026-12-25 09:12:40)".
  std::string describe() const;
};

class StationRegistration {
 public:
  // Registers this process as a station of the data directory `dir` under `program`. On failure
  // ok() is false and why() says so: "The books are being restored" while a restore holds the
  // registry, or the system's reason.
  StationRegistration(const std::string& dir, const std::string& program);
  ~StationRegistration();  // the station's file goes, the locks with the descriptors
  StationRegistration(const StationRegistration&) = delete;
  StationRegistration& operator=(const StationRegistration&) = delete;
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, own_file_, why_;
  int registry_fd_ = -1, own_fd_ = -1;
  bool ok_ = false;
};

// The message a station gets while a restore holds the registry.
inline constexpr const char* kBeingRestored = "The books are being restored";

// The stations of `dir` still open (their file's lock held), in name order; files of stations
// that are gone are removed on the way.
std::vector<StationEntry> open_stations(const std::string& dir);

// The registry of `dir` held alone, for a restore. ok() false when a station is open (stations()
// then names those whose files are known) or the registry cannot be used (why()).
class ExclusiveRegistry {
 public:
  explicit ExclusiveRegistry(const std::string& dir);
  ~ExclusiveRegistry();
  ExclusiveRegistry(const ExclusiveRegistry&) = delete;
  ExclusiveRegistry& operator=(const ExclusiveRegistry&) = delete;
  bool ok() const { return fd_ >= 0; }
  const std::string& why() const { return why_; }
  const std::vector<StationEntry>& stations() const { return stations_; }

 private:
  int fd_ = -1;
  std::string why_;
  std::vector<StationEntry> stations_;
};

// This machine's name, and the terminal of this process ("pts/3"; "no terminal").
std::string host_name();
std::string terminal_name();

// This process's registration as a station of the current directory (the store program's
// start-up): kept for the rest of the process, replaced when the current directory changed
// since. False, with the reason in `why`, when the station may not start.
bool register_this_station(const std::string& program, std::string& why);

}  // namespace tillmora::files
