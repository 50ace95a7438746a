// Customer receipts: the receipt table, the receipt form that keeps every invoice's amount paid
// equal to the sum of its receipts, the pick list of a customer's unpaid invoices, and the
// window that applies the rest of a payment to further invoices.
#pragma once
#include <functional>

namespace tillmora {

void RECTBL();
void RECFRM();
void INVCSTTBL();

// The printing keys of the receipt table run the print hooks RECEIPT (F2, the receipt in the REC
// buffer) and RECEIPT_DETAILS (F3, the amount-received report): documents/print_hooks.h.

}  // namespace tillmora
