// What the start-up file check and the key rebuild of the maintenance menu share: rebuilding a
// file's keys with its message on line 25, and the stop message that only ends the program.
#pragma once
#include <functional>
#include <string_view>

#include "files/keyed_file.h"

namespace tillmora {

// A file of the check, with the message shown on line 25 while its keys are rebuilt.
struct CheckedFile {
  KeyedFile& file;
  const char* message;
};

// Shows `message` centred in 80 columns on line 25 in black on white while the file's keys are
// rebuilt (BUILD), then blanks line 25 in white on black. The screen is shown at both steps, so
// the operator sees the message for as long as the rebuild takes.
void build_keys_showing(KeyedFile& file, std::string_view message);

// Shows `message` on line 25 as build_keys_showing() does, until the operator presses a key.
void show_until_key(std::string_view message);

// The stop message, shown again each time the operator chooses to continue: the only way on is
// to end the program (ProgramExit).
[[noreturn]] void stop_for_good(std::string_view message);

}  // namespace tillmora
