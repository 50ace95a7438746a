#include "maintenance/rebuild_keys.h"

#include <string>
#include <vector>

#include "files/install.h"
#include "files/records.h"
#include "files/settings.h"
#include "maintenance/file_check.h"
#include "maintenance/programs.h"
#include "screen/screen.h"

namespace tillmora {
namespace {

// In this order; CSTTYP.DAT and the printer files are not touched. The messages are this
// procedure's own (several differ from the start-up check's).
const CheckedFile kFiles[] = {
    {files::PRMMST, "REBUILDING KEY FILES FOR PRMMST"},
    {files::TAXMST, "REBUILDING KEY FILES FOR TAX MASTER"},
    {files::CSTMST, "REBUILDING KEY FILES FOR CUSTOMER MASTER"},
    {files::VNDMST, "REBUILDING KEY FILES FOR VENDOR MASTER"},
    {files::ITMMST, "REBUILDING KEY FILES FOR ITEM MASTER"},
    {files::VNDITM, "REBUILDING KEY FILES FOR VENDOR ITEM FILE"},
    {files::INVOICE, "REBUILDING KEY FILES FOR INVOICE FILE"},
    {files::INVITM, "REBUILDING KEY FILES FOR INVOICE ITEM FILE"},
    {files::SRETURN, "REBUILDING KEY FILES FOR SALES RETURN FILE"},
    {files::SRETITM, "REBUILDING KEY FILES FOR SALES RETURN ITEM FILE"},
    {files::PURCHASE, "REBUILDING KEY FILES FOR PURCHASE FILE"},
    {files::PURITM, "REBUILDING KEY FILES FOR PURCHASE ITEM FILE"},
    {files::RMA, "REBUILDING KEY FILES FOR RMA FILE"},
    {files::RMAITM, "REBUILDING KEY FILES FOR RMA ITEM FILE"},
    {files::SLSORD, "REBUILDING KEY FILES FOR SALES ORDER FILE"},
    {files::PURORD, "REBUILDING KEY FILES FOR PURCHASE ORDER FILE"},
    {files::RECD, "REBUILDING KEY FILES FOR RECEIVED FILE"},
    {files::PAYMENT, "REBUILDING KEY FILES FOR PAYMENT FILE"},
    {files::QUOTOUT, "REBUILDING KEY FILES FOR QUOTOUT FILE"},
    {files::POITM, "REBUILDING KEY FILES FOR POITM FILE"},
    {files::QOITM, "REBUILDING KEY FILES FOR QOITM FILE"},
    {files::SRLMST, "REBUILDING KEY FILES FOR SRLMST FILE"},
    {files::SLOITM, "REBUILDING KEY FILES FOR SLOITM FILE"},
    {files::SLSMST, "REBUILDING KEY FILES FOR SLSMST FILE"},
    {files::WORKORD, "REBUILDING KEY FILES FOR WORKORD FILE"},
    {files::WOITM, "REBUILDING KEY FILES FOR WOITM FILE"},
};

// Where the file utility is looked for before PATH: beside this program, and in ../bin, where a
// build tree keeps the programs when the running one is a test program beside them.
std::vector<std::string> utility_dirs() { return {exe_dir(), exe_dir() + "/../bin"}; }

// Hands a damaged data file (closed) to the file utility and waits for it to end; its outcome
// shows when the file is opened again.
void repair_with_utility(const std::string& name) {
  const std::vector<std::string> dirs = utility_dirs();
  const std::string path = find_program("CFIL", dirs);
  std::string why;
  if (path.empty())
    why = "it is not in " + searched_places(dirs);
  else if (run_and_wait(path, {"CFIL", setting("file_owner"), name, "/V"}, why))
    return;
  show_problem("The file utility CFIL cannot be started to repair " + name + ".DAT: " + why);
}

}  // namespace

void IDX_BUILD() {
  Screen wait{.row = 10, .col = 24, .height = 3, .width = 32, .colour = 0x5B,
              .items = {box(1, 1, 3, 32, SINGLE), text(2, 4, "Wait. Building Index Files.")}};
  ScreenGuard guard(wait);
  OPEN_SCREEN(wait);
  SETCURSOR();
  for (const CheckedFile& e : kFiles) {
    KeyedFile& f = e.file;
    const std::string name = f.layout().name;
    if (f.is_open()) f.close();
    const int rc = f.share();
    if (rc == NO_ERROR) continue;
    if (rc == KEY_FILE_MUST_BE_REBUILT) {
      build_keys_showing(f, e.message);
      continue;
    }
    if (rc == INVALID_DATA_FILE && &f != &files::PRMMST) {
      if (f.is_open()) f.close();
      repair_with_utility(name);
      f.share();
      continue;
    }
    stop_for_good("Cannot Open " + name + " - Error: " + ERROR());
  }
  CLOSE_SCREEN(wait);
}

}  // namespace tillmora
