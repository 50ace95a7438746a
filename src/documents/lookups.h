// The lookups of a document header's codes (tax code, salesperson, customer, vendor) with their
// pick lists, and the names shown beside the codes in forms and table rows. Reads the master
// files only.
#pragma once
#include <string>

#include "files/fields.h"
#include "masters/form.h"
#include "screen/screen.h"

namespace tillmora::lookups {

// The check of a header's code field: the code is looked up in its master file; one not on file
// opens that file's table as a pick list and the chosen record's code replaces it. Nothing
// chosen: the code's field is selected again. The record found stays in its buffer.
Check tax_code(Text<2>& code);
Check salesperson(Text<3>& code);
Check customer(Text<6>& code);
Check ship_to(Text<6>& code);  // a blank code is accepted
Check vendor(Text<6>& code);

// The names shown beside a header's codes.
struct ShownNames {
  Text<20> salesperson;
  Text<30> customer, ship_to;
};
// Read again each cycle of the form: a code not on file shows blanks (its record cleared). The
// TAX and CST buffers are left on the tax code and the bill-to customer.
void show_names(const Text<3>& salesperson, const Text<2>& tax, const Text<6>& customer, const Text<6>& ship_to,
                ShownNames& names);

// The customer's name for a table row (blank when the customer is not on file); the CST buffer
// holds what was read.
Value customer_name(const Text<6>& code);
// The company name of a vendor, blank when there is no such vendor; the VND buffer is kept.
std::string vendor_company(const Text<6>& code);

}  // namespace tillmora::lookups
