#include "sales/invoices.h"

#include <algorithm>
#include <cmath>

#include "documents/document.h"
#include "documents/headers.h"
#include "documents/lookups.h"
#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "masters/customers.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "masters/salespeople.h"
#include "masters/serials.h"
#include "masters/stock.h"
#include "masters/table.h"
#include "masters/tax.h"
#include "sales/quotations.h"
#include "sales/sales_orders.h"
#include "shell/frame.h"
#include "shell/globals.h"

namespace tillmora {

namespace invoicing {
Run& current_run() {
  static Run r;
  return r;
}
}  // namespace invoicing

double invoice_balance() { return std::max(0.0, round_to(INV.INVAMT - INV.AMTPAID - INV.AMTRET, 2)); }

namespace {

using invoicing::current_run;

Value mark() { return Value(INV.AMTRET != 0 ? "*" : " "); }

std::vector<TableKey> invoice_table_keys(PrintHook receivables) {
  return {{F2, print_key(PrintHook::INVOICE)},
          {F3, print_key(PrintHook::PACKING_SLIP)},
          {F4, print_key(PrintHook::MAILING_LABEL)},
          {F5, print_key(receivables)},
          {ALT_P, toggle_print_to_screen, false}};
}

// Del is offered only on the invoice with the latest number (as this station last read it).
bool latest_invoice() { return INV.INVNO == PRM.INVNO; }

void no_invoices() {
  message_window({"Records not available in the Invoice Table.", "Press any key to go to the Main Menu."});
}

}  // namespace

void INVNMTBL() {
  static KeyTable t(files::INVOICE, INV_CSTKEY, {
      .screen = {.row = 1, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "INVTBL",
                 .items = {text(2, 14, "I N V O I C E S   B Y    C U S T O M E R    C O D E"),
                           text(3, 20, "Locate Customer Code"),
                           text(5, 3, "Customer"), text(5, 33, "Invoice"), text(5, 41, "Invoice"),
                           text(5, 51, "Invoice"), text(5, 62, "Amount"), text(5, 72, "Balance"),
                           text(6, 3, "Code   Customer Name"), text(6, 34, "#"), text(6, 41, "Date"),
                           text(6, 51, "Amount"), text(6, 62, "Paid"), text(6, 72, "Due"),
                           text(7, 1, std::string(80, '-')),
                           text(18, 28, "[  (*)   Sale Returned  ]"),
                           text(19, 2, "F2-Print Inv."), text(19, 22, "F3-Print Pck.Slp."),
                           text(19, 44, "F4-Mailing Label"), text(19, 64, "F5- Accts. Rec.")}},
      .list_row = 9, .list_col = 1, .list_width = 80, .rows = 9, .lines = 1,
      .columns = {column(0, 1, mark, pic_text(1)), column(0, 3, INV.CSTCD, pic_text(6)),
                  column(0, 10, [] { return Value(lookups::customer_name(INV.CSTCD).text.substr(0, 23)); }, pic_text(23)),
                  column(0, 34, INV.INVNO, pic_num(6)), column(0, 41, INV.DATE, pic_date()),
                  column(0, 50, INV.INVAMT, pic_num(9, 2)), column(0, 60, INV.AMTPAID, pic_num(9, 2)),
                  column(0, 70, [] { return Value(invoice_balance()); }, pic_num(10, 2))},
      .locator = text_locator(INV.CSTCD, 6, 3, 42),
      .form = INVFRM,
      .keys = invoice_table_keys(PrintHook::RECEIVABLES_BY_CUSTOMER),
      .may_delete = latest_invoice,
      .on_empty_return = no_invoices,
  });
  t.run();
}

static void invoice_number_table() {
  static KeyTable t(files::INVOICE, INV_NOKEY, {
      .screen = {.row = 1, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "INVTBL",
                 .items = {text(2, 13, "I N V O I C E S    B Y     I N V O I C E  N U M B E R"),
                           text(3, 22, "Locate Invoice#   :"),
                           text(5, 2, "Invoice"), text(5, 10, "Invoice"), text(5, 43, "Invoice"),
                           text(5, 52, "Deposit"), text(5, 60, "Received"), text(5, 71, "Balance"),
                           text(6, 3, "#"), text(6, 10, "Date"), text(6, 19, "Customer Name"), text(6, 43, "Amount"),
                           text(6, 52, "Amount"), text(6, 60, "Amount"), text(6, 71, "Due"),
                           text(7, 1, std::string(80, '-')),
                           text(18, 27, "[  (*)  -  Sale  Returned  ]"),
                           text(19, 2, "F2-Print Inv.     F3-Print Pck.Slp.    F4-Mailing Labl.   F5 - Accts.Rec.")}},
      .list_row = 9, .list_col = 1, .list_width = 80, .rows = 9, .lines = 1,
      .columns = {column(0, 1, mark, pic_text(1)), column(0, 3, INV.INVNO, pic_num(6)),
                  column(0, 10, INV.DATE, pic_date()),
                  column(0, 19, [] { return Value(lookups::customer_name(INV.CSTCD).text.substr(0, 22)); }, pic_text(22)),
                  column(0, 42, INV.INVAMT, pic_num(9, 2)), column(0, 52, INV.DEPOSIT, pic_num(8, 2)),
                  column(0, 60, INV.AMTPAID, pic_num(9, 2)),
                  column(0, 70, [] { return Value(invoice_balance()); }, pic_num(10, 2))},
      .locator = number_locator(INV.INVNO, 6, 3, 42),
      .form = INVFRM,
      .keys = invoice_table_keys(PrintHook::RECEIVABLES_BY_NUMBER),
      .may_delete = latest_invoice,
      .on_empty_return = no_invoices,
  });
  t.run();
}

void INVTBL() {
  static const FieldTag kStart{"start"}, kChoice{"number or code"};
  static Screen order{.row = 9, .col = 6, .height = 7, .width = 70, .colour = 0x1F, .help = "INVTBL",
                      .items = {box(1, 1, 7, 70, DOUBLE),
                                text(2, 4, "Table of Invoice in sequence of Invoice Number or Customer Code"),
                                entry(4, 60).named(kStart),
                                text(4, 12, "Choose Number or Code :"),
                                menu({choice(4, 37, "Number"), choice(4, 46, "Code")}, MenuStyle{.highlight = 0x70})
                                    .named(kChoice),
                                entry(4, 61)}};
  OPEN_SCREEN(order);
  SELECT(kStart);
  for (;;) {
    ALERT();
    ALERT(CTRL_ESC);
    ACCEPT();
    if (KEYCODE() == CTRL_ESC || (field_is(kStart) && KEYCODE() == ESC)) break;
    if (!field_is(kChoice)) continue;
    const int choice = CHOICE();
    CLOSE_SCREEN(order);
    if (choice == 2)
      INVNMTBL();
    else
      invoice_number_table();
    return;
  }
  CLOSE_SCREEN(order);
}

// ---------------------------------------------------------------------------------------------
// The invoice form.

namespace {

lookups::ShownNames g_names;

// Every cycle: the names of the codes, blank (and the looked-up record cleared) when unknown.
void refresh_lookups() { lookups::show_names(INV.SALEPERSON, INV.TAXCD, INV.CSTCD, INV.SHPCD, g_names); }

// ---------------------------------------------------------------------------------------------
// The sales order a new invoice is raised from: its header on the order's field, its lines after
// the save.

// The link of one run of the form: the open order that the order's field found (its position and
// its record as read then).
struct OrderLink {
  bool linked = false;
  int32_t position = 0;
  SLORecord order{};
};
OrderLink g_link;

// Marking the order at `position` completed would repeat the key of a completed order with the
// same number.
bool completed_twin(int32_t position) {
  return orders::order_on_file(SLO_KEY, SLO.COMPLETED, SLO.SONO, "Y", INV.SLONO.get(), position);
}

// The lines of order `sono` keep the stock rules of the invoice's line form: no more of an item
// than it has in stock, and for a serialised item no more units than it has in stock, one
// serialisation window per unit. The message that refuses the order; "" when it can be sold.
std::string order_beyond_stock(int32_t sono) {
  struct Need {
    std::string item;
    double qty = 0;
    int units = 0;
  };
  std::vector<Need> needs;
  const std::string soi = files::SLOITM.snapshot(), itm = files::ITMMST.snapshot();
  SOI.SONO = sono;
  for (int32_t p : document_lines(files::SLOITM, SOI_KEY, [sono] { return SOI.SONO == sono; })) {
    if (files::SLOITM.get(p) != 0) continue;
    const std::string item = SOI.ITMCDGRP.str();
    auto n = std::find_if(needs.begin(), needs.end(), [&](const Need& x) { return stock::same_code(x.item, item); });
    if (n == needs.end()) n = needs.insert(needs.end(), Need{item});
    n->qty += SOI.QTY;
    n->units += SOI.QTY > 0 ? static_cast<int>(std::ceil(SOI.QTY - 1e-9)) : 0;
  }
  std::string refused;
  for (const Need& n : needs) {
    ITM.CDGRP = n.item;
    if (files::ITMMST.get(ITM_KEY) != 0) continue;  // moves nothing: told when copied
    const bool beyond = stock::serialised(ITM.SERIAL)
                            ? n.units > ITM.QTYBAL || n.units > units_in_stock(n.item)
                            : round_to(n.qty, 2) > ITM.QTYBAL;
    if (beyond) {
      refused = "NOT ENOUGH STOCK: " + ITM.CDGRP.trimmed();
      break;
    }
  }
  files::SLOITM.restore(soi);
  files::ITMMST.restore(itm);
  return refused;
}

// The open order in the SLO buffer (at `position`) cannot be taken over: why, or "".
std::string order_refused(int32_t position) {
  if (completed_twin(position)) return orders::kCompletedOrderHasNumber;
  return order_beyond_stock(SLO.SONO.get());
}

Check link_sales_order(Form& f) {
  g_link.linked = false;
  if (REQUEST != REQ_ADD) {  // linked only when raised
    keep_stored(f, INV.SLONO);
    return go_on();
  }
  if (INV.SLONO == 0) return go_on();
  SLO.COMPLETED = "N";
  SLO.SONO = INV.SLONO.get();
  if (files::SLSORD.get(SLO_KEY) != 0) {
    if (!pick(SOTBL)) return select(INV.SLONO);
    INV.SLONO = SLO.SONO.get();
    DISPLAY(INV.SLONO);
    if (!(SLO.COMPLETED == "N")) return select(INV.SLONO);  // only an open order is invoiced
  }
  const int32_t position = files::SLSORD.pointer();
  if (const std::string refused = order_refused(position); !refused.empty())
    return orders::refuse(f, refused.c_str(), INV.SLONO);
  INV.CSTCD = SLO.CSTCD;
  INV.SHPCD = SLO.SHPCD;
  INV.SALEPERSON = SLO.SLMCD;
  INV.TAXCD = SLO.TAXCD;
  INV.CSTPURNO = SLO.CSTPONO;
  INV.DEPOSIT = static_cast<double>(SLO.DEPOSIT);
  INV.SHIPHAND = static_cast<double>(SLO.SHIPHAND);
  DISPLAY();
  g_link.linked = true;
  g_link.position = position;
  g_link.order = SLO;
  return go_on();
}

// Inside the unit that adds the invoice: the order is held and read again; false when another
// station changed it (or invoiced it) meanwhile.
bool linked_order_unchanged() {
  files::SLSORD.hold();
  if (files::SLSORD.get(g_link.position) == 0 && SLO == g_link.order) return true;
  if (files::SLSORD.held()) files::SLSORD.release();
  return false;
}

// Inside the unit that adds the invoice: the held order is marked completed. The order as read
// stays the one to compare with, should the unit be taken back.
bool close_linked_order() {
  SLO.COMPLETED = "Y";
  return files::SLSORD.put() == 0;
}

// A copied line in the INI buffer written with its stock movement inside the caller's unit; its
// position joins `added` when it stands.
stock::Movement add_copied_line(std::vector<int32_t>& added) {
  const stock::Movement m = stock::move({.op = stock::Op::INVOICE_LINE_ADDED,
                                         .line = stock::line(INI.ITMCDGRP, INI.QTY, INI.SERIALNO),
                                         .date = INV.DATE},
                                        [] { return files::INVITM.add(); });
  if (m.ok()) added.push_back(files::INVITM.pointer());
  return m;
}

// The same as one unit of work of its own, with the invoice's amount; what went wrong is told or
// stopped with once the unit has ended. True when the line stands.
bool write_copied_line() {
  stock::Movement m;
  std::vector<int32_t> added;
  std::string error;
  const bool ok = run_unit({files::INVITM, files::ITMMST, files::SRLMST, files::INVOICE}, [&] {
    m = add_copied_line(added);
    return m.ok() && invoicing::store_invoice_amount() == 0;
  }, error);
  if (ok) {
    auto& lines = current_run().lines_added;
    lines.insert(lines.end(), added.begin(), added.end());
  }
  if (ok || m.outcome() == stock::Outcome::UNIT_MISSING)
    stock::tell(m);
  else
    STOP(m.ok() ? error : m.message());
  return ok;
}

// The units of a serialised order line, one serialisation window each.
struct Units {
  double ordered = 0, done = 0, left = 0;
};
Units g_units;

// The serial number must name a unit in stock of the line's item, chosen from the pick list
// otherwise (which says so when the item has none: a sale never makes a unit).
Check serial_of_the_item() {
  if (stock::find_unit(INI.ITMCDGRP.view(), INI.SERIALNO.view()) != 0) return go_on();
  ITM.CDGRP = INI.ITMCDGRP;
  if (files::ITMMST.get(ITM_KEY) != 0) CLEAR(ITM);
  if (!pick(SERIALTBL)) return select(INI.SERIALNO);  // lists the units of the item in the ITM buffer
  INI.SERIALNO = SRL.SERIALNO;
  DISPLAY(INI.SERIALNO);
  return go_on();
}

Form& serialisation_window() {
  static Form f({
      .file = &files::INVITM,
      .screen = {.row = 7, .col = 14, .height = 11, .width = 53, .colour = 0x3F, .help = "INVSRLFRM",
                 .items = {box(1, 1, 11, 53, DOUBLE), text(2, 4, "I T E M   S E R I A L I Z A T I O N   F O R M"),
                           entry(9, 45),
                           text(4, 3, "Item Code :"), display(4, 15, INI.ITMCDGRP, pic_text(12)),
                           text(4, 30, "Qty.Purchased:"), display(4, 45, g_units.ordered, pic_num(7, 2)),
                           text(6, 3, "#Qty. Serialized      :"), display(6, 27, g_units.done, pic_num(7, 2)),
                           text(7, 3, "#Qty to be serialized :"), display(7, 27, g_units.left, pic_num(7, 2)),
                           text(9, 3, "Enter Serial Number   :"),
                           entry(9, 27, INI.SERIALNO, pic_text(15), UPPER, "INISRLNO"),
                           entry(9, 50), pause(9, 50, " ")}},
      .message_row = 3, .message_col = 12,
      .checks = {{INI.SERIALNO, [](Form&) { return serial_of_the_item(); }}},
      .write = [](Form&) -> Check {
        if (!write_copied_line()) return select(INI.SERIALNO);
        REQUEST = 0;
        return leave();
      },
  });
  return f;
}

void serialisation_notice() {
  static Screen s{.row = 6, .col = 13, .height = 5, .width = 55, .colour = 0x4F,
                  .items = {box(1, 1, 5, 55, DOUBLE), text(2, 4, "      Invoice item table is now updated.       "),
                            text(3, 3, "You may have to serialize some items in the table."),
                            text(4, 4, "          Press any key to continue.           ")}};
  OpenScreen shown(s);
  SETCURSOR();
  ASK();
}

// Leaving the serialisation window without a unit: true when the operator confirms with Y.
bool leave_without_serial() {
  static Text<1> answer;
  static Screen s{.row = 9, .col = 11, .height = 7, .width = 58, .colour = 0x4F, .help = "INVSRLFRM",
                  .items = {box(1, 1, 7, 58, DOUBLE), text(2, 3, "This item has to be serialized. Please enter serial#."),
                            text(3, 3, "The item will not be registered otherwise and system"),
                            text(4, 3, "integrity may be affected."),
                            text(6, 3, "Do you want to exit without serial# (Y/N)  :"),
                            entry(6, 48, answer, pic_text(1), REQUIRED | UPPER | AUTOCOMPLETE, "INVSRLFRM")}};
  answer = "";
  OpenScreen shown(s);
  SELECT();
  ALERT();
  ALERT(CTRL_ESC);
  ACCEPT();
  return answer == "Y";
}

// The invoice line of an order line, with `qty` and no serial number, in the INI buffer.
void line_of_order(const SOIRecord& line, double qty) {
  CLEAR(INI);
  INI.INVNO = INV.INVNO.get();
  INI.ITMCDGRP = line.ITMCDGRP;
  INI.QTY = qty;
  INI.RATE = static_cast<double>(line.RATE);
  INI.DISC = static_cast<double>(line.DISC);
}

// One unit of a serialised order line: a line of quantity 1 with its serial number. False when
// the operator left without one.
bool serialise_unit(const SOIRecord& line, int done) {
  g_units = {static_cast<double>(line.QTY), static_cast<double>(done), line.QTY - done};
  line_of_order(line, 1.0);
  const int request = REQUEST;
  for (;;) {
    REQUEST = REQ_ADD;
    serialisation_window().run();
    const bool written = REQUEST == 0;
    REQUEST = request;
    if (written) return true;
    if (leave_without_serial()) return false;
  }
}

// The order's lines as lines of the new invoice, each with its stock movement. The lines up to
// the first serialised one are copied with the invoice's header, in its unit of work
// (copy_plain_lines); the rest after it (copy_order_lines), each line in a unit of its own, since
// the operator gives serial numbers in between.
struct OrderCopy {
  std::vector<int32_t> order_lines;  // positions in SLOITM.DAT
  std::size_t next = 0;              // the first not copied yet
  stock::Movement told;              // an item not on file, told once the unit has ended
};
OrderCopy g_copy;

bool serialised_item(const Text<12>& code) {
  ITM.CDGRP = code;
  return files::ITMMST.get(ITM_KEY) == 0 && stock::serialised(ITM.SERIAL);
}

// Inside the header's unit: false when a line could not be written (error: its text).
bool copy_plain_lines(std::vector<int32_t>& added, std::string& error) {
  SOI.SONO = INV.SLONO.get();
  g_copy = {.order_lines = document_lines(files::SLOITM, SOI_KEY, [] { return SOI.SONO == INV.SLONO; })};
  for (; g_copy.next < g_copy.order_lines.size(); ++g_copy.next) {
    if (files::SLOITM.get(g_copy.order_lines[g_copy.next]) != 0) continue;
    if (serialised_item(SOI.ITMCDGRP)) return true;
    line_of_order(SOI, SOI.QTY);
    const stock::Movement m = add_copied_line(added);
    if (!m.ok()) {
      error = m.message();
      return false;
    }
    if (!m.message().empty()) g_copy.told = m;
  }
  return true;
}

// After the header's unit: the rest. False when the operator chose to leave the invoice from a
// serialisation window.
bool copy_order_lines() {
  for (; g_copy.next < g_copy.order_lines.size(); ++g_copy.next) {
    if (files::SLOITM.get(g_copy.order_lines[g_copy.next]) != 0) continue;
    const SOIRecord line = SOI;
    if (serialised_item(line.ITMCDGRP)) {
      serialisation_notice();
      for (int done = 0; done < line.QTY; ++done)
        if (!serialise_unit(line, done)) return false;
      continue;
    }
    line_of_order(line, line.QTY);
    write_copied_line();
  }
  return true;
}

// The money taken when a new invoice is saved: the payment of the payment window and the
// deposit, each as a receipt of its own, so that INV:AMTPAID is always the sum of the invoice's
// receipts. The receipts and the invoice's credit are one unit of work: all of them or none.
void record_payment_and_deposit(int32_t position) {
  const bool paid = current_run().payment_taken;
  if (!paid && INV.DEPOSIT == 0) return;
  if (paid) run_print_hook(PrintHook::PAYMENT_BELL);
  std::string error;
  const bool ok = run_unit({files::PRMMST, files::RECD, files::INVOICE}, [&] {
    double received = 0;
    char last_mode = ' ';
    std::string last_reference;
    auto add_receipt = [&] {
      REC.CSTCD = INV.CSTCD;
      REC.INVNO = INV.INVNO;
      if (add_next_numbered(files::RECD, REC.RECDNO, Counter::RECDNO) != 0) return false;
      received += REC.AMTRECD;
      last_mode = REC.CHK_CASH[0];
      last_reference = REC.CHQNO.str();
      return true;
    };
    if (paid) {
      REC.DT = INV.DATE;
      REC.CHQAMT = static_cast<double>(REC.AMTRECD);
      if (!add_receipt()) return false;
    }
    if (INV.DEPOSIT != 0) {
      CLEAR(REC);
      REC.CHK_CASH = "K";
      REC.CHQAMT = static_cast<double>(INV.DEPOSIT);
      REC.AMTRECD = static_cast<double>(INV.DEPOSIT);
      REC.DT = INV.DATE;
      if (g_link.linked) {  // the deposit was taken with the order
        REC.DT = g_link.order.DT.get();
        REC.CHQNO = g_link.order.CHQNO;
      }
      if (!add_receipt()) return false;
    }
    const std::string reference = last_mode == 'C' ? "CASH" : last_mode == 'G' ? "CHARGE" : last_reference;
    return rewrite_header(files::INVOICE, position, [&] {
      INV.AMTPAID += received;
      INV.CHQNO = reference;
    });
  }, error);
  if (!ok) STOP(error);
}

// Removes the lines at `positions` that belong to the invoice in the buffer, with their stock,
// inside the caller's unit; false when one could not be removed (error: its text).
bool remove_lines(const std::vector<int32_t>& positions, stock::Movement& told, std::string& error) {
  for (int32_t p : positions) {
    const stock::Movement m = invoicing::remove_line(p);
    if (!m.ok()) {
      error = m.message();
      return false;
    }
    if (!m.message().empty()) told = m;
  }
  return true;
}

// Inside the unit that abandons a new invoice: the order it was raised from, open again with its
// deposit (unless another station changed it meanwhile). False on a file error.
bool reopen_linked_order() {
  files::SLSORD.hold();
  if (files::SLSORD.get(g_link.position) != 0 || SLO.SONO != g_link.order.SONO || !(SLO.COMPLETED == "Y")) {
    if (files::SLSORD.held()) files::SLSORD.release();
    return true;
  }
  SLO.COMPLETED = "N";
  return files::SLSORD.put() == 0;
}

// Leaving a new invoice (Ctrl_Esc in its lines, Y in a serialisation window): the lines this run
// added go with their stock, and the money the header names without a receipt goes with them:
// its deposit is cleared and the order it was raised from is open again, to be invoiced anew
// with its deposit. One unit of work with the header's amount; the header stays.
void abandon_new_invoice(int32_t position) {
  auto& added = current_run().lines_added;
  stock::Movement told;
  std::string error;
  const bool linked = g_link.linked;
  if (!run_unit({files::INVITM, files::ITMMST, files::SRLMST, files::INVOICE, files::SLSORD}, [&] {
        if (!remove_lines(added, told, error) || invoicing::store_invoice_amount() != 0) return false;
        if (INV.DEPOSIT != 0 || INV.SLONO != 0) {
          if (!rewrite_header(files::INVOICE, position, [] {
                INV.DEPOSIT = 0.0;
                INV.SLONO = 0;
              }))
            return false;
        }
        return !linked || reopen_linked_order();
      }, error)) {
    STOP(error);
    return;
  }
  added.clear();
  g_link.linked = false;
  stock::tell(told);
}

// Deleting the latest invoice: its lines with their stock, its receipts, its number and its
// header, in one unit of work.
Check delete_invoice(Form& f) {
  const int32_t position = f.opened_at();
  stock::Movement told;
  std::string error;
  const bool ok = run_unit(
      {files::INVITM, files::ITMMST, files::SRLMST, files::RECD, files::PRMMST, files::INVOICE}, [&] {
        INI.INVNO = INV.INVNO;
        if (!remove_lines(document_lines(files::INVITM, INI_INVNOKEY, [] { return INI.INVNO == INV.INVNO; }), told,
                          error))
          return false;
        REC.INVNO = INV.INVNO;
        for (int32_t p : document_lines(files::RECD, REC_RECKEY1, [] { return REC.INVNO == INV.INVNO; }))
          if (files::RECD.get(p) != 0 || files::RECD.erase() != 0) return false;
        give_back_number(Counter::INVNO, INV.INVNO);
        // The header goes in every case; only the counter depends on the number being the latest.
        return files::INVOICE.get(position) == 0 && files::INVOICE.erase() == 0;
      },
      error);
  if (!ok) {
    STOP(error);
    return select(f.confirm_field());
  }
  stock::tell(told);
  REQUEST = 0;
  return leave();
}

// Adds the new invoice's header with its number, in one unit of work with the sales order it is
// raised from (marked completed) and the order's lines up to the first serialised one.
Check add_invoice(Form& f, Field resume) {
  if (g_link.linked) {  // checked again before anything is written: other stations go on meanwhile
    SLO = g_link.order;
    if (const std::string refused = order_refused(g_link.position); !refused.empty()) {
      g_link.linked = false;  // the operator passes the order's field again
      return orders::refuse(f, refused.c_str(), INV.SLONO);
    }
  }
  Numbered added = Numbered::FAILED;
  bool order_changed = false;
  std::vector<int32_t> lines;
  std::string error;
  const auto work = [&] {
    if (g_link.linked && !linked_order_unchanged()) {
      order_changed = true;
      return false;
    }
    added = add_numbered(files::INVOICE, INV.INVNO, Counter::INVNO);
    if (added == Numbered::FAILED) return false;
    if (added == Numbered::RENUMBERED) return true;  // the counter moved on: kept
    current_run().header = files::INVOICE.pointer();
    if (!g_link.linked) return true;
    if (!close_linked_order() || !copy_plain_lines(lines, error)) return false;
    return invoicing::store_invoice_amount() == 0;
  };
  const bool ok = g_link.linked ? run_unit({files::PRMMST, files::INVOICE, files::SLSORD, files::INVITM,
                                            files::ITMMST, files::SRLMST}, work, error)
                                : run_unit({files::PRMMST, files::INVOICE}, work, error);
  if (order_changed) {  // the operator passes the order's field again
    g_link.linked = false;
    MESSAGE = "CHANGED BY ANOTHER STATION";
    f.show_message();
    BEEP();
    return select(INV.SLONO);
  }
  if (!ok || added != Numbered::ADDED) {
    current_run().header = 0;
    if (files::SLSORD.held()) files::SLSORD.release();
    return numbered_outcome(ok ? added : Numbered::FAILED, error, resume);
  }
  if (g_link.linked) {
    current_run().lines_added = lines;
    stock::tell(g_copy.told);
  }
  files::INVOICE.get(current_run().header);
  return go_on();
}

Check save_invoice(Form& f) {
  if (REQUEST == REQ_DELETE) return delete_invoice(f);
  const Field resume = f.resume_field();
  if (REQUEST == REQ_CHANGE) {
    Check c = f.reread_and_compare();
    if (c.next != Check::Next::GO_ON) return c;
  }
  const bool adding = REQUEST == REQ_ADD;
  if (adding) {
    if (Check c = add_invoice(f, resume); c.next != Check::Next::GO_ON) return c;
  } else if (files::INVOICE.put() != 0) {
    STOP(ERROR());
    return select(resume);
  }
  f.position = files::INVOICE.pointer();
  f.saved = files::INVOICE.snapshot();
  current_run().header = f.position;
  if (adding && g_link.linked && !copy_order_lines()) current_run().leave_at_once = true;  // left from a serial window
  if (!current_run().leave_at_once) {
    const int request = REQUEST;
    REQUEST = REQ_CHANGE;
    INVITMTBL();
    REQUEST = request;
    files::INVOICE.get(f.position);
  }
  if (adding) {
    files::INVOICE.get(f.position);
    if (current_run().leave_at_once || current_run().lines_left_with == CTRL_ESC)
      abandon_new_invoice(f.position);  // the new invoice was left: its lines and its deposit go
    else
      record_payment_and_deposit(f.position);
  }
  REQUEST = 0;
  return leave();
}

Form& invoice_form() {
  static Form f({
      .file = &files::INVOICE,
      .screen = {.row = 1, .col = 1, .height = 15, .width = 80, .colour = 0x3F, .help = "INVFRM",
                 .items = {box(1, 1, 15, 80, DOUBLE), text(2, 30, "I N V O I C E    F O R M"),
                           entry(11, 62),
                           text(4, 9, "Invoice #  :"), entry(4, 22, INV.INVNO, pic_num(6), INSERT, "INVINVNO"),
                           text(4, 47, "Date  :"), entry(4, 55, INV.DATE, pic_date(), INSERT, "INVDATE"),
                           text(5, 9, "SalesOrder#:"), entry(5, 22, INV.SLONO, pic_num(6), INSERT, "INVSLONO"),
                           text(5, 47, "P.O.# :"), entry(5, 55, INV.CSTPURNO, pic_text(20), UPPER, "CSTPURNO"),
                           text(6, 10, "Salesperson:"), entry(6, 23, INV.SALEPERSON, pic_text(3), UPPER, "INVSMAN"),
                           display(6, 27, g_names.salesperson, pic_text(20)),
                           text(7, 9, "Ship Via   :"), entry(7, 22, INV.SHPVIA, pic_text(15), 0, "INVSHPVI"),
                           text(7, 40, "Ship.& Hand. :"), entry(7, 55, INV.SHIPHAND, pic_num(7, 2), INSERT, "INVSHPHN"),
                           text(8, 10, "Tax Code   :"), entry(8, 23, INV.TAXCD, pic_text(2), UPPER, "INVTXCD"),
                           text(8, 45, "Tax Rate :"), display(8, 55, TAX.TAXRATE, pic_num(5, 2)),
                           text(9, 10, "Tax Name   :"), display(9, 22, TAX.COUNTYNM, pic_text(20)),
                           text(9, 45, "Deposit :"), entry(9, 55, INV.DEPOSIT, pic_num(10, 2), INSERT, "INVDEPOS"),
                           text(10, 10, "Cust.Code  :"), entry(10, 23, INV.CSTCD, pic_text(6), UPPER, "INVCSTCD"),
                           display(10, 32, g_names.customer, pic_text(30)),
                           text(11, 10, "Ship.Code  :"), entry(11, 23, INV.SHPCD, pic_text(6), UPPER, "INVSHPCD"),
                           display(11, 32, g_names.ship_to, pic_text(30)),
                           text(12, 36, "R E M A R K S"),
                           entry(13, 11, INV.REMARKS, pic_text(60), WORDWRAP, "INVREM"),
                           entry(13, 75), pause(13, 75, " ")}},
      .message_row = 1, .message_col = 27,
      .key_field = INV.INVNO,
      .start_on_change = INV.DATE,
      // The number of a stored invoice ties its lines, receipts and return: it stays.
      .checks = {{INV.INVNO, [](Form& f) { return document_number(f, INV.INVNO, INV_NOKEY); }},
                 {INV.SLONO, link_sales_order},
                 {INV.SALEPERSON, [](Form&) { return lookups::salesperson(INV.SALEPERSON); }},
                 {INV.TAXCD, [](Form&) { return lookups::tax_code(INV.TAXCD); }},
                 {INV.CSTCD, [](Form&) -> Check {
                    CST.CD = INV.CSTCD;
                    if (files::CSTMST.get(CST_KEY) != 0) {
                      if (!pick(CSTTBL)) return select(INV.CSTCD);
                      INV.CSTCD = CST.CD;
                      INV.TERMS = CST.TERMS;
                    }
                    if (REQUEST == REQ_ADD) INV.TERMS = CST.TERMS;
                    DISPLAY();
                    return go_on();
                  }},
                 {INV.SHPCD, [](Form&) -> Check {
                    if (INV.SHPCD.blank()) return go_on();
                    CST.CD = INV.SHPCD;
                    if (files::CSTMST.get(CST_KEY) != 0) {
                      if (!pick(CSTTBL)) return select(INV.SHPCD);
                      INV.SHPCD = CST.CD;
                      DISPLAY(INV.SHPCD);
                    }
                    return go_on();
                  }}},
      .keys = {{F2, print_key(PrintHook::INVOICE)},
               {F3, print_key(PrintHook::PACKING_SLIP)},
               {F4, print_key(PrintHook::MAILING_LABEL)}},
      .before_wait = [](Form&) { refresh_lookups(); },
      .write = save_invoice,
  });
  return f;
}

}  // namespace

void INVFRM() {
  current_run() = {};
  g_link = {};
  NEWDOC = 0;
  if (REQUEST == REQ_ADD) {
    INV.DATE = today();
    NEWDOC = 1;
    INV.INVNO = propose_number(Counter::INVNO);
  }
  invoice_form().run();
  NEWDOC = 0;
}

}  // namespace tillmora
