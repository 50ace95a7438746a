// Vendor payments: the payment table and the payment form, which applies a check to a purchase
// and spreads the rest of it over further purchases of the same vendor. Every payment adds its
// amount to its purchase's PUR:AMTPAID, which always equals the sum of the purchase's payments.
#pragma once

namespace tillmora {

void PAYTBL();
void PAYFRM();

}  // namespace tillmora
