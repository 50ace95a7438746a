// Vendors: their table (also the pick list of every form that names a vendor) and update form.
#pragma once

namespace tillmora {

void VNDTBL();
void VNDFRM();

}  // namespace tillmora
