/*
 * The checks hand code_on_file a code with its key, the buffer's code field and its table. The
 * name functions put the code in the shared record buffer and read by key, taking a blank code or
 * a nonzero get as not found. A lookup therefore replaces what its buffer held, except in
 * vendor_company, which reads inside keeping_buffer.
 */
#include "documents/lookups.h"

#include "files/records.h"
#include "masters/customers.h"
#include "masters/salespeople.h"
#include "masters/tax.h"
#include "masters/vendors.h"
#include "shell/globals.h"

namespace tillmora::lookups {

Check tax_code(Text<2>& code) { return code_on_file(code, TAX_KEY, TAX.CD, TAXTBL); }

Check salesperson(Text<3>& code) { return code_on_file(code, SLM_KEY, SLM.CD, SLSTBL); }

Check customer(Text<6>& code) { return code_on_file(code, CST_KEY, CST.CD, CSTTBL); }

Check ship_to(Text<6>& code) { return code.blank() ? go_on() : customer(code); }

Check vendor(Text<6>& code) { return code_on_file(code, VND_KEY, VND.CD, VNDTBL); }

void show_names(const Text<3>& salesperson, const Text<2>& tax, const Text<6>& customer, const Text<6>& ship_to,
                ShownNames& names) {
  SLM.CD = salesperson;
  if (salesperson.blank() || files::SLSMST.get(SLM_KEY) != 0) CLEAR(SLM);
  names.salesperson = SLM.NM;
  TAX.CD = tax;
  if (tax.blank() || files::TAXMST.get(TAX_KEY) != 0) CLEAR(TAX);
  // CST serves two reads here. The ship-to name is copied out before the bill-to read reuses the
  // buffer, and that second read must stay last.
  CST.CD = ship_to;
  names.ship_to = !ship_to.blank() && files::CSTMST.get(CST_KEY) == 0 ? CST.NAME.str() : "";
  CST.CD = customer;
  if (customer.blank() || files::CSTMST.get(CST_KEY) != 0) CLEAR(CST);
  names.customer = CST.NAME;
  DISPLAY();
}

Value customer_name(const Text<6>& code) {
  CST.CD = code;
  if (code.blank() || files::CSTMST.get(CST_KEY) != 0) return Value(std::string(30, ' '));
  return Value(CST.NAME);
}

std::string vendor_company(const Text<6>& code) {
  return keeping_buffer(files::VNDMST, [&] {
    VND.CD = code;
    return !code.blank() && files::VNDMST.get(VND_KEY) == 0 ? VND.CONM.str() : std::string(30, ' ');
  });
}

}  // namespace tillmora::lookups
