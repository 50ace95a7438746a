// A PostgreSQL server for a benchmark run: the tests' one when TILLMORA_TEST_POSTGRES names it,
// otherwise one of the run's own (scripts/test-postgres), stopped and removed at the end.
#pragma once
#include <string>

namespace tillmora::bench {

class PgServer {
 public:
  // False (with the reason on stderr, `who` first) when no server could be had.
  bool start(const char* who);
  // Stops the run's own server; the tests' one is left running.
  void stop();
  // "host=... dbname=tillmora user=tillmora", or what TILLMORA_TEST_POSTGRES says.
  const std::string& conninfo() const { return conninfo_; }

 private:
  std::string conninfo_;
  std::string dir_;  // the run's own server, empty when it is the tests' one
};

}  // namespace tillmora::bench
