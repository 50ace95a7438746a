#include "masters/serials.h"

#include <functional>

#include "files/records.h"
#include "files/text.h"
#include "masters/form.h"
#include "masters/stock.h"
#include "masters/table.h"
#include "shell/globals.h"

namespace tillmora {

// The list entries of the records of `key` from the value in the buffer on, as long as the
// record's item code names `item` (as the key compares), sorted by the upper-case serial
// number. Only that stretch of the key is read, with read-ahead.
template <std::size_t A, std::size_t B>
static void entries_of_item(KeyedFile& f, const Key& key, const std::string& item, const Text<A>& code,
                            const Text<B>& serial, std::vector<ListEntry>& out) {
  f.buffer();
  f.set(key, key);
  while (f.next() == 0 && stock::same_code(code.view(), item)) out.push_back({f.pointer(), cp437_upper(serial.view())});
  f.free_buffer();
}

static std::string padded(const char* help) { return fit(help, 80); }

// A pick list that only chooses: Ins, Ctrl_Enter and Del do nothing.
static const char* const kChooseHelp = " F1 -Help                 Enter -Choose                     Esc -Exit ";

// The units of the item in the ITM buffer; `form`: added, changed and deleted through it.
static ListTable serial_table(std::function<void()> form) {
  return ListTable(
      ListSource{.file = &files::SRLMST,
                 .build = [](std::vector<ListEntry>& out) {
                   const std::string item = ITM.CDGRP.str();
                   CLEAR(SRL);
                   SRL.ITMCDGRP = item;
                   entries_of_item(files::SRLMST, SRL_KEY, item, SRL.ITMCDGRP, SRL.SERIALNO, out);
                 },
                 .sort_text = [] { return cp437_upper(SRL.SERIALNO.view()); }},
      {
          .screen = {.row = 3, .col = 47, .height = 18, .width = 32, .colour = 0x1B, .help = "SERIALTBL",
                     .items = {box(1, 1, 18, 32, DOUBLE),
                               text(2, 6, "I T E M   S E R I A L #"),
                               text(4, 4, "Item Code   Serial Number"),
                               box(5, 2, 1, 30)}},
          .list_row = 6, .list_col = 2, .list_width = 30, .rows = 12, .lines = 1,
          .columns = {column(0, 3, SRL.ITMCDGRP, pic_text(12)), column(0, 16, SRL.SERIALNO, pic_text(15))},
          .locator = Locator{},  // none: typed keys are ignored
          .form = form,
          .pick_help = padded(form ? " F1 -Help   Ins -Add  Enter -Choose  Ctrl_Enter -Change  Del -Delete  Esc -Exit "
                                   : kChooseHelp),
          .normal_help = padded(" F1 -Help      Ins -Add       Enter -Change        Del -Delete        Esc -Exit "),
      });
}

int units_in_stock(std::string_view item) {
  const std::string srl = files::SRLMST.snapshot();
  int n = 0;
  CLEAR(SRL);
  SRL.ITMCDGRP = item;
  files::SRLMST.set(SRL_KEY, SRL_KEY);
  while (files::SRLMST.next() == 0 && stock::same_code(SRL.ITMCDGRP.view(), item)) ++n;
  files::SRLMST.restore(srl);
  return n;
}

void SERIALTBL() {
  static ListTable t = serial_table(SERIALFRM);
  // Pick mode serves the lines that take a unit out of stock: it only chooses among the units in
  // stock, since a unit made there would be sold without ever having been received.
  static ListTable units = serial_table(nullptr);
  if (ITM.SERIAL == "N" || ITM.SERIAL == "n") return;
  if (REQUEST != REQ_PICK) return t.run();
  if (units_in_stock(ITM.CDGRP.view()) == 0) {
    MESSAGE = kNoUnitInStock;
    BEEP();
    return;
  }
  units.run();
}

void SERIALFRM() {
  static Form f({
      .file = &files::SRLMST,
      .screen = {.row = 20, .col = 43, .height = 5, .width = 38, .colour = 0x3F,
                 .items = {box(1, 1, 5, 38, DOUBLE),
                           text(2, 4, "["), text(2, 35, "]"),
                           entry(2, 36),
                           text(4, 5, "Serial No.:"), entry(4, 17, SRL.SERIALNO, pic_text(15), 0, "SRLSRLNO"),
                           entry(4, 32), pause(4, 32, " ")}},
      .message_row = 2, .message_col = 5,
      // A serial number always belongs to the item whose table opened the form.
      .before_wait = [](Form&) { SRL.ITMCDGRP = ITM.CDGRP; },
  });
  f.run();
}

void ITMSRLTBL() {
  static Text<12> item;  // the item whose purchases are listed (the PRI buffer changes meanwhile)
  static ListTable t(
      ListSource{.file = &files::PURITM,
                 .build = [](std::vector<ListEntry>& out) {
                   CLEAR(PRI);
                   PRI.ITMCDGRP = item;
                   entries_of_item(files::PURITM, PRI_SERIALKEY, item.str(), PRI.ITMCDGRP, PRI.SERIALNO, out);
                 },
                 .sort_text = [] { return cp437_upper(PRI.SERIALNO.view()); }},
      {
          .screen = {.row = 3, .col = 28, .height = 18, .width = 26, .colour = 0x1B, .help = "ITMSRLTBL",
                     .items = {box(1, 1, 18, 26, DOUBLE),
                               text(2, 5, "S E R I A L #   O F"),
                               text(3, 3, "Item Code:"), display(3, 13, item, pic_text(12)),
                               text(4, 7, "Serial Number"),
                               box(5, 2, 1, 24)}},
          .list_row = 6, .list_col = 2, .list_width = 24, .rows = 12, .lines = 1,
          .columns = {column(0, 6, PRI.SERIALNO, pic_text(15))},
          .locator = Locator{},
          // A pick list only: no form, so Ins, Ctrl_Enter and Del do nothing, and an item never
          // purchased returns at once with nothing chosen.
          .pick_help = padded(kChooseHelp),
          .normal_help = padded(kChooseHelp),
      });
  item = PRI.ITMCDGRP;
  t.run();
}

}  // namespace tillmora
