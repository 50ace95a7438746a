// The backup program's screens: its menu (back up, list, verify, restore, quit), the prompt for
// the place of the backups, the progress window, the table of backups and the answers, in the
// store program's screen style (colours, key line, F1 help from POS.HLP).
#pragma once
#include <string>

namespace tillmora {

// The backup program on the current directory (a shop's data directory); returns when the
// operator quits. `default_place` is where the backups go when the operator names no other.
void ZEZUZUZI(const std::string& default_place);

}  // namespace tillmora
