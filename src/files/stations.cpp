/*
 * Tells which processes have a directory open, by file locks rather than by stored state. A
 * station holds a shared lock on the registry's first byte and an exclusive lock on a small file
 * of its own that says who it is. A caller that needs the directory to itself asks for the
 * exclusive lock on that same byte and, when refused, reads the small files to name who is in the
 * way. The kernel drops a lock once its open file is closed, even by a crash, so a small file
 * without a lock is a leftover, and listing the stations deletes it.
 */
#include "files/stations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "files/dates.h"

namespace tillmora::files {
namespace {

constexpr const char* kRegistry = ".tillmora-stations";
constexpr const char* kFolder = ".tillmora-stations.d";

// An open-file-description lock of `type` on [start, start + len) (len 0: to the end), without
// waiting. True when taken.
bool ofd_lock(int fd, short type, off_t start, off_t len) {
  // Zeroed because the F_OFD commands require l_pid to be 0.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open file description holds a lock on the whole of the file open at `fd`.
bool locked_elsewhere(int fd) {
  // Start and length stay 0, which covers the whole file. Asking about a write lock finds readers
  // and writers alike, and the kernel sets l_type to F_UNLCK when nothing conflicts.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

int open_registry(const std::string& dir, std::string& why) {
  const std::string path = dir + "/" + kRegistry;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) why = path + ": " + std::strerror(errno);
  return fd;
}

// host, terminal, pid, since and program, one per tab-separated column.
bool parse_entry(const std::string& line, StationEntry& e) {
  std::vector<std::string> cols;
  std::stringstream in(line);
  for (std::string c; std::getline(in, c, '\t');) cols.push_back(c);
  if (cols.size() < 5) return false;
  e.host = cols[0];
  e.terminal = cols[1];
  e.pid = std::atol(cols[2].c_str());
  e.since = cols[3];
  // Only tabs split the line, so the last column still carries the newline: "prog\n" becomes
  // "prog".
  e.program = cols[4];
  while (!e.program.empty() && (e.program.back() == '\n' || e.program.back() == '\r')) e.program.pop_back();
  return true;
}

// Reads on from the length gathered so far: a file of 700 bytes comes as 512, then 188, then 0,
// which ends the loop.
std::string read_all(int fd) {
  std::string out;
  char b[512];
  for (ssize_t n; (n = ::pread(fd, b, sizeof b, static_cast<off_t>(out.size()))) > 0;)
    out.append(b, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::string StationEntry::describe() const {
  return program + " on " + terminal + " of " + host + " (process " + std::to_string(pid) + ", since " + since + ")";
}

StationRegistration::StationRegistration(const std::string& dir, const std::string& program) : dir_(dir) {
  registry_fd_ = open_registry(dir, why_);
  if (registry_fd_ < 0) return;
  if (!ofd_lock(registry_fd_, F_RDLCK, 0, 1)) {
    why_ = errno == EAGAIN || errno == EACCES ? kBeingRestored : std::string("station registry: ") + std::strerror(errno);
    return;
  }
  // The station's file is written and locked under a temporary name and then renamed into place,
  // so that a restore listing the stations never takes a new one's file for a dead station's.
  const std::string folder = dir + "/" + kFolder;
  ::mkdir(folder.c_str(), 0777);
  const std::string name = host_name() + "-" + std::to_string(getpid());
  own_file_ = folder + "/" + name;
  // The leading dot makes open_stations() pass over the file until it is renamed.
  const std::string tmp = folder + "/.new-" + name;
  own_fd_ = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (own_fd_ < 0 || !ofd_lock(own_fd_, F_WRLCK, 0, 0)) {
    why_ = own_file_ + ": " + std::strerror(errno);
    return;
  }
  const std::string line =
      host_name() + "\t" + terminal_name() + "\t" + std::to_string(getpid()) + "\t" + now_text() + "\t" + program + "\n";
  // The lock belongs to the open file and not to its name, so it is still held after the rename.
  if (::write(own_fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
      ::rename(tmp.c_str(), own_file_.c_str()) != 0) {
    why_ = own_file_ + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return;
  }
  ok_ = true;
}

StationRegistration::~StationRegistration() {
  // The name goes while the file is still locked, and the registry lock goes last.
  if (ok_) ::unlink(own_file_.c_str());
  if (own_fd_ >= 0) ::close(own_fd_);
  if (registry_fd_ >= 0) ::close(registry_fd_);
}

std::vector<StationEntry> open_stations(const std::string& dir) {
  std::vector<StationEntry> out;
  const std::string folder = dir + "/" + kFolder;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return out;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    if (locked_elsewhere(fd)) {
      StationEntry e;
      // A locked file with unreadable text still belongs to a live station, so it is listed under
      // its file name.
      if (!parse_entry(read_all(fd), e)) e = StationEntry{.host = name, .terminal = "?", .program = "a station"};
      out.push_back(e);
    } else {
      ::unlink(path.c_str());  // its station is gone
    }
    ::close(fd);
  }
  return out;
}

ExclusiveRegistry::ExclusiveRegistry(const std::string& dir) {
  const int fd = open_registry(dir, why_);
  if (fd < 0) return;
  if (ofd_lock(fd, F_WRLCK, 0, 1)) {
    fd_ = fd;
    return;
  }
  ::close(fd);
  // The list can be empty although the lock was refused: a station locks the registry before its
  // file appears and removes that file before letting the registry go.
  stations_ = open_stations(dir);
  why_ = stations_.empty() ? std::string("a station is starting or ending") : std::string();
}

ExclusiveRegistry::~ExclusiveRegistry() {
  if (fd_ >= 0) ::close(fd_);
}

bool register_this_station(const std::string& program, std::string& why) {
  static std::unique_ptr<StationRegistration> mine;
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  if (mine && mine->ok() && mine->dir() == here) return true;
  // The old directory is let go first, so a failure below leaves the process registered in
  // neither.
  mine.reset();
  mine = std::make_unique<StationRegistration>(here, program);
  why = mine->why();
  return mine->ok();
}

std::string host_name() {
  char b[256] = {};
  if (gethostname(b, sizeof b - 1) != 0 || !*b) return "localhost";
  return b;
}

std::string terminal_name() {
  // Any of the three standard streams will do, so redirected input still finds the terminal:
  // "/dev/pts/3" gives "pts/3".
  for (int fd : {0, 1, 2}) {
    const char* t = ttyname(fd);
    if (!t) continue;
    std::string name = t;
    if (name.starts_with("/dev/")) name.erase(0, 5);
    return name;
  }
  return "no terminal";
}

}  // namespace tillmora::files
