// Sales orders: the order table (also the invoice form's pick list of orders), the order form,
// which can take a quotation's header and lines over, and the order's lines with its balance due.
// Orders move no stock and no money; an invoice raised from an order marks it completed.
#pragma once
#include <functional>

namespace tillmora {

void SOTBL();
void SOFRM();
void SOITMTBL();
void SOITMFRM();

// F2 of the sales order screens runs the print hook SALES_ORDER (documents/print_hooks.h).

}  // namespace tillmora
