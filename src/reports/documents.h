// Printed documents of the sales documents (through the report layer and the routing).
#pragma once

namespace tillmora {

// The mailing label of the invoice in the INV buffer: packing slip number and date, and the
// bill-to customer's name and address.
void BILLTO();

}  // namespace tillmora
