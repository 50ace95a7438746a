// Repair of a damaged data file: every readable record of NAME.DAT is carried into a fresh file
// that opens again, and the damaged original is kept beside it under another name. Records are
// read through SQLite where the file still answers, and from the raw pages (and the write-ahead
// log) where it does not.
#pragma once
#include <functional>
#include <string>

#include "files/keyed_file.h"

namespace tillmora {

struct SalvageReport {
  Status status;
  int records = 0;          // records carried into the fresh file
  std::string kept_as;      // the name the damaged original now has
  bool from_pages = false;  // some records were read from the raw pages
};

// Works in the current directory on file.file_name(); the file must be closed. It stays closed.
// The fresh file replaces the original in one rename: killed at any moment, the repair leaves
// either the original (with its journals) or the complete fresh file under the file's name, and
// run again it completes the work.
SalvageReport salvage(KeyedFile& file);

namespace files::testing {
// Called at each step of a repair (the original read, the fresh file created, filled, its keys
// built, the original kept, each journal moved, the fresh file in place). Fault-injection tests
// kill the process at the N-th call.
void set_salvage_step_hook(std::function<void()> hook);
}  // namespace files::testing

}  // namespace tillmora
