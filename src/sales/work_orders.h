// Work orders: a customer's item taken in for service, with the problems found, the solutions
// applied and the parts used. The work order table, its form and its parts; parts move no stock.
#pragma once
#include <functional>

namespace tillmora {

void WOITM();  // the work order table
void WOFRM();
void WOITMTBL();
void WOITMFRM();

// F2 of the work order screens runs the print hook WORK_ORDER (documents/print_hooks.h).

}  // namespace tillmora
