// Purchase lines, the only lines that bring stock in: the line table with the purchase's totals
// (written into the header's amount), the line form, and the receiving of a line (stock, average
// and recent cost, the vendor's price, one serial record and one line per serialised unit), which
// the purchase form also uses when it takes over a purchase order.
#pragma once

namespace tillmora {

void PURITMTBL();
void PURITMFRM();

namespace purchasing {

// Writes the line in the PRI buffer (of the purchase in the PUR buffer) as received: its
// quantity into the item's stock with its cost, then the vendor's price for the item
// (`dated`: also the price's date, the purchase's). False, and the operator told, when the line
// could not be written; nothing then moved.
bool receive_line(bool dated);

// The serialisation window for each unit of `qty` of the line in the PRI buffer (item and
// cost): every serial number entered becomes a line of quantity 1, its serial record, one unit
// of stock and the vendor's price. `written` counts the units written.
enum class Units { DONE, GAVE_UP };  // GAVE_UP: the operator chose to leave without serial #
Units serialise_units(double qty, int& written);

}  // namespace purchasing

}  // namespace tillmora
