#include "sales/rmas.h"

#include <optional>
#include <string>

#include "documents/document.h"
#include "documents/headers.h"
#include "documents/lookups.h"
#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/records.h"
#include "files/text.h"
#include "maintenance/books_check.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "masters/serials.h"
#include "masters/stock.h"
#include "masters/table.h"
#include "masters/vendors.h"
#include "sales/quotations.h"
#include "shell/globals.h"

namespace tillmora {

namespace {

// Items belong to the authorisation number as the key compares it (without regard to case).
bool same_authorisation() { return stock::same_code(RMI.RMANO.view(), RMA.RMANO.view()); }

// While the item table of a deleted RMA is open, its items can be taken back but none added.
bool g_header_deleted = false;
struct HeaderDeleted {
  HeaderDeleted() { g_header_deleted = true; }
  ~HeaderDeleted() { g_header_deleted = false; }
  HeaderDeleted(const HeaderDeleted&) = delete;
  HeaderDeleted& operator=(const HeaderDeleted&) = delete;
};

// An RMA's items are never deleted with it, so it has no line number for the header's delete.
Long g_no_line_number;

// Deleting an RMA deletes its record only: the items stay with the authorisation number (another
// RMA may carry it), and the item table follows so that items still away can be taken back one
// by one. The sequence number is not given back.
Check delete_rma(Form& f) {
  if (files::RMA.get(f.opened_at()) != 0) {
    STOP(ERROR());
    return select(f.confirm_field());
  }
  const RMARecord gone = RMA;
  if (files::RMA.erase() != 0) {
    STOP(ERROR());
    return select(f.confirm_field());
  }
  RMA = gone;
  RMI.RMANO = RMA.RMANO;
  if (!document_lines(files::RMAITM, RMI_KEY, same_authorisation).empty()) {
    const HeaderDeleted deleted;
    REQUEST = REQ_CHANGE;
    RMAITMTBL();
  }
  REQUEST = 0;
  return leave();
}

Check save_rma(Form& f) {
  if (REQUEST == REQ_DELETE) return delete_rma(f);
  return save_header(f, {RMA.RMASEQNO, Counter::RMANO, files::RMAITM, RMI_KEY, g_no_line_number},
                             RMAITMTBL);
}

Form& rma_form() {
  static Form f({
      .file = &files::RMA,
      .screen = {.row = 1, .col = 1, .height = 21, .width = 80, .colour = 0x3F, .help = "RMAFRM",
                 .items = {box(1, 1, 21, 80, DOUBLE),
                           text(2, 17, "V E N D O R   R E P A I R   U P D A T E   F O R M"),
                           text(3, 25, "["), text(3, 56, "]"),
                           entry(3, 56),
                           text(4, 4, "RMA Seq No   :"), entry(4, 19, RMA.RMASEQNO, pic_num(6), REQUIRED | INSERT, "RMASEQNO"),
                           text(4, 57, "Date :"), entry(4, 64, RMA.DT, pic_date(), INSERT, "RMADT"),
                           text(5, 4, "Ship Via     :"), entry(5, 19, RMA.SHIPVIA, pic_text(10), 0, "RMASHPVI"),
                           text(5, 57, "RMA# :"), entry(5, 64, RMA.RMANO, pic_text(8), REQUIRED | UPPER, "RMARMANO"),
                           text(7, 4, "Vendor Code  :"), entry(7, 19, RMA.VNDCD, pic_text(6), UPPER, "RMAVNDCD"),
                           text(8, 4, "Vendor Name  :"), display(8, 19, VND.CONM, pic_text(30)),
                           text(8, 56, "Phone :"), display(8, 64, VND.WRKPHONE, pic_text(15)),
                           text(10, 4, "CustomerCode :"), entry(10, 19, RMA.CSTCD, pic_text(6), UPPER, "RMACSTCD"),
                           text(10, 50, "Work Phone# :"), display(10, 64, CST.WRKPHONE, pic_text(15)),
                           text(11, 4, "CustomerName :"), display(11, 19, CST.NAME, pic_text(30)),
                           text(11, 50, "Home Phone# :"), display(11, 64, CST.HOMEPHONE, pic_text(15)),
                           text(13, 4, "Complete ?   :"), entry(13, 19, RMA.COMPLETED, pic_text(1), UPPER, "RMACOMP"),
                           text(13, 53, "Priority :"), entry(13, 64, RMA.PRIORITY, pic_text(1), UPPER, "RMAPRIO"),
                           text(14, 31, "[ R E M A R K S ]"),
                           entry(15, 11, RMA.REMARK1, pic_text(60), WORDWRAP, "RMARMARK"),
                           entry(16, 11, RMA.REMARK2, pic_text(60), WORDWRAP, "RMARMARK"),
                           entry(17, 11, RMA.REMARK3, pic_text(60), WORDWRAP, "RMARMARK"),
                           entry(18, 11, RMA.REMARK4, pic_text(60), WORDWRAP, "RMARMARK"),
                           text(19, 25, "[ A C T I O N   D E S I R E D ]"),
                           entry(20, 11, RMA.ACTION, pic_text(60), WORDWRAP, "RMAACTIN"),
                           entry(20, 69), pause(20, 69, " ")}},
      .message_row = 3, .message_col = 26,
      .key_field = RMA.RMASEQNO,
      .start_on_change = RMA.DT,
      .checks = {{RMA.RMASEQNO, [](Form&) -> Check {
                    if (RMA.RMASEQNO == 0) {
                      BEEP();
                      return select(RMA.RMASEQNO);
                    }
                    return go_on();
                  }},
                 {RMA.RMANO, [](Form& f) -> Check {
                    // The authorisation number of a stored RMA ties its items: it stays.
                    keep_stored(f, RMA.RMANO);
                    if (RMA.RMANO.blank()) {
                      BEEP();
                      return select(RMA.RMANO);
                    }
                    return go_on();
                  }},
                 {RMA.VNDCD, [](Form&) { return lookups::vendor(RMA.VNDCD); }},
                 {RMA.CSTCD, [](Form&) { return lookups::customer(RMA.CSTCD); }},
                 {RMA.COMPLETED, [](Form&) -> Check {
                    if (Check c = orders::completion_flag(RMA.COMPLETED); c.next != Check::Next::GO_ON) return c;
                    if (REQUEST == REQ_ADD) RMA.PRIORITY = "1";  // its own field may change it afterwards
                    DISPLAY(RMA.PRIORITY);
                    return go_on();
                  }}},
      .keys = {{F2, print_key(PrintHook::RMA)}},
      .before_wait =
          [](Form&) {
            read_or_clear(VND_KEY, VND.CD, RMA.VNDCD);
            read_or_clear(CST_KEY, CST.CD, RMA.CSTCD);
            DISPLAY();
          },
      .write = save_rma,
  });
  return f;
}

// ---------------------------------------------------------------------------------------------
// The items. An item is away from stock while its return date is 0; once the date is filled in
// and the receipt confirmed it is back, and stays back.

bool serialised() { return stock::serialised(ITM.SERIAL); }

enum class Received { YES, NO, LEAVE };

// "Item Has Been Received Back?": Y or N in either case, confirmed with Enter; anything else
// beeps and asks again. A letter typed replaces the one in the field (the field is one letter
// wide, so the letters are taken here rather than typed after the one already there).
Received received_back() {
  static Text<1> answer;
  static Screen window{.row = 10, .col = 18, .height = 5, .width = 44, .colour = 0x4F, .help = "RMIOVRDT",
                       .items = {box(1, 1, 5, 44, DOUBLE), text(3, 3, "Item Has Been Received Back? Give Y/N"),
                                 entry(3, 41, answer, pic_text(1), REQUIRED | UPPER, "RMIOVRDT")}};
  answer = " ";
  const OpenScreen open(window);
  for (;;) {
    SELECT();
    ALERT();
    ALERT(CTRL_ESC);
    ALERT(' ', 255);  // the printable characters
    ACCEPT();
    const int key = KEYCODE();
    if (key == ESC || key == CTRL_ESC) return Received::LEAVE;
    if (key >= ' ' && key <= 255) {
      answer = std::string(1, static_cast<char>(cp437_upper(static_cast<unsigned char>(key))));
      DISPLAY();
      continue;
    }
    if (answer == "Y") return Received::YES;
    if (answer == "N") return Received::NO;
    BEEP();
    answer = " ";
    DISPLAY();
  }
}

// An item dated but not received back stays away (the books check reads the same note).
bool dated_but_away(int32_t position) {
  return position != 0 && files::RMAITM.note(books::not_back_note(position)) != 0;
}

// The stock an item's write moves, from the item as it is stored (what was sent) and as it will
// be. `back`: the operator confirmed that the item dated now was received back.
std::optional<stock::Request> item_movement(const Form& f, bool back) {
  const RMIRecord stored = stored_record<RMIRecord>(f);
  const stock::Line sent = stock::line(stored.ITMCDGRP, stored.QTY, stored.SERIALNO);
  const stock::Line line = stock::line(RMI.ITMCDGRP, RMI.QTY, RMI.SERIALNO);
  const bool away = stored.OVERDT == 0 || dated_but_away(f.opened_at());
  switch (REQUEST) {
    case REQ_ADD:
      // An item added with a return date (one that another station removed meanwhile) is back.
      if (RMI.OVERDT != 0) return std::nullopt;
      return stock::Request{.op = stock::Op::RMA_LINE_ADDED, .line = line};
    case REQ_CHANGE:
      if (!away) return std::nullopt;  // back already: nothing is away to move
      if (back) return stock::Request{.op = stock::Op::RMA_LINE_RETURNED, .line = sent};
      return stock::Request{.op = stock::Op::RMA_LINE_CHANGED, .line = line, .before = sent};
    default:
      if (!away) return std::nullopt;
      return stock::Request{.op = stock::Op::RMA_LINE_DELETED, .line = sent};
  }
}

Check save_item(Form& f) {
  // The answer is asked before the unit of work opens: it never waits for a key inside one.
  Received answer = Received::NO;
  const bool dating = REQUEST == REQ_CHANGE && stored_record<RMIRecord>(f).OVERDT == 0 && RMI.OVERDT != 0;
  if (dating) {
    answer = received_back();
    if (answer == Received::LEAVE) return leave();  // nothing saved
  }
  const bool back = dating && answer == Received::YES;
  // Not back: the date stays and the item stays away from stock, marked so beside the item; the
  // mark goes with the item.
  const int32_t at = f.opened_at();
  const AlsoWritten mark{{}, [dating, back, at] {
                           const std::string name = books::not_back_note(at);
                           if (dating && !back && REQUEST == REQ_CHANGE) return files::RMAITM.add_to_note(name, 1);
                           if (REQUEST == REQ_DELETE && at != 0) {
                             const int64_t v = files::RMAITM.note(name);
                             return v == 0 ? 0 : files::RMAITM.add_to_note(name, -v);
                           }
                           return 0;
                         }};
  return write_line(f, [&f, back] { return item_movement(f, back); }, RMI.SERIALNO, mark);
}

Form& item_form() {
  static Form f({
      .file = &files::RMAITM,
      .screen = {.row = 16, .col = 1, .height = 5, .width = 80, .colour = 0x3F, .help = "RMAITMFRM",
                 .items = {box(1, 1, 5, 80, DOUBLE),
                           text(2, 3, "Item Code   Item Name                   Serial Num.    Stock  Qty Dt Over"),
                           text(3, 2, std::string(78, '-')),
                           entry(4, 62),
                           entry(4, 3, RMI.ITMCDGRP, pic_text(12), UPPER, "INIITMCD"),
                           display(4, 16, ITM.DESC1, pic_text(25)),
                           display(4, 58, ITM.QTYBAL, pic_num(5, 0, {.sign = true})),
                           entry(4, 42, RMI.SERIALNO, pic_text(15), UPPER, "INISRLNO"),
                           entry(4, 64, RMI.QTY, pic_num(4), INSERT, "INIQTY"),
                           entry(4, 69, RMI.OVERDT, pic_date(), INSERT, "RMIOVRDT"),
                           entry(4, 78), pause(4, 78, " ")}},
      .message_row = 1, .message_col = 25,
      .key_field = RMI.ITMCDGRP,
      .start_on_change = RMI.OVERDT,
      .checks = {{RMI.ITMCDGRP, [](Form&) { return line_item(RMI.ITMCDGRP, RMI.SERIALNO, RMI.QTY); }},
                 {RMI.SERIALNO, [](Form& f) -> Check {
                    if (!serialised()) return no_serial_number(RMI.SERIALNO, RMI.QTY);
                    if (REQUEST == REQ_CHANGE &&
                        stock::same_code(RMI.ITMCDGRP.view(), stored_record<RMIRecord>(f).ITMCDGRP.view())) {
                      keep_stored(f, RMI.SERIALNO);  // a changed item keeps the unit that was sent
                    } else if (stock::find_unit(RMI.ITMCDGRP.view(), RMI.SERIALNO.view()) == 0) {
                      // A unit of this item in stock: the item's serial numbers to choose from.
                      if (!pick(SERIALTBL)) return select(RMI.SERIALNO);
                      RMI.SERIALNO = SRL.SERIALNO;
                    }
                    RMI.QTY = 1;
                    DISPLAY();
                    return select(RMI.OVERDT);
                  }},
                 {RMI.QTY, [](Form& f) -> Check {
                    if (serialised()) {  // one unit an item
                      RMI.QTY = 1;
                      DISPLAY();
                      return go_on();
                    }
                    if (REQUEST == REQ_ADD && RMI.QTY > ITM.QTYBAL) {
                      MESSAGE = "Crnt Stock < Qty Entered";
                      f.show_message();
                      BEEP();
                      return select(RMI.QTY);
                    }
                    return go_on();
                  }},
                 {RMI.OVERDT, [](Form& f) -> Check {
                    if (REQUEST == REQ_ADD && RMI.OVERDT != 0) {
                      // An item is sent first and received back later: a new one has no return date.
                      RMI.OVERDT = 0;
                      DISPLAY();
                      BEEP();
                      return select(RMI.OVERDT);
                    }
                    if (RMI.OVERDT == 0 && stored_record<RMIRecord>(f).OVERDT != 0) {
                      keep_stored(f, RMI.OVERDT);  // an item received back stays received
                      return select(RMI.OVERDT);
                    }
                    return go_on();
                  }}},
      .keys = {{F2, print_key(PrintHook::RMA)}},
      .before_wait =
          [](Form&) {
            read_or_clear(ITM_KEY, ITM.CDGRP, RMI.ITMCDGRP);
            DISPLAY();
          },
      .write = save_item,
  });
  return f;
}

}  // namespace

void RMATBL() {
  static KeyTable t(files::RMA, RMA_KEY, {
      .screen = {.row = 1, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "RMATBL",
                 .items = {text(2, 27, "V E N D O R    R E P A I R S"), text(4, 25, "Locate Vendor Code :"),
                           text(6, 2, "Vendor Code      Vendor Name           RMA#    RMAseq#  Date Complete? Priority"),
                           text(7, 1, std::string(80, '-')),
                           text(19, 24, "F2 - Print Vendor Repair Details")}},
      .list_row = 8, .list_col = 1, .list_width = 80, .rows = 10, .lines = 1,
      .columns = {column(0, 3, RMA.VNDCD, pic_text(6)),
                  column(0, 10,
                         [] {
                           read_or_clear(VND_KEY, VND.CD, RMA.VNDCD);
                           return Value(VND.CONM);
                         },
                         pic_text(30)),
                  column(0, 41, RMA.RMANO, pic_text(8)), column(0, 50, RMA.RMASEQNO, pic_num(6)),
                  column(0, 57, RMA.DT, pic_date()), column(0, 68, RMA.COMPLETED, pic_text(1)),
                  column(0, 76, RMA.PRIORITY, pic_text(1))},
      // The key begins with the completed flag and the priority: the vendor is looked for among
      // the open RMAs of the priority every RMA starts with.
      .locator = Locator{6, 4, 46,
                         [](const std::string& typed) {
                           RMA.COMPLETED = "N";
                           RMA.PRIORITY = "1";
                           RMA.VNDCD = typed;
                         }},
      .form = RMAFRM,
      .keys = {{F2, print_key(PrintHook::RMA)}},
  });
  t.run();
}

void RMAFRM() {
  if (REQUEST == REQ_ADD) {
    RMA.DT = today();
    RMA.RMASEQNO = propose_number(Counter::RMANO);
  }
  rma_form().run();
}

void RMAITMTBL() {
  static ListTable t(line_list(files::RMAITM, RMI_KEY, [] { RMI.RMANO = RMA.RMANO; }, same_authorisation),
                     {
                         // As tall as the RMA form, which it covers; the item form stands in its lower half.
                         .screen = {.row = 1, .col = 1, .height = 21, .width = 80, .colour = 0x1B, .help = "RMAITMTBL",
                                    .items = {box(1, 1, 21, 80, DOUBLE),
                                              text(2, 7, "Item Code      Item Name                 Serial No     Qty.  Over Dt"),
                                              text(3, 2, std::string(78, '-')), text(12, 2, std::string(78, '-')),
                                              text(13, 36, "F2 - Print")}},
                         .list_row = 4, .list_col = 2, .list_width = 78, .rows = 8, .lines = 1,
                         .columns = {column(0, 7, RMI.ITMCDGRP, pic_text(12)),
                                     column(0, 20,
                                            [] { return item_name_of(RMI.ITMCDGRP); },
                                            pic_text(25)),
                                     column(0, 46, RMI.SERIALNO, pic_text(15)), column(0, 62, RMI.QTY, pic_num(4)),
                                     column(0, 68, RMI.OVERDT, pic_date())},
                         .locator = Locator{},  // none: typed keys are ignored
                         .form = RMAITMFRM,
                         .keys = {{F2, print_key(PrintHook::RMA), false}},
                         .pick_help = kLinesPickHelp,
                         .normal_help = kLinesNormalHelp,
                     });
  t.run();
}

void RMAITMFRM() {
  if (REQUEST == REQ_ADD && g_header_deleted) {  // no new items for a deleted RMA
    BEEP();
    return;
  }
  RMI.RMANO = RMA.RMANO;
  item_form().run();
}

}  // namespace tillmora
