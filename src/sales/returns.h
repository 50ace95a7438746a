// Sales returns: goods brought back against one invoice. The return table, the header form (one
// return per invoice, whose lines it takes over when the return is started), and the return's
// lines, which bring their goods and serial numbers back into stock; the return's amount is
// credited to the invoice.
#pragma once
#include <functional>

namespace tillmora {

void SLSRTNTBL();
void SLSRTNFRM();
void SLSRTNITMTBL();
void SLSRTNITMFRM();

// F2 of the sales return screens runs the print hook SALES_RETURN (documents/print_hooks.h).

}  // namespace tillmora
