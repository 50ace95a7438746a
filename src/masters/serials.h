// Serial numbers: the units in stock of the item in the ITM buffer (SERIALTBL, normal mode from
// the item form and pick mode from the line forms), their form, and the pick list of the serial
// numbers ever received for the item in the PRI buffer (ITMSRLTBL).
#pragma once
#include <string_view>

namespace tillmora {

// Normal mode adds, changes and deletes the item's units through SERIALFRM. Pick mode (REQUEST
// 4) only chooses one of the units in stock (left in the SRL buffer, REQUEST 0); when the item
// has none, it beeps and leaves kNoUnitInStock as the status message without opening.
void SERIALTBL();
void SERIALFRM();
void ITMSRLTBL();

inline constexpr const char* kNoUnitInStock = "NO UNIT OF THIS ITEM IN STOCK";

// The units in stock of `item`: its serial records (the SRL buffer is kept).
int units_in_stock(std::string_view item);

}  // namespace tillmora
