// Turns the bytes a terminal sends into key codes. Pure functions over byte strings, driven by
// constant tables per terminal family (xterm, tmux, VTE, the Linux console, rxvt), including
// xterm's modifyOtherKeys and the CSI-u form; the terminal backend feeds them what it reads.
#pragma once
#include <cstddef>
#include <string_view>

namespace tillmora::screen {

struct Decoded {
  int key = 0;           // a key code, NO_KEY, BREAK_KEY or UNMAPPED_KEY
  std::size_t used = 0;  // bytes taken; 0 when more bytes are needed to decide
};

// Decodes the first key at the start of `bytes`. With `final` false an incomplete sequence (a
// lone Esc, half a CSI sequence or UTF-8 character) asks for more bytes (used = 0); with `final`
// true (no more bytes came in time) it is decided as it stands: a lone Esc is the Esc key.
// `bytes` must not be empty.
Decoded decode_key(std::string_view bytes, bool final);

}  // namespace tillmora::screen
