// RMAs (vendor repair authorisations): items sent back to a vendor for repair under the vendor's
// authorisation number. The RMA table, its form and its items: an item sent leaves stock (and the
// serial file) and comes back when its return date is filled in and the receipt is confirmed.
// Items belong to the authorisation number, so RMAs with the same number share them.
#pragma once
#include <functional>

namespace tillmora {

void RMATBL();
void RMAFRM();
void RMAITMTBL();
void RMAITMFRM();

// F2 of the RMA screens runs the print hook RMA (documents/print_hooks.h).

}  // namespace tillmora
