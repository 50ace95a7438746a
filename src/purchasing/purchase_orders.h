// Purchase orders: the table, the order form, and the order's lines with their totals. An order
// moves no stock, cost or money; a purchase that receives it takes its lines over.
#pragma once
#include <functional>

namespace tillmora {

void POTBL();
void POFRM();
void POITMTBL();
void POITMFRM();

// F2 on the purchase order screens runs the printed order (POPRT) once it is plugged in here;
// while the hook is empty the key does nothing.
struct PurchaseOrderPrinting {
  std::function<void()> order;  // POPRT, for the order in the PRO buffer
};
PurchaseOrderPrinting& purchase_order_printing();

}  // namespace tillmora
