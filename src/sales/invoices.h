// Invoices: the tables in invoice-number and customer order, the invoice form with its payment
// and deposit receipts, and the invoice's lines with the stock they move.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "masters/stock.h"

namespace tillmora {

void INVTBL();
void INVNMTBL();
void INVFRM();
void INVITMTBL();
void INVITMFRM();

// The balance due of the invoice in the INV buffer: amount less the money received (every
// receipt, the deposit's included) less the returns, and never below 0.
double invoice_balance();

// The printing keys of the invoice screens (F2 invoice, F3 packing slip, F4 mailing label, F5 in
// the tables the receivables report) and the payment's bell run print hooks
// (documents/print_hooks.h).

namespace invoicing {
// What one run of the invoice form has written, so that abandoning it removes exactly that.
struct Run {
  int32_t header = 0;                // position of the invoice's header record
  std::vector<int32_t> lines_added;  // positions of the lines this run added
  bool payment_taken = false;        // the payment window was completed with a mode
  bool leave_at_once = false;        // the operator chose to leave the form from a window
  int lines_left_with = 0;           // the key that closed the line table
};
Run& current_run();
// Removes one line of an invoice inside the caller's unit of work (INVITM, ITMMST, SRLMST): its
// quantity back to stock, its unit's serial record back, the line deleted. Not ok() when the line
// could not be deleted (the caller's unit is then to be taken back); a line gone already moves
// nothing.
stock::Movement remove_line(int32_t position);
// Rewrites INV:INVAMT of the invoice in the buffer from its stored lines when it differs, inside
// the caller's unit of work when one is open (it then names INVOICE). 0 or the file code.
int store_invoice_amount();
}  // namespace invoicing

}  // namespace tillmora
