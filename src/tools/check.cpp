// tillmora-check DIR: checks the books of the data directory DIR and prints each inconsistency on
// a line of its own, then "BOOKS AGREE" or "N INCONSISTENCIES". Exit 0 when the books agree, 1
// when they do not, 2 when DIR cannot be used.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/text.h"
#include "maintenance/books_check.h"

using namespace tillmora;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tillmora-check DIR\n");
    return 2;
  }
  if (::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "tillmora-check: %s: %s\n", argv[1], std::strerror(errno));
    return 2;
  }
  const std::vector<std::string> findings = books::check();
  for (const std::string& f : findings) std::printf("%s\n", cp437_to_utf8(f).c_str());
  if (findings.empty())
    std::printf("BOOKS AGREE\n");
  else
    std::printf("%zu INCONSISTENCIES\n", findings.size());
  return findings.empty() ? 0 : 1;
}
