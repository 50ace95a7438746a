// The build's separate programs (CFIL, ...) run as children of a test: an argument vector, no
// shell, output into a file. TILLMORA_BIN names the folder that holds them (else ../bin beside
// the test program).
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/install.h"

namespace tillmora::testing {

// Starts `name` with `args` (argv[0] is the program's path), stdout and stderr into `out`.
inline pid_t start_program(const std::string& name, std::vector<std::string> args, const std::string& out) {
  const char* bin = std::getenv("TILLMORA_BIN");
  const std::string program = (bin ? std::string(bin) : exe_dir() + "/../bin") + "/" + name;
  args.insert(args.begin(), program);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The child's exit code, -signal when it was killed.
inline int wait_for(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
}

}  // namespace tillmora::testing
