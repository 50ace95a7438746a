// Salespeople: their table (the pick list of the sales document forms) and update form. Codes
// may repeat: the key allows duplicates and the form does not test them.
#pragma once

namespace tillmora {

void SLSTBL();
void SLSFRM();

}  // namespace tillmora
