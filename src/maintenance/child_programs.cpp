/*
 * Runs a program as a child process and fills one ChildResult with how it ended. run_child() sets
 * up the pipes and spawns, collect() drains the output, and wait_for() then reaps the child. Both
 * share one absolute deadline, so time spent reading counts against the wait. posix_spawn() does
 * no PATH search, so a bare name has to go through find_program() first.
 */
#include "maintenance/child_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace tillmora {
namespace {

// The pointers lead into the strings' own buffers, so `strings` must stay alive and unchanged
// while they are used. The closing null ends the array, as argv and envp require.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> v;
  for (std::string& s : strings) v.push_back(s.data());
  v.push_back(nullptr);
  return v;
}

// Reads both pipes until the child closes them or the deadline passes.
void collect(int out_fd, int err_fd, ChildResult& r, pid_t pid, bool timed,
             std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* bufs[2] = {&r.out, &r.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    int wait_ms = -1;
    if (timed) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      // Checked before poll(), which would take a negative wait as "no limit".
      if (left <= 0) {
        r.timed_out = true;
        kill(pid, SIGKILL);
        break;
      }
      wait_ms = static_cast<int>(left);
    }
    const int n = poll(fds, 2, wait_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read too: output may still be in the pipe, and only a read of 0 bytes shows
      // its end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        bufs[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll() skips negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
}

// Waits for the child's end, within the deadline when there is one (a program that closed its
// output may still be running).
void wait_for(pid_t pid, ChildResult& r, bool timed, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  pid_t done = 0;
  if (timed) {
    // Once SIGKILL is sent the wait may block; until then it looks every 10 ms. Asking waitpid()
    // before the clock means a child that has already ended is not marked as timed out here.
    while ((done = waitpid(pid, &status, r.timed_out ? 0 : WNOHANG)) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        r.timed_out = true;
        kill(pid, SIGKILL);
      } else {
        usleep(10000);
      }
    }
  }
  // A timed wait gets here only when a signal interrupted it.
  if (!timed || (done < 0 && errno == EINTR)) {
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
  }
  if (done < 0)
    r.wait_error = errno;
  else if (WIFEXITED(status))
    r.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.signal = WTERMSIG(status);
}

}  // namespace

std::vector<std::string> path_directories() {
  std::string value;
  if (const char* p = std::getenv("PATH")) {
    value = p;
  } else {
    const std::size_t n = confstr(_CS_PATH, nullptr, 0);
    value.resize(n);
    if (n > 0) confstr(_CS_PATH, value.data(), n);
    // confstr() counts the terminating null, which is cut off here.
    value.resize(n > 0 ? n - 1 : 0);
    if (value.empty()) value = "/bin:/usr/bin";
  }
  std::vector<std::string> dirs;
  std::string_view rest = value;
  // "/a::/b" gives "/a", ".", "/b"; an empty value gives just ".".
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view d = rest.substr(0, colon);
    dirs.emplace_back(d.empty() ? "." : d);  // an empty entry means the current directory
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string find_program(std::string_view name, const std::vector<std::string>& dirs) {
  std::vector<std::string> all = dirs;
  for (std::string& d : path_directories()) all.push_back(std::move(d));
  for (const std::string& d : all) {
    std::string candidate = d + "/" + std::string(name);
    if (is_executable_file(candidate)) return candidate;
  }
  return "";
}

ChildResult run_child(const std::string& path, const std::vector<std::string>& args, const ChildOptions& o) {
  ChildResult r;
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  if (o.capture) {
    // Close-on-exec keeps the original pipe ends out of the child; the copies dup2 makes on 1 and
    // 2 stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
      r.spawn_error = errno;
      return r;
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
      r.spawn_error = errno;
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      return r;
    }
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (o.stdin_fd >= 0)
    posix_spawn_file_actions_adddup2(&fa, o.stdin_fd, 0);
  else if (o.stdin_fd == ChildOptions::kNoInput)
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (o.capture) {
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  }
  std::vector<std::string> argv_s = args, env_s = o.environment;
  std::vector<char*> argv = pointers_to(argv_s), envp = pointers_to(env_s);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), env_s.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // While we held a write end ourselves, collect() would never see the end of the output.
  if (o.capture) {
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
  }
  if (rc != 0) {
    if (o.capture) {
      ::close(out_pipe[0]);
      ::close(err_pipe[0]);
    }
    // posix_spawn() returns the error number itself.
    r.spawn_error = rc;
    return r;
  }
  const bool timed = o.timeout_ms > 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.timeout_ms);
  // Output is drained before waiting, because a child blocked on a full pipe would never end.
  if (o.capture) collect(out_pipe[0], err_pipe[0], r, pid, timed, deadline);
  wait_for(pid, r, timed, deadline);
  return r;
}

}  // namespace tillmora
