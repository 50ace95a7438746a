/*
 * Answers help and refuses unknown options before a tool does its work, handing back an exit
 * status or -1 to go on.
 */
#include "tools/options.h"

#include <cstdio>
#include <cstring>

namespace tillmora {

int wrong_command_line(const char* usage) {
  std::fputs(usage, stderr);
  return 2;
}

int fail(const char* program, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", program, why.c_str());
  return 2;
}

int answer_options(int argc, char** argv, const char* program, const char* usage) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
  // A second pass, so "-x --help" still gets the help; a lone "-" passes as an ordinary argument.
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "%s: unknown option %s\n", program, argv[i]);
      return wrong_command_line(usage);
    }
  return -1;
}

}  // namespace tillmora
