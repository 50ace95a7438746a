// Other programs run as children: found by path or on PATH, started from an argument vector
// (never through a shell), waited for, with their output collected when asked. The one place
// that spawns processes and reads PATH; it touches no screen and no data file.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tillmora {

// The directories of PATH in order. As POSIX has it, an empty entry (a leading, trailing or
// doubled ':', or a PATH that is set but empty) is the current directory, "."; with PATH unset,
// the system's default search path.
std::vector<std::string> path_directories();

// A regular file this process may execute.
bool is_executable_file(const std::string& path);

// The first executable regular file called `name` in `dirs` (in order) and then in the
// directories of PATH; "" when there is none.
std::string find_program(std::string_view name, const std::vector<std::string>& dirs = {});

struct ChildOptions {
  // The child's standard input: kInherit (ours), kNoInput (/dev/null) or an open descriptor.
  static constexpr int kInherit = -2, kNoInput = -1;
  int stdin_fd = kInherit;
  // Its standard output and error collected into the result; otherwise it writes to ours.
  bool capture = false;
  // Killed (SIGKILL) when it has not ended after so many milliseconds; 0: waited for as long as
  // it runs.
  int timeout_ms = 0;
  // Its environment ("NAME=value"); empty: ours.
  std::vector<std::string> environment;
};

struct ChildResult {
  int spawn_error = 0;  // errno when it could not be started; 0 once started
  bool timed_out = false;
  int wait_error = 0;   // errno when its end could not be learnt
  int exit_code = -1;   // its exit status when it exited
  int signal = 0;       // the signal that ended it
  std::string out, err;  // collected output (capture)
  bool started() const { return spawn_error == 0; }
};

// Runs the program at `path` with `args` (args[0] is the name it is given) and waits for it.
ChildResult run_child(const std::string& path, const std::vector<std::string>& args, const ChildOptions& options = {});

}  // namespace tillmora
