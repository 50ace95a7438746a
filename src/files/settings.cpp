/*
 * Splits a settings file into lines and hands the kept ones to a callback; looking up one setting
 * runs that same reader again on every call, so no values are cached here.
 */
#include "files/settings.h"

#include <fstream>

#include "files/install.h"
#include "files/text.h"

namespace tillmora {

// The line without its comment: from a '#' that follows a blank.
static std::string_view without_comment(std::string_view t) {
  // Starts at 1 because the caller has already dropped lines beginning with '#'. "A=x#1 # y"
  // becomes "A=x#1": the first '#' follows no blank.
  for (std::size_t at = 1; at < t.size(); ++at)
    if (t[at] == '#' && (t[at - 1] == ' ' || t[at - 1] == '\t')) return trim(t.substr(0, at));
  return t;
}

bool read_settings_file(const std::filesystem::path& path, const std::function<void(const SettingsLine&)>& each) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string raw;
  for (int no = 1; std::getline(in, raw); ++no) {
    std::string_view t = trim(raw);
    if (!t.empty() && t.back() == '\r') t = trim(t.substr(0, t.size() - 1));
    if (t.empty() || t[0] == '#') continue;
    // The views point into raw, which the next getline overwrites, so a callback must copy what it
    // keeps.
    SettingsLine line{.number = no, .text = without_comment(t)};
    const auto eq = line.text.find('=');
    if (eq != std::string_view::npos && !trim(line.text.substr(0, eq)).empty()) {
      line.key = trim(line.text.substr(0, eq));
      line.value = trim(line.text.substr(eq + 1));
    }
    each(line);
  }
  return true;
}

std::string bad_settings_line(std::string_view file, int number, std::string_view what) {
  return std::string(file) + " line " + std::to_string(number) + ": " + std::string(what);
}

static bool lookup(const std::string& path, std::string_view name, std::string& out) {
  bool found = false;
  read_settings_file(path, [&](const SettingsLine& l) {
    // The first line with the name wins; later duplicates are passed over.
    if (found || l.key != name) return;
    out = std::string(l.value);
    found = true;
  });
  return found;
}

std::string setting(std::string_view name) {
  std::string v;
  // An empty value counts as found, so "NAME =" here hides the shipped value.
  if (lookup("tillmora.conf", name, v)) return v;
  std::string shipped = shipped_file("tillmora.conf");
  if (!shipped.empty() && lookup(shipped, name, v)) return v;
  return "";
}

}  // namespace tillmora
