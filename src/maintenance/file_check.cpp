#include "maintenance/file_check.h"

#include <functional>

#include "files/text.h"
#include "screen/screen.h"

namespace tillmora {

namespace {

void on_line25_while(std::string_view message, const std::function<void()>& work) {
  SET_COLOURS(0x00, 0x07);
  SHOW(25, 1, centre(message, 80));
  screen::flush();
  work();
  SET_COLOURS(0x07, 0x00);
  BLANK(25, 1, 1, 80);
  // Back to the screens' own colours, so that what is shown next (the menu's clock) keeps them.
  SET_COLOURS();
  screen::flush();
}

}  // namespace

void build_keys_showing(KeyedFile& file, std::string_view message) {
  on_line25_while(message, [&] { file.build(); });
}

void show_until_key(std::string_view message) {
  on_line25_while(message, [] {
    SETCURSOR();
    ASK();
  });
}

void stop_for_good(std::string_view message) {
  for (;;) STOP(message);
}

}  // namespace tillmora
