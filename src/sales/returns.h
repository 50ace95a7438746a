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

// F2 of the sales return screens prints the return in the SRE buffer once the printed document
// is plugged in; until then it does nothing.
std::function<void()>& sales_return_printing();

}  // namespace tillmora
