// Key codes as the procedures see them in KEYCODE(): the extended codes of the special keys and,
// for a printable character, its code page 437 byte value (32 to 254).
#pragma once
#include <string>

namespace tillmora {

inline constexpr int ESC = 256;
inline constexpr int ENTER = 257;
inline constexpr int BACKSPACE = 258;
inline constexpr int TAB = 259;
inline constexpr int HOME = 261;
inline constexpr int UP = 262;
inline constexpr int PGUP = 263;
inline constexpr int LEFT = 265;
inline constexpr int RIGHT = 266;
inline constexpr int END = 268;
inline constexpr int DOWN = 269;
inline constexpr int PGDN = 270;
inline constexpr int INS = 271;
inline constexpr int DEL = 272;
inline constexpr int SHIFT_ESC = 273;
inline constexpr int SHIFT_ENTER = 274;
inline constexpr int SHIFT_TAB = 276;
inline constexpr int CTRL_ESC = 279;
inline constexpr int CTRL_ENTER = 280;
inline constexpr int CTRL_HOME = 283;
inline constexpr int CTRL_PGUP = 284;
inline constexpr int CTRL_END = 287;
inline constexpr int CTRL_PGDN = 288;

inline constexpr int F1 = 2049;
inline constexpr int F2 = 2050;
inline constexpr int F3 = 2051;
inline constexpr int F4 = 2052;
inline constexpr int F5 = 2053;
inline constexpr int F6 = 2054;
inline constexpr int F7 = 2055;
inline constexpr int F8 = 2056;
inline constexpr int F9 = 2057;
inline constexpr int F10 = 2058;

inline constexpr int ALT_A = 1089;
inline constexpr int ALT_B = 1090;
inline constexpr int ALT_C = 1091;
inline constexpr int ALT_D = 1092;
inline constexpr int ALT_E = 1093;
inline constexpr int ALT_F = 1094;
inline constexpr int ALT_G = 1095;
inline constexpr int ALT_H = 1096;
inline constexpr int ALT_I = 1097;
inline constexpr int ALT_J = 1098;
inline constexpr int ALT_K = 1099;
inline constexpr int ALT_L = 1100;
inline constexpr int ALT_M = 1101;
inline constexpr int ALT_N = 1102;
inline constexpr int ALT_O = 1103;
inline constexpr int ALT_P = 1104;
inline constexpr int ALT_Q = 1105;
inline constexpr int ALT_R = 1106;
inline constexpr int ALT_S = 1107;
inline constexpr int ALT_T = 1108;
inline constexpr int ALT_U = 1109;
inline constexpr int ALT_V = 1110;
inline constexpr int ALT_W = 1111;
inline constexpr int ALT_X = 1112;
inline constexpr int ALT_Y = 1113;
inline constexpr int ALT_Z = 1114;

inline constexpr int CTRL_A = 577;
inline constexpr int CTRL_B = 578;
inline constexpr int CTRL_C = 579;
inline constexpr int CTRL_D = 580;
inline constexpr int CTRL_E = 581;
inline constexpr int CTRL_F = 582;
inline constexpr int CTRL_G = 583;
inline constexpr int CTRL_H = 584;
inline constexpr int CTRL_I = 585;
inline constexpr int CTRL_J = 586;
inline constexpr int CTRL_K = 587;
inline constexpr int CTRL_L = 588;
inline constexpr int CTRL_M = 589;
inline constexpr int CTRL_N = 590;
inline constexpr int CTRL_O = 591;
inline constexpr int CTRL_P = 592;
inline constexpr int CTRL_Q = 593;
inline constexpr int CTRL_R = 594;
inline constexpr int CTRL_S = 595;
inline constexpr int CTRL_T = 596;
inline constexpr int CTRL_U = 597;
inline constexpr int CTRL_V = 598;
inline constexpr int CTRL_W = 599;
inline constexpr int CTRL_X = 600;
inline constexpr int CTRL_Y = 601;
inline constexpr int CTRL_Z = 602;

// Alt or Ctrl with a letter ('a'..'z' or 'A'..'Z'); 0 for anything else.
constexpr int alt_key(char letter) {
  char l = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter;
  return l >= 'A' && l <= 'Z' ? ALT_A + (l - 'A') : 0;
}
constexpr int ctrl_key(char letter) {
  char l = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter;
  return l >= 'A' && l <= 'Z' ? CTRL_A + (l - 'A') : 0;
}

constexpr bool is_printable_key(int code) { return code >= 32 && code <= 254; }

namespace screen {
// Codes that never reach a procedure: the layer acts on them itself.
inline constexpr int NO_KEY = 0;          // input that means no key (an unknown sequence)
inline constexpr int BREAK_KEY = 3;       // Ctrl+C, taken as Ctrl-Break
inline constexpr int UNMAPPED_KEY = 4095; // a typed character that code page 437 lacks (beeps)
}  // namespace screen

// A readable name for a key code ("Ctrl+Enter", "F1", "'a'"), for the key test program and
// test messages.
std::string key_name(int code);

}  // namespace tillmora
