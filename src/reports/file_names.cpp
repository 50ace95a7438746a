#include "reports/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/text.h"
#include "reports/destinations.h"

namespace tillmora {
namespace fs = std::filesystem;

namespace {

constexpr const char* kDevices[] = {"LPT1", "LPT2", "LPT3", "LPT4", "PRN",  "CON",
                                    "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4"};
constexpr const char* kCompanions[] = {".DAT-wal", ".DAT-shm", ".DAT-journal"};

fs::path normal(const fs::path& p) {
  std::error_code ec;
  fs::path n = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal() : n;
}

std::string folded(const fs::path& p) { return cp437_upper(p.string()); }

bool under(const fs::path& p, const fs::path& dir) {
  auto rel = p.lexically_relative(dir);
  return !rel.empty() && *rel.begin() != "..";
}

FileNameCheck refuse(FileNameCheck r, FileNameCheck::Error e, std::string text) {
  r.error = e;
  r.text = std::move(text);
  return r;
}

// The refused paths: the data files with their companions, the other files, the report file.
std::vector<fs::path> own_files(const FileNameRules& rules, const fs::path& data) {
  std::vector<fs::path> out;
  for (const auto& f : rules.data_files) {
    std::string name(trim(f));
    if (name.empty()) continue;
    out.push_back(data / name);
    std::string stem = name;
    if (auto dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    out.push_back(data / (stem + ".LCK"));
    for (const char* c : kCompanions) out.push_back(data / (stem + c));
  }
  for (const auto& f : rules.other_files) out.push_back(f.is_absolute() ? f : data / f);
  if (!rules.report_file.empty()) out.push_back(rules.report_file);
  return out;
}

bool device_name(const fs::path& p, const FileNameRules& rules) {
  std::string file = cp437_upper(p.filename().string());
  std::string stem = file.substr(0, file.find('.'));
  for (const char* d : kDevices)
    if (stem == d) return true;
  for (const auto& port : rules.port_names) {
    std::string n = cp437_upper(trim(port));
    if (!n.empty() && (file == n || stem == n)) return true;
  }
  return false;
}

// True when a file can be made in dir: the permission bits say so and the file system agrees
// (an unnamed temporary file, gone as soon as it is closed, tells a read-only mount too).
bool writable_directory(const fs::path& dir, int& err) {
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
      return 5;
  }
}

FileNameCheck FILEVALID(std::string_view typed, const FileNameRules& rules) {
  using E = FileNameCheck::Error;
  FileNameCheck r;
  std::string_view t = trim(typed);
  r.name = std::string(t);
  if (t.empty()) return refuse(r, E::Empty, "No file name given");
  for (unsigned char c : t)
    if (c < 0x20 || c == 0x7F) return refuse(r, E::BadName, "The name holds a control character");
  if (t.back() == '/') return refuse(r, E::BadName, "A file name cannot end with '/'");

  std::error_code ec;
  const fs::path data = normal(fs::absolute(rules.data_dir, ec));
  fs::path typed_path(cp437_to_utf8(t));
  const fs::path p = normal(typed_path.is_absolute() ? typed_path : data / typed_path);
  r.path = p;
  r.name = under(p, data) ? utf8_to_cp437(p.lexically_relative(data).string())
                          : utf8_to_cp437(p.string());
  const std::string shown = r.name;

  for (const char* sys : {"/dev", "/proc", "/sys"})
    if (p == sys || under(p, sys))
      return refuse(r, E::SpecialFile, shown + " is a device or system file");
  if (device_name(p, rules)) return refuse(r, E::Reserved, shown + " is a device name");
  const std::string fp = folded(p);
  for (const auto& own : own_files(rules, data))
    if (folded(normal(own)) == fp)
      return refuse(r, E::Reserved, shown + " is one of the program's own files");
  if (under(folded(p), folded(data / kStationsDirectory)))
    return refuse(r, E::Reserved, shown + " is one of the program's own files");

  struct stat st;
  if (stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return refuse(r, E::IsDirectory, shown + " is a directory");
    if (!S_ISREG(st.st_mode))
      return refuse(r, E::SpecialFile, shown + " is a device or special file");
    int fd = ::open(p.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return refuse(r, E::NotWritable, "Cannot write to " + shown + ": " + std::strerror(errno));
    ::close(fd);
    return r;
  }
  const fs::path dir = p.parent_path();
  if (stat(dir.c_str(), &st) != 0)
    return refuse(r, E::NoDirectory,
                  "The directory " + utf8_to_cp437(dir.string()) + " does not exist");
  if (!S_ISDIR(st.st_mode))
    return refuse(r, E::NoDirectory, utf8_to_cp437(dir.string()) + " is not a directory");
  int err = 0;
  if (!writable_directory(dir, err))
    return refuse(r, E::NotWritable,
                  "Cannot write in " + utf8_to_cp437(dir.string()) + ": " + std::strerror(err));
  return r;
}

}  // namespace tillmora
