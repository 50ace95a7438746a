// What the tools share on their command line: --help prints the usage, an option the tool does
// not know is refused with the usage, so that neither is ever taken for a directory or a name;
// and how a tool tells why it cannot go on.
#pragma once
#include <string>

namespace tillmora {

// Answers --help (-h) with `usage` on standard output (0) and any other argument starting with
// "-" with a message and `usage` on standard error (2); -1 when the tool goes on.
int answer_options(int argc, char** argv, const char* program, const char* usage);

// `usage` on standard error; 2, the exit status of a wrong command line.
int wrong_command_line(const char* usage);

// "PROGRAM: why" on standard error; 2, the exit status when the files or the books cannot be
// used now.
int fail(const char* program, const std::string& why);

}  // namespace tillmora
