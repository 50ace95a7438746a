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

// F2 of the RMA screens prints the RMA in the RMA buffer once the printed document is plugged in;
// until then it does nothing.
std::function<void()>& rma_printing();

}  // namespace tillmora
