// tillmora-check DIR: checks the books of the data directory DIR (with the journal of each data
// file) and prints each inconsistency on a line of its own, then "BOOKS AGREE" or
// "N INCONSISTENCIES". Exit 0 when the books agree, 1 when they do not, 2 when DIR cannot be used.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/text.h"
#include "maintenance/books_check.h"
#include "tools/options.h"

using namespace tillmora;

static const char* const kUsage =
    "usage: tillmora-check DIR\n"
    "  Checks the books of the data directory DIR, and that each data file's journal of changes\n"
    "  is whole and gives its records, and prints each inconsistency found, then BOOKS AGREE or\n"
    "  the number of inconsistencies. Nothing is changed.\n"
    "  Exit status: 0 the books agree, 1 they do not, 2 DIR cannot be used.\n";

int main(int argc, char** argv) {
  if (int rc = answer_options(argc, argv, "tillmora-check", kUsage); rc >= 0) return rc;
  if (argc != 2) return wrong_command_line(kUsage);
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
