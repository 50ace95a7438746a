// The main menu's items and the procedure each one runs. The menu is drawn from this table and
// runs what it holds; an item whose procedure is not there yet beeps and the menu stays.
#pragma once
#include <array>
#include <functional>

namespace tillmora {

struct MenuItem {
  const char* text;
  int row, col;                // on the menu screen; the letter and its dash stand two columns left
  const char* procedure;       // the name of the procedure the item runs
  std::function<void()> run;   // empty while that procedure is not built
};

inline constexpr int kMenuItems = 32;
// Choices with a rule of their own in the menu.
inline constexpr int kChoiceArAging = 26;

// The items in choice order (choice 1 is element 0). Tests may put procedures of their own in.
std::array<MenuItem, kMenuItems>& menu_items();

}  // namespace tillmora
