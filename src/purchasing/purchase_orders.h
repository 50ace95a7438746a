// Purchase orders: the table, the order form, and the order's lines with their totals. An order
// moves no stock, cost or money; a purchase that receives it takes its lines over.
#pragma once

namespace tillmora {

void POTBL();
void POFRM();
void POITMTBL();
void POITMFRM();

// F2 on the purchase order screens runs the print hook PURCHASE_ORDER (documents/print_hooks.h).

}  // namespace tillmora
