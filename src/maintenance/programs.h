// Other programs this one starts: the file utility CFIL (run and waited for while the screen is
// handed over) and the backup program (started in this program's place). Programs are run from
// an argument vector, never through a shell, and found by their own path, never by a setting.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/child_programs.h"  // find_program

namespace tillmora {

// Where a program was looked for, for a message: "/opt/tillmora/bin or on PATH".
std::string searched_places(const std::vector<std::string>& dirs);

// Runs the program at `path` with `args` (args[0] is the name it is given), the terminal handed
// over to it, and waits for it to end. Returns false, with the reason, when it could not start.
bool run_and_wait(const std::string& path, const std::vector<std::string>& args, std::string& why);

// Ends this program and starts the one at `path` in its place: the data files are closed, the
// screen is shut down, and the process becomes the other program. Returns only when that
// failed: then the screen and the data files are back (the screen starts afresh, blank) and
// `why` says what went wrong.
void replace_program(const std::string& path, const std::vector<std::string>& args, std::string& why);

// A warning window over whatever is on the screen, with the message (UTF-8) wrapped to its width,
// until the operator presses a key.
void show_problem(std::string_view message);

}  // namespace tillmora
