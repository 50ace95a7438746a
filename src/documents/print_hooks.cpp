/*
 * Keeps one function per hook in an array indexed by the enumerator's value, and one pointer to
 * the innermost running print's version offer. A key from print_key holds just the hook and looks
 * its function up when pressed, so it can be built before the hook is plugged in.
 */
#include "documents/print_hooks.h"

#include <array>

namespace tillmora {

static std::array<std::function<void()>, kPrintHooks>& hooks() {
  static std::array<std::function<void()>, kPrintHooks> registry;
  return registry;
}

std::string_view print_hook_name(PrintHook hook) {
  // The order must follow the enumerators, whose values are the indexes.
  static constexpr std::array<std::string_view, kPrintHooks> names = {
      "INVOICE",     "PACKING_SLIP", "MAILING_LABEL", "RECEIVABLES_BY_NUMBER", "RECEIVABLES_BY_CUSTOMER",
      "PAYMENT_BELL", "RECEIPT",     "RECEIPT_DETAILS", "QUOTATION",           "SALES_ORDER",
      "SALES_RETURN", "WORK_ORDER",  "RMA",           "PURCHASE_ORDER",        "PURCHASE_LABEL",
      "PAYABLES_BY_NUMBER", "PAYABLES_BY_VENDOR", "VENDOR_PRICE_LIST", "ITEM_VENDOR_LIST"};
  return names[static_cast<int>(hook)];
}

void set_print_hook(PrintHook hook, std::function<void()> print) { hooks()[static_cast<int>(hook)] = std::move(print); }

void run_print_hook(PrintHook hook) {
  // A copy: the report it runs may plug hooks in or out meanwhile.
  const std::function<void()> print = hooks()[static_cast<int>(hook)];
  if (print) print();
}

std::function<void()> print_key(PrintHook hook) {
  return [hook] { run_print_hook(hook); };
}

std::vector<PrintHook> unwired_print_hooks() {
  std::vector<PrintHook> unwired;
  for (int i = 0; i < kPrintHooks; ++i)
    if (!hooks()[i]) unwired.push_back(static_cast<PrintHook>(i));
  return unwired;
}

static VersionOffer*& running_offer() {
  static VersionOffer* offer = nullptr;
  return offer;
}

VersionOffer* version_offer() { return running_offer(); }

// The outer offer is remembered and put back by the destructor, so prints may nest; `offer` must
// outlive this object.
OfferingVersions::OfferingVersions(VersionOffer& offer) : outer_(running_offer()) { running_offer() = &offer; }
OfferingVersions::~OfferingVersions() { running_offer() = outer_; }

}  // namespace tillmora
