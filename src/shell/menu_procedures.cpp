// The one place where the menu's procedures are plugged in: put the procedure's name in place of
// nullptr (include its header, link its library to tm_shell in CMakeLists.txt).
#include "shell/menu_procedures.h"

#include "maintenance/backup.h"
#include "maintenance/rebuild_keys.h"
#include "masters/company.h"
#include "masters/customers.h"
#include "masters/items.h"
#include "masters/printers.h"
#include "masters/salespeople.h"
#include "masters/tax.h"
#include "masters/vendor_items.h"
#include "masters/vendors.h"
#include "reports/documents.h"
#include "reports/report_run.h"
#include "reports/routing.h"
#include "sales/invoices.h"

namespace tillmora {

// The keys by which procedures reach others that live in libraries above their own.
static void connect_procedures() {
  set_printer_setup(UPDCNFG);
  InvoicePrinting& p = invoice_printing();
  p.mailing_label = BILLTO;
  p.bell = [] { send_to_print_device("\x07"); };
}

std::array<MenuItem, kMenuItems>& menu_items() {
  static const bool connected = (connect_procedures(), true);
  (void)connected;
  static std::array<MenuItem, kMenuItems> items = {{
      {"Company Setup", 7, 7, "PRMFRM", PRMFRM},
      {"Salespeople", 8, 7, "SLSTBL", SLSTBL},
      {"Vendor", 8, 27, "VNDITMTBL", VNDITMTBL},
      {"Customer", 8, 43, "QOTBL", nullptr},
      {"Price List", 8, 64, "PRCLST", nullptr},
      {"Tax Rates", 9, 7, "TAXTBL", TAXTBL},
      {"Item Status", 9, 64, "ITMSTAT", nullptr},
      {"Customers", 10, 7, "CSTTBL", CSTTBL},
      {"Sales Order", 10, 27, "SOTBL", nullptr},
      {"Purchase Order", 10, 43, "POTBL", nullptr},
      {"Reorder", 10, 64, "REORDERREP", nullptr},
      {"Vendors", 11, 7, "VNDTBL", VNDTBL},
      {"Items", 12, 7, "ITMTBL", ITMTBL},
      {"Purchases", 12, 27, "PURTBL", nullptr},
      {"Invoice", 12, 43, "INVTBL", INVTBL},
      {"Work Orders", 13, 27, "WOITM", nullptr},
      {"Vendor Repairs", 13, 43, "RMATBL", nullptr},
      {"Item", 13, 64, "ITMLABELREP", nullptr},
      {"Sales Return", 14, 27, "SLSRTNTBL", nullptr},
      {"Mailing", 14, 64, "CSTMAILMNU", nullptr},
      {"Received", 16, 27, "RECTBL", nullptr},
      {"Paid", 16, 43, "PAYTBL", nullptr},
      {"Daily Report", 17, 64, "DAILYREP", nullptr},
      {"Invoice List", 18, 64, "INVLSTMNU", nullptr},
      {"Customer Stmnt", 19, 64, "CUSTFINST", nullptr},
      {"A/R Aging", 20, 64, "ARREPORT", nullptr},
      {"Backup/Restore", 21, 6, "BACKUP_RESTORE", BACKUP_RESTORE},
      {"Item Vendor List", 21, 30, "ITMVNDTBL", ITMVNDTBL},
      {"A/P Aging", 21, 64, "APREPORT", nullptr},
      {"Rebuild Keys", 22, 6, "IDX_BUILD", IDX_BUILD},
      {"Serial Number History", 22, 30, "SNOHIST", nullptr},
      {"Sales Tax", 22, 64, "TAXREP", nullptr},
  }};
  return items;
}

}  // namespace tillmora
