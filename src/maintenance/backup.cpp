#include "maintenance/backup.h"

#include <string>
#include <vector>

#include "files/install.h"
#include "files/keyed_file.h"
#include "maintenance/programs.h"
#include "shell/frame.h"

namespace tillmora {

void BACKUP_RESTORE() {
  static constexpr const char* kProgram = "ZEZUZUZI";
  Screen frame = frame_screen();
  ScreenGuard guard(frame);
  OPEN_SCREEN(frame);
  show_print_state();
  // The backup program copies data files; a server's shop is backed up with the server's tools.
  if (files::chosen_storage() == Storage::POSTGRESQL) {
    show_problem("The books of this shop are on a PostgreSQL server: back them up with pg_dump");
    return;
  }
  const std::vector<std::string> dirs = {exe_dir()};
  const std::string path = find_program(kProgram, dirs);
  std::string why;
  if (path.empty()) {
    why = "it is not in " + searched_places(dirs);
  } else {
    replace_program(path, {kProgram}, why);
    // Still here: the hand-over failed. A terminal started afresh shows a blank screen.
    OPEN_SCREEN(frame);
    show_print_state();
  }
  show_problem(std::string("The backup program ") + kProgram + " cannot be started: " + why);
}

}  // namespace tillmora
