// Customers and customer types: their tables and update forms.
#pragma once

namespace tillmora {

void CSTTBL();
void CSTFRM();
void CSTTYPETBL();
void CSTTYPEFRM();

}  // namespace tillmora
