#include "screen/key_decoder.h"

#include <array>
#include <cstdint>

#include "files/text.h"
#include "screen/keys.h"

namespace tillmora::screen {
namespace {

constexpr unsigned char kEsc = 0x1b;

// Modifier bits of the xterm parameter "1 + bits".
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// The F9 and F10 keys stand in for Ctrl+Esc and Ctrl+Enter, which plain terminals cannot send.
int with_fallbacks(int key) {
  if (key == F9) return CTRL_ESC;
  if (key == F10) return CTRL_ENTER;
  return key;
}

// Control bytes 0x01..0x1a: Ctrl+letter, except those that are keys of their own.
int control_byte(unsigned char b) {
  switch (b) {
    case 0x03: return BREAK_KEY;
    case 0x08: return BACKSPACE;  // many terminals send Ctrl+H for Backspace
    case 0x09: return TAB;
    case 0x0a: return CTRL_ENTER;  // Ctrl+J, also what some terminals send for Ctrl+Enter
    case 0x0d: return ENTER;
    default: break;
  }
  if (b >= 0x01 && b <= 0x1a) return CTRL_A + (b - 1);
  return NO_KEY;
}

// A key reported by its character code with modifiers (modifyOtherKeys and CSI-u).
int from_code(long code, int mods) {
  bool ctrl = mods & kCtrl, shift = mods & kShift, alt = mods & kAlt;
  switch (code) {
    case 13:
    case 57414:  // keypad Enter in the CSI-u form
      return ctrl ? CTRL_ENTER : shift ? SHIFT_ENTER : ENTER;
    case 27: return ctrl ? CTRL_ESC : shift ? SHIFT_ESC : ESC;
    case 9: return shift ? SHIFT_TAB : TAB;
    case 8:
    case 127: return BACKSPACE;
    default: break;
  }
  // Keypad digits and operators in the CSI-u form.
  if (code >= 57399 && code <= 57408) return '0' + static_cast<int>(code - 57399);
  static constexpr std::array<char, 5> kKeypadOps = {'.', '/', '*', '-', '+'};
  if (code >= 57409 && code <= 57413) return kKeypadOps[code - 57409];
  if (code >= 57344) return NO_KEY;  // other functional keys of that form
  if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) {
    char c = static_cast<char>(code);
    if (ctrl) {
      switch (c | 0x20) {
        case 'c': return BREAK_KEY;
        case 'i': return TAB;
        case 'm': return ENTER;
        case 'j': return CTRL_ENTER;
        default: return ctrl_key(c);
      }
    }
    if (alt) return alt_key(c);
    if (shift && c >= 'a') return c - 32;
    return c;
  }
  if (code >= 32 && code < 127) return ctrl || alt ? NO_KEY : static_cast<int>(code);
  unsigned char b;
  if (code > 127 && code < 0x110000 && unicode_to_cp437(static_cast<char32_t>(code), b) && b < 255)
    return b;
  return UNMAPPED_KEY;
}

// Ctrl with Home, End, PgUp, PgDn has codes of its own; other modified keys count as the key.
int apply_mods(int key, int mods) {
  if (mods & kCtrl) {
    switch (key) {
      case HOME: return CTRL_HOME;
      case END: return CTRL_END;
      case PGUP: return CTRL_PGUP;
      case PGDN: return CTRL_PGDN;
      default: break;
    }
  }
  if (key == TAB && (mods & kShift)) return SHIFT_TAB;
  if (key == ENTER && (mods & kCtrl)) return CTRL_ENTER;
  if (key == ENTER && (mods & kShift)) return SHIFT_ENTER;
  return with_fallbacks(key);
}

// CSI n ~ (and rxvt's CSI n ^ / $ / @): the number names the key.
int tilde_key(long n) {
  switch (n) {
    case 1:
    case 7: return HOME;
    case 2: return INS;
    case 3: return DEL;
    case 4:
    case 8: return END;
    case 5: return PGUP;
    case 6: return PGDN;
    case 11: return F1;
    case 12: return F2;
    case 13: return F3;
    case 14: return F4;
    case 15: return F5;
    case 17: return F6;
    case 18: return F7;
    case 19: return F8;
    case 20: return F9;
    case 21: return F10;
    default: return NO_KEY;
  }
}

// The final letter of CSI 1;m X and of SS3 X.
int letter_key(unsigned char f) {
  switch (f) {
    case 'A': return UP;
    case 'B': return DOWN;
    case 'C': return RIGHT;
    case 'D': return LEFT;
    case 'H': return HOME;
    case 'F': return END;
    case 'P': return F1;
    case 'Q': return F2;
    case 'R': return F3;
    case 'S': return F4;
    case 'Z': return SHIFT_TAB;
    case 'M': return ENTER;  // keypad Enter
    default: return NO_KEY;
  }
}

// SS3 forms of the keypad in application mode: digits and operators as typed.
int ss3_key(unsigned char f) {
  if (f >= 'p' && f <= 'y') return '0' + (f - 'p');
  switch (f) {
    case 'j': return '*';
    case 'k': return '+';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: return with_fallbacks(letter_key(f));
  }
}

struct Csi {
  std::array<long, 4> p{};  // parameters; a sub-parameter after ':' is dropped
  int count = 0;
  unsigned char private_mark = 0;  // '<', '=', '>', '?' before the parameters
  unsigned char final = 0;
  std::size_t length = 0;  // whole sequence, from the Esc
};

// Reads CSI parameters ; final. Returns false while the sequence is incomplete.
bool parse_csi(std::string_view s, Csi& out) {
  std::size_t i = 2;
  if (i < s.size() && s[i] >= '<' && s[i] <= '?') out.private_mark = static_cast<unsigned char>(s[i++]);
  long cur = 0;
  bool have = false, sub = false;
  for (; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= '0' && c <= '9') {
      if (!sub && cur < 10000000) cur = cur * 10 + (c - '0');
      have = true;
    } else if (c == ';') {
      if (out.count < 4) out.p[out.count++] = have ? cur : 0;
      cur = 0;
      have = false;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= 0x20 && c <= 0x2f) {
      // intermediate bytes: kept in the length only
    } else if (c >= 0x40 && c <= 0x7e) {
      if (have && out.count < 4) out.p[out.count++] = cur;
      out.final = c;
      out.length = i + 1;
      return true;
    } else {
      // a byte that cannot be part of the sequence: end it here as unknown
      out.final = 0;
      out.length = i;
      return true;
    }
  }
  return false;
}

