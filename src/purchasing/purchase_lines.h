// Purchase lines, the only lines that bring stock in: the line table with the purchase's totals
// (written into the header's amount), the line form, and the receiving of a line (stock, average
// and recent cost, the vendor's price, one serial record and one line per serialised unit), which
// the purchase form also uses when it takes over a purchase order.
#pragma once
#include <string>

#include "masters/stock.h"

namespace tillmora {

void PURITMTBL();
void PURITMFRM();

namespace purchasing {

// What writing a line with its stock came to. Nothing is shown while the unit of work is open:
// the caller tells the operator once it has ended.
struct Written {
  int code = 0;            // 0: the line stands with everything it moves
  std::string failure;     // the error text when it does not (then nothing was written)
  stock::Movement movement;  // an item not on file is to be told (stock::tell) after the unit

  bool ok() const { return code == 0; }
};

// Writes the line in the PRI buffer (of the purchase in the PUR buffer) as received, in one unit
// of work over PURITM, ITMMST, SRLMST and VNDITM (nested in the caller's when one is open): its
// quantity into the item's stock with its cost, its serial record, the line, and the vendor's
// price for the item (`dated`: also the price's date, the purchase's).
Written receive_line(bool dated);

// The serialisation window for each unit of `qty` of the line in the PRI buffer (item and
// cost): every serial number entered becomes a line of quantity 1, its serial record, one unit
// of stock and the vendor's price. `written` counts the units written.
enum class Units { DONE, GAVE_UP };  // GAVE_UP: the operator chose to leave without serial #
Units serialise_units(double qty, int& written);

}  // namespace purchasing

}  // namespace tillmora
