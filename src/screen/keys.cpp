/*
 * Turns a key code into a label for people: the table gives the keys with names of their own, the
 * tests below it cover the runs of consecutive codes, and a code that matches nothing is shown as
 * its bare number, so an unknown code still yields text.
 */
#include "screen/keys.h"

#include <array>

namespace tillmora {

std::string key_name(int code) {
  struct Named {
    int code;
    const char* name;
  };
  static constexpr std::array<Named, 23> kNames = {{
      {ESC, "Esc"},          {ENTER, "Enter"},         {BACKSPACE, "Backspace"},
      {TAB, "Tab"},          {HOME, "Home"},           {UP, "Up"},
      {PGUP, "PgUp"},        {LEFT, "Left"},           {RIGHT, "Right"},
      {END, "End"},          {DOWN, "Down"},           {PGDN, "PgDn"},
      {INS, "Ins"},          {DEL, "Del"},             {SHIFT_ESC, "Shift+Esc"},
      {SHIFT_ENTER, "Shift+Enter"}, {SHIFT_TAB, "Shift+Tab"}, {CTRL_ESC, "Ctrl+Esc"},
      {CTRL_ENTER, "Ctrl+Enter"},   {CTRL_HOME, "Ctrl+Home"}, {CTRL_PGUP, "Ctrl+PgUp"},
      {CTRL_END, "Ctrl+End"},       {CTRL_PGDN, "Ctrl+PgDn"},
  }};
  for (const auto& n : kNames)
    if (n.code == code) return n.name;
  if (code >= F1 && code <= F10) return "F" + std::to_string(code - F1 + 1);
  // Letter codes are consecutive, so the distance from ALT_A picks the letter: 1091 - 1089 = 2,
  // giving "Alt+C".
  if (code >= ALT_A && code <= ALT_Z) return std::string("Alt+") + static_cast<char>('A' + code - ALT_A);
  if (code >= CTRL_A && code <= CTRL_Z) return std::string("Ctrl+") + static_cast<char>('A' + code - CTRL_A);
  if (code >= 32 && code < 127) return std::string("'") + static_cast<char>(code) + "'";
  // These are code page 437 bytes, not UTF-8, so the number is printed instead of the raw byte.
  if (code > 127 && code <= 254) return "char " + std::to_string(code);
  if (code == screen::BREAK_KEY) return "Ctrl-Break";
  if (code == screen::UNMAPPED_KEY) return "(character not in code page 437)";
  return "code " + std::to_string(code);
}

}  // namespace tillmora
