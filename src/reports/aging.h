// Who owes the business money and whom it owes, and for how long: the receivables and payables
// aging, the customer statements with finance charges, and the open invoices and unpaid
// purchases by number or by code. Every report reads the files only and ends in the routing,
// except APVNDCD, which goes straight to the standard printer.
#pragma once

namespace tillmora {

// Receivables aging of every invoice in four brackets of 0-30, 31-60, 61-90 and 90+ days.
void ARREPORT();
// Payables aging of every purchase: days still to run of the vendor's term (current) or days
// overdue (past due), in brackets the operator chooses.
void APREPORT();
// Statements with finance charges for a range of customer codes, one per customer, each with
// its own page numbers.
void CUSTFINST();
// Open invoices for a range of invoice numbers (F5 in the invoice table by number).
void ARINVNO();
// Open invoices per customer for a range of customer codes (F5 in the invoice table by
// customer).
void ARCSTCD();
// Purchases not fully paid for a range of purchase numbers (F3 in the purchase table).
void APPURNO();
// The same per vendor for a range of vendor codes, printed straight to the standard printer
// (F3 in the purchase table by vendor).
void APVNDCD();

// Forgets the code ranges the selection windows keep until the program ends (for tests that run
// several programs' worth of procedures in one process).
void reset_report_selections();

}  // namespace tillmora