int mods_of(long param) { return param > 1 ? static_cast<int>(param - 1) : 0; }

int csi_key(const Csi& c) {
  if (c.private_mark) return NO_KEY;  // replies to queries, not keys
  long p1 = c.count > 0 ? c.p[0] : 0;
  long p2 = c.count > 1 ? c.p[1] : 0;
  switch (c.final) {
    case '~':
      if (p1 == 27) return from_code(c.count > 2 ? c.p[2] : 0, mods_of(p2));  // modifyOtherKeys
      return apply_mods(tilde_key(p1), mods_of(p2));
    case '^': return apply_mods(tilde_key(p1), kCtrl);  // rxvt: Ctrl
    case '@': return apply_mods(tilde_key(p1), kCtrl | kShift);
    case '$': return apply_mods(tilde_key(p1), kShift);
    case 'u': return from_code(p1, mods_of(p2));
    default: return apply_mods(letter_key(c.final), mods_of(p2));
  }
}

// Bytes a UTF-8 character takes, from its lead byte (0 when it cannot lead).
std::size_t utf8_length(unsigned char b) {
  if (b >= 0xf0 && b <= 0xf4) return 4;
  if (b >= 0xe0) return b <= 0xef ? 3 : 0;
  if (b >= 0xc2) return 2;
  return 0;
}

Decoded decode_utf8(std::string_view s, bool final) {
  unsigned char lead = static_cast<unsigned char>(s[0]);
  std::size_t len = utf8_length(lead);
  if (len == 0) return {UNMAPPED_KEY, 1};
  if (s.size() < len) return final ? Decoded{UNMAPPED_KEY, s.size()} : Decoded{NO_KEY, 0};
  char32_t u = len == 2 ? lead & 0x1f : len == 3 ? lead & 0x0f : lead & 0x07;
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    if ((c & 0xc0) != 0x80) return {UNMAPPED_KEY, k};
    u = (u << 6) | (c & 0x3f);
  }
  unsigned char b;
  if (unicode_to_cp437(u, b) && b >= 0x80 && b < 255) return {b, len};
  return {UNMAPPED_KEY, len};
}

Decoded decode_escape(std::string_view s, bool final) {
  if (s.size() < 2) return final ? Decoded{ESC, 1} : Decoded{NO_KEY, 0};
  unsigned char c = static_cast<unsigned char>(s[1]);
  if (c == '[') {
    // The Linux console's F1..F5: ESC [ [ A..E.
    if (s.size() >= 3 && s[2] == '[') {
      if (s.size() < 4) return final ? Decoded{ESC, 1} : Decoded{NO_KEY, 0};
      unsigned char f = static_cast<unsigned char>(s[3]);
      int key = f >= 'A' && f <= 'E' ? F1 + (f - 'A') : NO_KEY;
      return {key, 4};
    }
    Csi csi;
    if (!parse_csi(s, csi)) return final ? Decoded{ESC, 1} : Decoded{NO_KEY, 0};
    return {csi.final ? csi_key(csi) : NO_KEY, csi.length};
  }
  if (c == 'O') {
    if (s.size() < 3) return final ? Decoded{alt_key('O'), 2} : Decoded{NO_KEY, 0};
    // xterm puts the modifier between SS3 and the key: Ctrl + keypad Enter is ESC O 5 M.
    std::size_t i = 2;
    long mods = 0;
    while (i < s.size() && i < 6 && s[i] >= '0' && s[i] <= '9') mods = mods * 10 + (s[i++] - '0');
    if (i == 2) return {ss3_key(static_cast<unsigned char>(s[2])), 3};
    if (i >= s.size()) return final ? Decoded{UNMAPPED_KEY, i} : Decoded{NO_KEY, 0};
    return {apply_mods(ss3_key(static_cast<unsigned char>(s[i])), mods_of(mods)), i + 1};
  }
  // Esc followed at once by a letter: Alt+letter.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return {alt_key(static_cast<char>(c)), 2};
  return {ESC, 1};
}

}  // namespace

Decoded decode_key(std::string_view s, bool final) {
  unsigned char b = static_cast<unsigned char>(s[0]);
  if (b == kEsc) return decode_escape(s, final);
  if (b == 0x7f) return {BACKSPACE, 1};
  if (b < 0x20) return {control_byte(b), 1};
  if (b < 0x80) return {b, 1};
  return decode_utf8(s, final);
}

}  // namespace tillmora::screen
