// Settings files: the one reader of "name = value" lines (tillmora.conf, PORTS.CFG, the shipped
// printer definitions and port list) with its rule for blanks, comments and bad lines, and the
// installation's settings in tillmora.conf, read from the data directory (the current directory)
// first and then from the shipped copy.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tillmora {

// A line of a settings file that is not blank and not a comment. The rule for every settings
// file: blanks around a line and a CR at its end are not part of it; a line that is empty then,
// or starts with '#', is left out; a '#' after a blank starts a comment to the end of the line.
// `key` and `value` are the two sides of the first '=' without their blanks; a line without an
// '=', or with nothing before it, is a bad line (key empty) for a file of settings, which its
// reader reports with bad_settings_line.
struct SettingsLine {
  int number = 0;          // from 1, counting every line of the file
  std::string_view text;   // the whole line, comment and blanks taken off
  std::string_view key;    // "" on a bad line
  std::string_view value;  // may be empty
};

// Calls each(line) for the lines of the file at `path` that the rule keeps, in order. False when
// the file cannot be opened (each is not called).
bool read_settings_file(const std::filesystem::path& path, const std::function<void(const SettingsLine&)>& each);

// The message for a bad line: "FILE line N: WHAT" (what is expected there, or what is wrong).
std::string bad_settings_line(std::string_view file, int number, std::string_view what);

// The value of a setting, "" when no settings file names it. A bad line of tillmora.conf names
// no setting.
std::string setting(std::string_view name);

}  // namespace tillmora
