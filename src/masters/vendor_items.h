// Vendor prices (VNDITM.DAT): the table by vendor, the table by item, and the form that records
// the price a vendor quoted for an item, with the vendor's and the item's names beside the codes.
#pragma once
#include <functional>

namespace tillmora {

void VNDITMTBL();
void ITMVNDTBL();
void VNDITMFRM();

// F2 in the two tables runs the vendor price lists once they are plugged in here; while a hook
// is empty its key does nothing.
struct VendorPriceKeys {
  std::function<void()> vendor_price_list;  // F2 in VNDITMTBL (VNDITMPRT)
  std::function<void()> item_vendor_list;   // F2 in ITMVNDTBL (ITMVNDPRT)
};
VendorPriceKeys& vendor_price_keys();

}  // namespace tillmora
