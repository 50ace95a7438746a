// The one place where the menu's procedures are plugged in (each item names the procedure it
// runs; its library is linked to tm_shell in CMakeLists.txt), and where the keys of procedures
// reach procedures of libraries above their own.
#include "shell/menu_procedures.h"

#include <functional>
#include <utility>

#include "documents/as_issued.h"
#include "documents/print_hooks.h"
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
#include "purchasing/payments.h"
#include "purchasing/purchase_orders.h"
#include "purchasing/purchases.h"
#include "reports/aging.h"
#include "reports/business.h"
#include "reports/documents.h"
#include "reports/lists.h"
#include "reports/report_run.h"
#include "reports/routing.h"
#include "sales/invoices.h"
#include "sales/quotations.h"
#include "sales/receipts.h"
#include "sales/returns.h"
#include "sales/rmas.h"
#include "sales/sales_orders.h"
#include "sales/work_orders.h"

namespace tillmora {

// The keys by which procedures reach others that live in libraries above their own.
static void connect_procedures() {
  using documents::offering_as_issued;
  // The setup procedure travels as a callable, so the library that starts it needs no link to the
  // one that defines UPDCNFG.
  set_printer_setup(UPDCNFG);
  // Invoice, packing slip and mailing label pass this one description, so the three wrappers speak
  // of the same kind of document. Receipt and purchase order name their own; the remaining hooks
  // print directly, without the wrapper.
  const documents::IssuedDocument& invoice = documents::invoice_document();
  // The second type is std::function because the rows mix plain procedures, wrapped ones and a
  // lambda. A new hook needs a row here to be connected.
  const std::pair<PrintHook, std::function<void()>> print_hooks[] = {
      {PrintHook::INVOICE, offering_as_issued(invoice, INVPRT)},
      {PrintHook::PACKING_SLIP, offering_as_issued(invoice, PCKSLP)},
      {PrintHook::MAILING_LABEL, offering_as_issued(invoice, BILLTO)},
      {PrintHook::RECEIVABLES_BY_NUMBER, ARINVNO},
      {PrintHook::RECEIVABLES_BY_CUSTOMER, ARCSTCD},
      {PrintHook::PAYMENT_BELL, [] { send_to_print_device("\x07"); }},
      {PrintHook::RECEIPT, offering_as_issued(documents::receipt_document(), RECPRT)},
      {PrintHook::RECEIPT_DETAILS, RECDRPT},
      {PrintHook::QUOTATION, QUOPRT},
      {PrintHook::SALES_ORDER, SOPRT},
      {PrintHook::SALES_RETURN, SLSRTNPRT},
      {PrintHook::WORK_ORDER, WOPRT},
      {PrintHook::RMA, RMAPRT},
      {PrintHook::PURCHASE_ORDER, offering_as_issued(documents::purchase_order_document(), POPRT)},
      {PrintHook::PURCHASE_LABEL, PURLABEL},
      {PrintHook::PAYABLES_BY_NUMBER, APPURNO},
      {PrintHook::PAYABLES_BY_VENDOR, APVNDCD},
      {PrintHook::VENDOR_PRICE_LIST, VNDITMPRT},
      {PrintHook::ITEM_VENDOR_LIST, ITMVNDPRT},
  };
  for (const auto& [hook, print] : print_hooks) set_print_hook(hook, print);
}

// Each call returns the same table, so a procedure that a test puts in stays for the rest of the
// process. The first call also connects the print hooks; nothing else here does, so a document
// printed through a hook relies on the menu having been asked for first.
std::array<MenuItem, kMenuItems>& menu_items() {
  // A static initialiser runs once, at the first call. Without static, every call would connect
  // again and overwrite a hook set in the meantime. The comma expression only gives the void call
  // a value to store.
  static const bool connected = (connect_procedures(), true);
  (void)connected;
  // Choice order runs down the screen by row, then by column. The position is the choice number:
  // A/R Aging is element 25, hence choice 26, which kChoiceArAging names. A row put in or taken
  // out above it shifts that number, so the constant must move with it. With too few rows the last
  // elements would have null texts; with too many the table does not compile.
  static std::array<MenuItem, kMenuItems> items = {{
      {"Company Setup", 7, 7, "PRMFRM", PRMFRM},
      {"Salespeople", 8, 7, "SLSTBL", SLSTBL},
      {"Vendor", 8, 27, "VNDITMTBL", VNDITMTBL},
      {"Customer", 8, 43, "QOTBL", QOTBL},
      {"Price List", 8, 64, "PRCLST", PRCLST},
      {"Tax Rates", 9, 7, "TAXTBL", TAXTBL},
      {"Item Status", 9, 64, "ITMSTAT", ITMSTAT},
      {"Customers", 10, 7, "CSTTBL", CSTTBL},
      {"Sales Order", 10, 27, "SOTBL", SOTBL},
      {"Purchase Order", 10, 43, "POTBL", POTBL},
      {"Reorder", 10, 64, "REORDERREP", REORDERREP},
      {"Vendors", 11, 7, "VNDTBL", VNDTBL},
      {"Items", 12, 7, "ITMTBL", ITMTBL},
      {"Purchases", 12, 27, "PURTBL", PURTBL},
      {"Invoice", 12, 43, "INVTBL", INVTBL},
      {"Work Orders", 13, 27, "WOITM", WOITM},
      {"Vendor Repairs", 13, 43, "RMATBL", RMATBL},
      {"Item", 13, 64, "ITMLABELREP", ITMLABELREP},
      {"Sales Return", 14, 27, "SLSRTNTBL", SLSRTNTBL},
      {"Mailing", 14, 64, "CSTMAILMNU", CSTMAILMNU},
      {"Received", 16, 27, "RECTBL", RECTBL},
      {"Paid", 16, 43, "PAYTBL", PAYTBL},
      {"Daily Report", 17, 64, "DAILYREP", DAILYREP},
      {"Invoice List", 18, 64, "INVLSTMNU", INVLSTMNU},
      {"Customer Stmnt", 19, 64, "CUSTFINST", CUSTFINST},
      {"A/R Aging", 20, 64, "ARREPORT", ARREPORT},
      {"Backup/Restore", 21, 6, "BACKUP_RESTORE", BACKUP_RESTORE},
      {"Item Vendor List", 21, 30, "ITMVNDTBL", ITMVNDTBL},
      {"A/P Aging", 21, 64, "APREPORT", APREPORT},
      {"Rebuild Keys", 22, 6, "IDX_BUILD", IDX_BUILD},
      {"Serial Number History", 22, 30, "SNOHIST", SNOHIST},
      {"Sales Tax", 22, 64, "TAXREP", TAXREP},
  }};
  return items;
}

}  // namespace tillmora
