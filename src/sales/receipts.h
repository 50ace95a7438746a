// Customer receipts: the receipt table, the receipt form that keeps every invoice's amount paid
// equal to the sum of its receipts, the pick list of a customer's unpaid invoices, and the
// window that applies the rest of a payment to further invoices.
#pragma once
#include <functional>

namespace tillmora {

void RECTBL();
void RECFRM();
void INVCSTTBL();

// The printing keys of the receipt table: F2 the printed receipt of the highlighted receipt (in
// the REC buffer), F3 the amount-received report. Until they are connected the keys do nothing.
struct ReceiptPrinting {
  std::function<void()> receipt, details;
};
ReceiptPrinting& receipt_printing();

}  // namespace tillmora
