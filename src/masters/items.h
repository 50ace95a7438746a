// Items: the item table (also the pick list of every line form and item report prompt) and the
// item form, which opens the item's serial numbers after every write.
#pragma once

namespace tillmora {

void ITMTBL();
void ITMFRM();

}  // namespace tillmora
