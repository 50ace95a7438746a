// Company setup: the single company parameter record (name, address, document counters, finance
// rate) and, in a second window, the header and footer lines printed on documents.
#pragma once

namespace tillmora {

void PRMFRM();

}  // namespace tillmora
