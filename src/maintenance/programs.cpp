/*
 * Starts other programs, either as a child that is waited for while the screen is suspended, or in
 * this process's place through execv, and words the message for the operator. Both ways report a
 * failed start through why, after the screen has been brought back, so that a caller can show it
 * at once. replace_program undoes its preparations only when execv returns.
 */
#include "maintenance/programs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/records.h"
#include "files/text.h"
#include "screen/backend.h"
#include "screen/screen.h"

namespace tillmora {
namespace {

// The pointers lead into the strings of args, so args must stay alive and unchanged until execv;
// the closing null ends the list.
std::vector<char*> argv_of(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Words into lines of at most `width` characters.
std::vector<std::string> wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    auto blank = text.find(' ');
    std::string_view word = text.substr(0, blank);
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    while (word.size() > width) {  // a long path is cut where it must be
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
    if (word.empty()) continue;
    // The 1 is the joining blank: at width 54 a line of 50 still takes a word of 3, but not one of
    // 4.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::string searched_places(const std::vector<std::string>& dirs) {
  std::string s;
  for (const std::string& d : dirs) s += (s.empty() ? "" : ", ") + d;
  return s.empty() ? "on PATH" : s + " or on PATH";
}

bool run_and_wait(const std::string& path, const std::vector<std::string>& args, std::string& why) {
  screen::suspend_screen();
  const ChildResult r = run_child(path, args);
  screen::resume_screen();
  if (!r.started()) why = std::strerror(r.spawn_error);
  return r.started();
}

void replace_program(const std::string& path, const std::vector<std::string>& args, std::string& why) {
  // Remembers which files were open, so that a failed start opens just those again.
  std::vector<KeyedFile*> were_open;
  for (KeyedFile* f : files::all())
    if (f->is_open()) {
      were_open.push_back(f);
      f->close();
    }
  // The memory screen of the tests has no terminal to give back.
  const bool terminal = !screen::backend().is_memory();
  if (terminal) screen::shutdown_backend();
  std::vector<char*> argv = argv_of(args);
  ::execv(path.c_str(), argv.data());
  // Reached only when execv failed; errno is read before the screen and file calls can change it.
  why = std::strerror(errno);
  if (terminal) screen::use_terminal_backend();
  for (KeyedFile* f : were_open) f->share();
}

void show_problem(std::string_view message) {
  // Converted before wrapping, because wrap counts bytes: CP437 has one for each character, UTF-8
  // may have several.
  std::vector<std::string> lines = wrap(utf8_to_cp437(message), 54);
  lines.push_back("");
  lines.push_back(std::string(14, ' ') + "Press any key to continue");
  message_window(lines);
}

}  // namespace tillmora
