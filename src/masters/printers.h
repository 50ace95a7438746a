// The printer and port setup: the form that fills the four printer-and-port slots of the
// configuration record (RP3CNFG.DAT) and the two pick lists it chooses from, the printer
// definitions (RP3PNTR.DAT) and the port names (RP3PORT.DAT), which nothing here changes.
#pragma once

namespace tillmora {

// Called with REQUEST 2 on the configuration record in its buffer (as start-up or the last save
// left it); returns with REQUEST 0 after a save, unchanged otherwise.
void UPDCNFG();
// Pick lists (REQUEST 4): a chosen record is left in the PRN / POR buffer with REQUEST 0.
void VUPNTR();
void VUPORT();

}  // namespace tillmora
