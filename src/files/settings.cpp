#include "files/settings.h"

#include <fstream>

#include "files/install.h"
#include "files/text.h"

namespace tillmora {

static bool lookup(const std::string& path, std::string_view name, std::string& out) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = trim(line);
    if (l.empty() || l[0] == '#') continue;
    auto eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim(l.substr(0, eq)) != name) continue;
    out = std::string(trim(l.substr(eq + 1)));
    return true;
  }
  return false;
}

std::string setting(std::string_view name) {
  std::string v;
  if (lookup("tillmora.conf", name, v)) return v;
  std::string shipped = shipped_file("tillmora.conf");
  if (!shipped.empty() && lookup(shipped, name, v)) return v;
  return "";
}

}  // namespace tillmora
