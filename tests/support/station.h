// Stations for tests: a child process that runs a function and reports through its exit code.
// The child opens its own files; nothing it inherited from the parent is used.
#pragma once
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tillmora::testing {

class Station {
 public:
  // The body gets the write end of a pipe to the parent (see tell() and read_line()).
  explicit Station(std::function<int(int out)> body) {
    if (pipe(pipe_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(pipe_[0]);
      int rc = 1;
      try {
        rc = body(pipe_[1]);
      } catch (...) {
        rc = 99;
      }
      _exit(rc);
    }
    ::close(pipe_[1]);
    pipe_[1] = -1;
  }
  ~Station() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pipe_[0] >= 0) ::close(pipe_[0]);
  }
  pid_t pid() const { return pid_; }
  // The exit code, or -signal when the child was killed.
  int wait() {
    int st = 0;
    waitpid(pid_, &st, 0);
    reaped_ = true;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
  }
  // True while the child has not ended.
  bool running() {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      code_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
      return false;
    }
    return !reaped_;
  }
  int code() const { return code_; }
  void kill_hard() { kill(pid_, SIGKILL); }
  // Child side: write one line for the parent (the write end a child inherits is pipe_[1]).
  static void tell(int fd, const std::string& line) {
    std::string l = line + "\n";
    if (::write(fd, l.data(), l.size()) < 0) _exit(98);
  }
  // Parent side: the next line the child told, "" when it ended first or the time is up.
  std::string read_line(int millis = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    for (;;) {
      auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return l;
      }
      if (std::chrono::steady_clock::now() > end) return "";
      fd_set set;
      FD_ZERO(&set);
      FD_SET(pipe_[0], &set);
      timeval tv{0, 20000};
      if (select(pipe_[0] + 1, &set, nullptr, nullptr, &tv) > 0) {
        char b[256];
        ssize_t n = ::read(pipe_[0], b, sizeof b);
        if (n <= 0) return "";
        buf_.append(b, static_cast<std::size_t>(n));
      }
    }
  }

 private:
  pid_t pid_ = -1;
  int pipe_[2] = {-1, -1};
  bool reaped_ = false;
  int code_ = -1000;
  std::string buf_;
};

// Waits until `cond` holds or the time is up.
inline bool eventually(const std::function<bool()>& cond, int millis = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

}  // namespace tillmora::testing
