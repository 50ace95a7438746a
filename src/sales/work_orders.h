// Work orders: a customer's item taken in for service, with the problems found, the solutions
// applied and the parts used. The work order table, its form and its parts; parts move no stock.
#pragma once
#include <functional>

namespace tillmora {

void WOITM();  // the work order table
void WOFRM();
void WOITMTBL();
void WOITMFRM();

// F2 of the work order screens prints the work order in the WOR buffer once the printed document
// is plugged in; until then it does nothing.
std::function<void()>& work_order_printing();

}  // namespace tillmora
