#include "files/install.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace tillmora {

std::string exe_dir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  return std::filesystem::path(buf).parent_path().string();
}

std::string shipped_file(std::string_view name) {
  namespace fs = std::filesystem;
  fs::path bin = exe_dir();
  // bin/../share/tillmora in an installed copy and in every build directory (the build copies
  // the shipped files there); beside the program for a copy made by hand.
  const fs::path candidates[] = {bin / ".." / "share" / "tillmora" / name, bin / name};
  std::error_code ec;
  for (const auto& c : candidates)
    if (fs::is_regular_file(c, ec)) return fs::weakly_canonical(c, ec).string();
  return "";
}

}  // namespace tillmora
