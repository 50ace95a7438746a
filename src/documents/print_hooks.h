// The printing keys of the document screens and master tables reach the printed documents and
// reports (libraries above their own) through this one registry: each hook has a name, is plugged
// in once where the program is put together, and is run by its key. A key whose hook is not
// plugged in does nothing; `unwired_print_hooks()` names every such hook, so that a test of the
// program's wiring fails for each one forgotten instead of a key staying silent.
#pragma once
#include <functional>
#include <string_view>
#include <vector>

namespace tillmora {

enum class PrintHook {
  INVOICE,                  // the printed invoice of the invoice in the INV buffer
  PACKING_SLIP,             // its packing slip
  MAILING_LABEL,            // its bill-to label
  RECEIVABLES_BY_NUMBER,    // the receivables report in invoice-number order
  RECEIVABLES_BY_CUSTOMER,  // the receivables report in customer order
  PAYMENT_BELL,             // the character 7 to the print device when a payment is taken
  RECEIPT,                  // the printed receipt of the receipt in the REC buffer
  RECEIPT_DETAILS,          // the amount-received report
  QUOTATION,                // the printed quotation (QUO buffer)
  SALES_ORDER,              // the printed sales order (SLO buffer)
  SALES_RETURN,             // the printed sales return (SRE buffer)
  WORK_ORDER,               // the printed work order (WOR buffer)
  RMA,                      // the printed RMA (RMA buffer)
  PURCHASE_ORDER,           // the printed purchase order (PRO buffer)
  PURCHASE_LABEL,           // the label of the purchase in the PUR buffer
  PAYABLES_BY_NUMBER,       // the payables report in purchase-number order
  PAYABLES_BY_VENDOR,       // the payables report in vendor order
  VENDOR_PRICE_LIST,        // a vendor's price list
  ITEM_VENDOR_LIST,         // the vendors of an item
};
inline constexpr int kPrintHooks = static_cast<int>(PrintHook::ITEM_VENDOR_LIST) + 1;

// The hook's name in messages (its enumerator's name).
std::string_view print_hook_name(PrintHook hook);

// Plugs `print` in as the hook (an empty function unplugs it).
void set_print_hook(PrintHook hook, std::function<void()> print);
// Runs the hook; one not plugged in does nothing.
void run_print_hook(PrintHook hook);
// The action of a key that runs the hook (for the key tables of screens).
std::function<void()> print_key(PrintHook hook);

// Every hook not plugged in, in declaration order.
std::vector<PrintHook> unwired_print_hooks();

// A document printed again comes in two versions: as it is now, and as it stood when it was
// issued (its last change). While such a print runs, its offer tells the routing menu which
// version it routes, and the menu tells the print when the operator asks for the other one.
struct VersionOffer {
  bool as_issued = false;    // the version being routed
  bool other_asked = false;  // set by the routing menu: print the other version next
};
// The offer of the print running now; nullptr while the document printed has one version.
VersionOffer* version_offer();
// Makes `offer` the running print's offer for the lifetime of this object.
class OfferingVersions {
 public:
  explicit OfferingVersions(VersionOffer& offer);
  ~OfferingVersions();
  OfferingVersions(const OfferingVersions&) = delete;
  OfferingVersions& operator=(const OfferingVersions&) = delete;

 private:
  VersionOffer* outer_;
};

}  // namespace tillmora
