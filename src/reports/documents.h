// The printed documents: each prints the document whose header record is in its file's buffer as
// the caller left it, with its lines read by the line file's key, the names it refers to looked up
// and its totals. All but WOPRT keep the report contract (run_report: to the screen and routing,
// or straight to LPT1); WOPRT always goes straight to the printer. No data file is written.
#pragma once

namespace tillmora {

// The invoice in the INV buffer: company heading, invoice block, lines with their notes, paged by
// itself with page subtotals and "Continued" pages, totals with money received and balance due,
// and the company footing.
void INVPRT();
// The packing slip of the invoice in INV: items and quantities, no prices.
void PCKSLP();
// The mailing label of the invoice in the INV buffer: packing slip number and date, and the
// bill-to customer's name and address.
void BILLTO();
// The quotation in QUO.
void QUOPRT();
// The sales order in SLO.
void SOPRT();
// The purchase order in PRO.
void POPRT();
// The sales return in SRE.
void SLSRTNPRT();
// The RMA in RMA (its lines joined by the RMA number).
void RMAPRT();
// The work order in WOR: after the operator confirms that the printer is ready, straight to the
// standard printer device (it cannot be printed to the screen).
void WOPRT();
// The customer receipt in REC.
void RECPRT();

}  // namespace tillmora
