// Vendor prices (VNDITM.DAT): the table by vendor, the table by item, and the form that records
// the price a vendor quoted for an item, with the vendor's and the item's names beside the codes.
#pragma once

namespace tillmora {

void VNDITMTBL();
void ITMVNDTBL();
void VNDITMFRM();

// F2 in the two tables runs the print hooks VENDOR_PRICE_LIST (VNDITMTBL) and ITEM_VENDOR_LIST
// (ITMVNDTBL): documents/print_hooks.h.

}  // namespace tillmora
