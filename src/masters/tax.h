// Tax codes with their county names and rates: the table (the pick list of the document forms)
// and the update form.
#pragma once

namespace tillmora {

void TAXTBL();
void TAXFRM();

}  // namespace tillmora
