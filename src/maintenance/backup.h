// The main menu's "Backup/Restore": this program ends and the separate backup program
// ZEZUZUZI starts in its place.
#pragma once

namespace tillmora {

// Opens the frame screen once more and hands over to ZEZUZUZI (found beside this program or on
// PATH). Returns only when the backup program cannot be started, after telling the operator why.
void BACKUP_RESTORE();

}  // namespace tillmora
