// Serial numbers: the units in stock of the item in the ITM buffer (SERIALTBL, normal mode from
// the item form and pick mode from the line forms), their form, and the pick list of the serial
// numbers ever received for the item in the PRI buffer (ITMSRLTBL).
#pragma once

namespace tillmora {

void SERIALTBL();
void SERIALFRM();
void ITMSRLTBL();

}  // namespace tillmora
