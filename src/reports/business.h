// The business reports: what was sold, collected and taxed (the daily report, the three invoice
// lists and their menu, the sales tax report, the money received by day) and the history of a
// serial-numbered unit. They read the sales and purchase files and write none.
#pragma once

namespace tillmora {

void DAILYREP();   // main menu, Daily Report
void INVLSTMNU();  // main menu, Invoice List: runs INVLSTNO, INVLSTCD, INVLSTDT
void INVLSTNO();
void INVLSTCD();
void INVLSTDT();
void TAXREP();     // main menu, Sales Tax
void RECDRPT();    // F3 in the receipt table
void SNOHIST();    // main menu, Serial Number History (a screen, no report)

}  // namespace tillmora
