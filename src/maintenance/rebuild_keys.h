// The main menu's "Rebuild Keys": re-opens the business files one by one, rebuilds key indexes
// that must be rebuilt and hands a damaged data file to the file utility CFIL.
#pragma once

namespace tillmora {

// All files it handles are open again when it returns; a file that cannot be opened ends in the
// stop message that only ends the program.
void IDX_BUILD();

}  // namespace tillmora
