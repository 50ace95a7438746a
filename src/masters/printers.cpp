#include "masters/printers.h"

#include <iterator>
#include <vector>

#include "files/records.h"
#include "masters/form.h"
#include "masters/table.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

// The setup form: the slots (printer, port) A to D, the pause field (kAccept), the save field. An
// invisible field stands where the engine expects the delete confirmation; the setup never
// deletes, so it is never reached.
const FieldTag kAccept{"accept the setup"};

// A name found through `key` (whatever its case) is accepted as typed; any other, a blank one
// included, opens the pick list, and the chosen record's name replaces it. Choosing nothing
// keeps the cursor on the field.
template <std::size_t N>
Check known_or_picked(Text<N>& value, Text<N>& key_field, const Key& key, void (*table)()) {
  key_field = value;
  if (key.file().get(key) == 0) return go_on();
  if (!pick(table)) return select(value);
  value = key_field;
  DISPLAY(value);
  return go_on();
}

std::vector<FieldCheck> setup_checks() {
  struct Slot {
    Text<20>* printer;
    Text<4>* port;
  };
  const Slot slots[] = {{&CFG.PNTRA, &CFG.PORTA}, {&CFG.PNTRB, &CFG.PORTB},
                        {&CFG.PNTRC, &CFG.PORTC}, {&CFG.PNTRD, &CFG.PORTD}};
  std::vector<FieldCheck> checks{{kAccept, [](Form& f) -> Check {
                                    if (f.key() == ENTER || f.key() == CTRL_ENTER) return go_on();
                                    BEEP();
                                    return select(kAccept);
                                  }}};
  for (std::size_t i = 0; i < std::size(slots); ++i) {
    const Slot s = slots[i];
    const bool slot_a = i == 0;
    const Field next = i + 1 < std::size(slots) ? Field(*slots[i + 1].printer) : Field(kAccept);
    checks.push_back({*s.printer, [s, slot_a, next](Form&) -> Check {
                        if (!slot_a && s.printer->blank()) {
                          // An unused slot has no port either.
                          s.port->clear();
                          DISPLAY();
                          return select(next);
                        }
                        return known_or_picked(*s.printer, PRN.ID, PRN_PNTR_KEY, VUPNTR);
                      }});
    checks.push_back({*s.port, [s, slot_a](Form&) -> Check {
                        if (!slot_a && s.printer->blank()) return go_on();
                        return known_or_picked(*s.port, POR.NAME, POR_PORT_KEY, VUPORT);
                      }});
  }
  return checks;
}

Item slot_entry(int row, int col, Var v, int width, const char* topic) {
  return entry(row, col, v, pic_text(width), OVERWRITE, topic).colours(0x70);
}

}  // namespace

void UPDCNFG() {
  static Form f({
      .file = &files::RP3CNFG,
      // No position: the screen layer puts the window beside the field it was opened from.
      .screen = {.height = 14, .width = 43, .colour = 0x5F, .help = "UPDCNFG",
                 .items = {box(1, 1, 14, 43, DOUBLE),
                           text(1, 14, "Setup Printer/Port"),
                           entry(2, 40),
                           text(4, 10, "Printer"), text(4, 33, "Port"),
                           text(5, 10, "───────"), text(5, 33, "────"),
                           text(6, 7, "A:"), slot_entry(6, 10, CFG.PNTRA, 20, "CFGPNTR"),
                           slot_entry(6, 33, CFG.PORTA, 4, "CFGPORT"),
                           text(7, 7, "B:"), slot_entry(7, 10, CFG.PNTRB, 20, "CFGPNTR"),
                           slot_entry(7, 33, CFG.PORTB, 4, "CFGPORT"),
                           text(8, 7, "C:"), slot_entry(8, 10, CFG.PNTRC, 20, "CFGPNTR"),
                           slot_entry(8, 33, CFG.PORTC, 4, "CFGPORT"),
                           text(9, 7, "D:"), slot_entry(9, 10, CFG.PNTRD, 20, "CFGPNTR"),
                           slot_entry(9, 33, CFG.PORTD, 4, "CFGPORT"),
                           pause(11, 12, "Press ENTER to accept").named(kAccept),
                           entry(11, 34), entry(11, 34)}},
      .message_row = 2, .message_col = 7,
      .checks = setup_checks(),
  });
  // The record is always number 1: a buffer that start-up filled without a read is taken as
  // that record's copy.
  if (files::RP3CNFG.pointer() == 0) keeping_buffer(files::RP3CNFG, [] { return files::RP3CNFG.get(1); });
  f.run();
}

void VUPNTR() {
  static KeyTable t(files::RP3PNTR, PRN_PNTR_KEY, {
      .screen = {.row = 5, .col = 25, .height = 16, .width = 32, .colour = 0x1B, .help = "VUPNTR",
                 .items = {box(1, 1, 16, 32, DOUBLE),
                           text(2, 9, "Select a Printer"),
                           text(3, 3, "Locate:"),
                           box(4, 2, 1, 30)}},
      .list_row = 5, .list_col = 3, .list_width = 28, .rows = 11, .lines = 1,
      .columns = {column(0, 5, PRN.ID, pic_text(20))},
      .locator = text_locator(PRN.ID, 20, 3, 11),
  });
  t.run();
}

void VUPORT() {
  static KeyTable t(files::RP3PORT, POR_PORT_KEY, {
      .screen = {.row = 8, .col = 29, .height = 10, .width = 24, .colour = 0x1B, .help = "VUPORT",
                 .items = {box(1, 1, 10, 24, DOUBLE),
                           text(2, 6, "Select a Port"),
                           box(3, 2, 1, 22)}},
      .list_row = 4, .list_col = 3, .list_width = 20, .rows = 5, .lines = 1,
      .columns = {column(0, 11, POR.NAME, pic_text(4))},
      .locator = Locator{},  // none: typed keys are ignored
  });
  t.run();
}

}  // namespace tillmora
