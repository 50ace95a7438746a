/*
 * Checks a typed file name before a report is written to it, and tells which paths belong to the
 * program itself. FILEVALID trims the name, converts it from code page 437 to the system's
 * character set, resolves it against the data directory and then refuses devices, the program's
 * own files and places that cannot be written. OwnFiles collects the protected paths both as
 * case-folded names and as device and inode pairs, so that another spelling or a hard link is
 * recognised too. The checks leave existing files' contents alone and create no named file.
 */
#include "reports/file_names.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/text.h"
#include "reports/destinations.h"

namespace tillmora {
namespace fs = std::filesystem;

namespace {

// Must stay in upper case, because they are compared with names already folded to upper case.
constexpr const char* kDevices[] = {"LPT1", "LPT2", "LPT3", "LPT4", "PRN",  "CON",
                                    "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4"};
// The suffixes SQLite gives the write-ahead log, shared memory and rollback journal of a database
// named stem.DAT.
constexpr const char* kCompanions[] = {".DAT-wal", ".DAT-shm", ".DAT-journal"};

// Resolves symbolic links in the part of the path that exists and tidies the rest, so a file not
// yet made still gets a comparable path. On an error only the text of the path is tidied.
fs::path normal(const fs::path& p) {
  std::error_code ec;
  fs::path n = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : n;
}

std::string folded(const fs::path& p) { return cp437_upper(p.string()); }

// Compares text only, so both paths must have been through normal first. From /data, /data/out/a
// gives out/a and passes, while /etc gives ../etc and fails. The directory itself gives "." and
// counts as under.
bool under(const fs::path& p, const fs::path& dir) {
  auto rel = p.lexically_relative(dir);
  return !rel.empty() && *rel.begin() != "..";
}

FileNameCheck refuse(FileNameCheck r, FileNameCheck::Error e, std::string text) {
  r.error = e;
  r.text = std::move(text);
  return r;
}

// File names are bytes in the locale's character set (LC_CTYPE). The C locale has none beyond
// ASCII: there, as on most systems, names are UTF-8.
std::string name_charset() {
  // The answer depends on the locale the program has set; without a setlocale call it is the C
  // locale's. ANSI_X3.4-1968 is the name glibc gives to ASCII.
  const char* cs = nl_langinfo(CODESET);
  std::string c = cs ? cs : "";
  return c.empty() || c == "ANSI_X3.4-1968" || c == "UTF-8" ? "UTF-8" : c;
}

// Converts between UTF-8 and the locale's character set; false when a character has no form there.
bool convert(const std::string& from, const std::string& to, std::string_view in, std::string& out) {
  if (from == to) {
    out.assign(in);
    return true;
  }
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string src(in);
  // Four output bytes for each input byte plus a little for shift sequences. If that were too
  // small, iconv would fail and the result would be false.
  out.assign(src.size() * 4 + 16, '\0');
  char* ip = src.data();
  std::size_t il = src.size();
  char* op = out.data();
  std::size_t ol = out.size();
  // The second call, without input, writes out any closing shift sequence a stateful character set
  // needs. What is left in ol is cut off afterwards; on failure out may hold a partial text.
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  out.resize(out.size() - ol);
  return ok;
}

constexpr std::string_view kUnitPrefix = ".TILLMORA-UNIT";  // the unit's database and journals

// The refused paths: the data files with their companions, the other files, the report file.
std::vector<fs::path> own_files(const FileNameRules& rules, const fs::path& data) {
  std::vector<fs::path> out;
  for (const auto& f : rules.data_files) {
    std::string name(trim(f));
    if (name.empty()) continue;
    out.push_back(data / name);
    std::string stem = name;
    // CUST.DAT gives the stem CUST, and from it CUST.LCK and CUST.DAT-wal. Only the last extension
    // is cut off.
    if (auto dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    out.push_back(data / (stem + ".LCK"));
    for (const char* c : kCompanions) out.push_back(data / (stem + c));
  }
  for (const auto& f : rules.other_files) out.push_back(f.is_absolute() ? f : data / f);
  if (!rules.report_file.empty()) out.push_back(rules.report_file);
  return out;
}

// Looks at the last part of the path alone, up to its first dot, so lpt1.txt is refused in
// whatever directory it is.
bool device_name(const fs::path& p, const FileNameRules& rules) {
  std::string file = cp437_upper(p.filename().string());
  std::string stem = file.substr(0, file.find('.'));
  for (const char* d : kDevices)
    if (stem == d) return true;
  for (const auto& port : rules.port_names) {
    std::string n = cp437_upper(trim(port));
    // The empty check matters: a blank port name would otherwise equal the empty stem of a name
    // such as .profile.
    if (!n.empty() && (file == n || stem == n)) return true;
  }
  return false;
}

// True when a file can be made in dir: the permission bits say so and the file system agrees
// (an unnamed temporary file, gone as soon as it is closed, tells a read-only mount too).
bool writable_directory(const fs::path& dir, int& err) {
  // Making a file in a directory takes both write and search permission on it.
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    err = errno;
    return false;
  }
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  err = errno;
  // File systems without unnamed files answer so; the permission check above stands for them.
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

}  // namespace

bool file_system_name(std::string_view cp437, std::string& out) {
  return convert("UTF-8", name_charset(), cp437_to_utf8(cp437), out);
}

std::string shown_name(std::string_view name) {
  std::string utf8;
  if (!convert(name_charset(), "UTF-8", name, utf8)) utf8.assign(name);
  return utf8_to_cp437(utf8);
}

// Takes a snapshot: identities are recorded for files that exist now, while names are kept for
// absent ones as well.
OwnFiles::OwnFiles(const FileNameRules& rules) {
  std::error_code ec;
  data_ = normal(fs::absolute(rules.data_dir, ec));
  struct stat st;
  const auto id_of = [&](const fs::path& p, Id& id) {
    if (stat(p.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
  };
  data_known_ = id_of(data_, data_id_);
  for (const fs::path& own : own_files(rules, data_)) {
    const fs::path n = normal(own);
    names_.push_back(folded(n));
    // Only files directly in the data directory get a bare name here; holds compares these once it
    // knows that a path's parent is that directory.
    if (n.parent_path() == data_) data_dir_names_.push_back(folded(n.filename()));
    if (Id id; id_of(n, id)) ids_.push_back(id);
  }
  for (const char* d : {kSpoolDirectory, kStationsDirectory}) {
    dir_paths_.push_back(data_ / d);
    data_dir_names_.push_back(folded(fs::path(d)));
    if (Id id; id_of(data_ / d, id)) dirs_.push_back(id);
  }
  for (const auto& e : fs::directory_iterator(data_, ec))
    if (folded(e.path().filename()).starts_with(kUnitPrefix))
      if (Id id; id_of(e.path(), id)) ids_.push_back(id);
}

bool OwnFiles::is_own(Id id) const {
  for (const Id& own : ids_)
    if (own == id) return true;
  return false;
}

// SPOOL and .stations and everything below them, by name and by identity of every directory
// on the way up.
bool OwnFiles::inside_own_directory(const fs::path& p) const {
  // Climbs one parent at a time until the root, which is its own parent, ends the loop.
  for (fs::path a = p;; a = a.parent_path()) {
    for (const fs::path& d : dir_paths_)
      if (folded(a) == folded(d)) return true;
    struct stat st;
    if (!dirs_.empty() && stat(a.c_str(), &st) == 0)
      for (const Id& d : dirs_)
        if (d == Id{st.st_dev, st.st_ino}) return true;
    if (a == a.parent_path() || a.empty()) return false;
  }
}

// Goes from the resolved name to the directories above it, then to the identity of an existing
// file, and last to the bare name within the data directory.
bool OwnFiles::holds(const fs::path& path) const {
  std::error_code ec;
  const fs::path p = normal(fs::absolute(path, ec));
  const std::string fp = folded(p);
  for (const std::string& n : names_)
    if (n == fp) return true;
  if (inside_own_directory(p)) return true;
  struct stat st;
  if (stat(p.c_str(), &st) == 0 && is_own({st.st_dev, st.st_ino})) return true;
  // A name in the data directory reached another way (a bind mount, a second path): the file
  // may not exist yet, so its name is compared within the directory itself.
  if (!data_known_ || stat(p.parent_path().c_str(), &st) != 0 ||
      !(Id{st.st_dev, st.st_ino} == data_id_))
    return false;
  const std::string name = folded(p.filename());
  if (name.starts_with(kUnitPrefix)) return true;
  for (const std::string& n : data_dir_names_)
    if (n == name) return true;
  return false;
}

// Asks about the file actually opened, whatever name led to it. A descriptor that cannot be
// examined answers false.
bool OwnFiles::holds_open(int fd) const {
  struct stat st;
  return fstat(fd, &st) == 0 && is_own({st.st_dev, st.st_ino});
}

int FileNameCheck::code() const {
  switch (error) {
    case Error::None:
      return 0;
    case Error::Empty:
    case Error::BadName:
      return 123;
    case Error::NoDirectory:
      return 3;
    default:
      // Reserved names, special files, directories and unwritable places share this code; only the
      // text tells them apart.
      return 5;
  }
}

FileNameCheck FILEVALID(std::string_view typed, const FileNameRules& rules) {
  using E = FileNameCheck::Error;
  FileNameCheck r;
  std::string_view t = trim(typed);
  r.name = std::string(t);
  if (t.empty()) return refuse(r, E::Empty, "No file name given");
  // Read as unsigned because letters above 0x7F would be negative in a signed char and be taken
  // for control characters.
  for (unsigned char c : t)
    if (c < 0x20 || c == 0x7F) return refuse(r, E::BadName, "The name holds a control character");
  if (t.back() == '/') return refuse(r, E::BadName, "A file name cannot end with '/'");

  std::string local;
  if (!file_system_name(t, local))
    return refuse(r, E::BadName, "The name holds a character this system's file names lack");
  std::error_code ec;
  const fs::path data = normal(fs::absolute(rules.data_dir, ec));
  fs::path typed_path(local);
  const fs::path p = normal(typed_path.is_absolute() ? typed_path : data / typed_path);
  r.path = p;
  // From here on messages show the resolved name, relative when it lies in the data directory:
  // /data/out/a.txt becomes out/a.txt.
  r.name = shown_name(under(p, data) ? p.lexically_relative(data).string() : p.string());
  const std::string shown = r.name;

  for (const char* sys : {"/dev", "/proc", "/sys"})
    if (p == sys || under(p, sys))
      return refuse(r, E::SpecialFile, shown + " is a device or system file");
  if (device_name(p, rules)) return refuse(r, E::Reserved, shown + " is a device name");
  if (OwnFiles(rules).holds(p))
    return refuse(r, E::Reserved, shown + " is one of the program's own files");

  struct stat st;
  if (stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return refuse(r, E::IsDirectory, shown + " is a directory");
    if (!S_ISREG(st.st_mode))
      return refuse(r, E::SpecialFile, shown + " is a device or special file");
    // Without O_CREAT or O_TRUNC the trial open neither makes nor empties the file. O_NONBLOCK
    // keeps it from waiting should the path have become a pipe since the stat.
    int fd = ::open(p.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return refuse(r, E::NotWritable, "Cannot write to " + shown + ": " + std::strerror(errno));
    ::close(fd);
    return r;
  }
  const fs::path dir = p.parent_path();
  // The file could not be examined, normally because it is new, so its directory is checked
  // instead. Missing directories are refused, not made.
  if (stat(dir.c_str(), &st) != 0)
    return refuse(r, E::NoDirectory,
                  "The directory " + shown_name(dir.string()) + " does not exist");
  if (!S_ISDIR(st.st_mode))
    return refuse(r, E::NoDirectory, shown_name(dir.string()) + " is not a directory");
  int err = 0;
  if (!writable_directory(dir, err))
    return refuse(r, E::NotWritable,
                  "Cannot write in " + shown_name(dir.string()) + ": " + std::strerror(err));
  return r;
}

}  // namespace tillmora
