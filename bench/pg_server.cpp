/*
 * Gets a benchmark its PostgreSQL server by running a script in a child process, with dir_
 * carrying the server's directory from start() to stop().
 */
#include "pg_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tillmora::bench {

// scripts/test-postgres with an argument vector.
static bool run_script(const char* action, const std::string& dir) {
  const std::string script = std::string(TILLMORA_SOURCE_DIR) + "/scripts/test-postgres";
  const pid_t pid = fork();
  if (pid == 0) {
    execl(script.c_str(), script.c_str(), action, dir.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PgServer::start(const char* who) {
  // A variable set but empty counts as unset.
  if (const char* c = std::getenv("TILLMORA_TEST_POSTGRES"); c && *c) {
    conninfo_ = c;
    return true;
  }
  char tmpl[] = "/tmp/tmbench-pg-XXXXXX";
  dir_ = mkdtemp(tmpl);
  if (!run_script("start", dir_)) {
    std::fprintf(stderr, "%s: the PostgreSQL server could not be started (scripts/test-postgres)\n", who);
    stop();  // a start that failed half way may have left a server running
    return false;
  }
  // A host starting with a slash is a Unix socket directory to libpq.
  conninfo_ = "host=" + dir_ + " dbname=tillmora user=tillmora";
  return true;
}

void PgServer::stop() {
  if (!dir_.empty()) run_script("stop", dir_);
  // Makes a repeated stop() do nothing.
  dir_.clear();
}

}  // namespace tillmora::bench
