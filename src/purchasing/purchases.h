// Purchases (vendor bills for goods received): the tables by number and by vendor, the purchase
// form that may receive an open purchase order, the pick list of a vendor's unpaid purchases,
// and the small pieces the purchasing screens share (their totals rows).
#pragma once
#include <cstdint>
#include <vector>

#include "documents/document.h"
#include "screen/screen.h"

namespace tillmora {

void PURTBL();
void PURNMTBL();
void PURFRM();
void PURVNDTBL();

// The printing keys of the purchase screens run the print hooks PURCHASE_LABEL (F2) and, in the
// tables, PAYABLES_BY_NUMBER or PAYABLES_BY_VENDOR (F3): documents/print_hooks.h.

namespace purchasing {

// What the purchase in the PUR buffer still owes: amount less what was paid against it.
double balance_due();

// The amount of the purchase at `position` from its lines on file (PUR holds that purchase),
// rewritten under its hold when it differs. False when it could not be written (ERROR() tells).
bool write_amount(int32_t position);

// A window that waits for any key, then closes.
void notice(Screen& s);

// The items of a purchase document's line table with the labels of its four totals rows (rows
// 11 to 14) added, the tax and shipping labels at column `col`.
std::vector<Item> with_totals_labels(int col, std::vector<Item> items);

// The four totals rows of a purchase document's line table (rows 11 to 14 of window `s`): the
// sub-total, tax and amount at `value_col` (the amount one column to the left, one wider), the
// tax rate at `rate_col`, the shipping and handling under them.
void show_totals(const Screen& s, int value_col, int rate_col, const Totals& t, double tax_rate, double shipping);

}  // namespace purchasing

}  // namespace tillmora
