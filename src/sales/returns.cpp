#include "sales/returns.h"

#include <optional>
#include <string>
#include <vector>

#include "documents/document.h"
#include "documents/headers.h"
#include "documents/lookups.h"
#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "files/unit.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "masters/stock.h"
#include "masters/table.h"
#include "sales/quotations.h"
#include "shell/frame.h"
#include "shell/globals.h"

namespace tillmora {

namespace {

// The line in the SLI buffer is one of the return in the SRE buffer.
bool line_of_return() { return SLI.SRNO == SRE.SRNO; }

// What the lines a return writes or removes by itself (not through its line form) leave to tell
// once their unit of work has ended: an item not on file (its line stands), or the failure that
// took the unit back.
struct LineMoves {
  stock::Movement missing;
  std::string failure;
  // The line in the SLI buffer with the stock of `op`, paired with `write` as stock.h pairs them,
  // in the caller's unit (which names SRETITM, ITMMST and SRLMST). False when nothing was written.
  bool line(stock::Op op, const std::function<int()>& write) {
    const stock::Movement m = stock::move({.op = op, .line = stock::line(SLI.ITMCDGRP, SLI.QTY, SLI.SERIALNO)}, write);
    if (m.outcome() == stock::Outcome::ITEM_MISSING) missing = m;
    if (!m.ok()) failure = m.message();
    return m.ok();
  }
  void tell(bool done, const std::string& error) const {
    if (done)
      stock::tell(missing);
    else
      STOP(failure.empty() ? error : failure);
  }
};

// The invoice's amount returned, set under a hold so that what other stations write into the
// invoice meanwhile (a receipt) stays. A return whose invoice is gone credits nothing. 0 or the
// file code.
int credit_invoice(double amount) {
  INV.INVNO = SRE.INVNO;
  if (files::INVOICE.get(INV_NOKEY) != 0) return 0;
  return rewrite_header(files::INVOICE, files::INVOICE.pointer(), [amount] { INV.AMTRET = amount; }) ? 0 : ERRORCODE();
}

bool same_money(double a, double b) { return round_to(a, 2) == round_to(b, 2); }

// The return's amount and its invoice's credit always change together, in one unit of work
// (nested in the caller's, if any), and only when either differs from `amount`. The SRE buffer
// then holds the return as stored. 0 or the file code.
int store_amount(int32_t header, double amount) {
  if (files::SRETURN.get(header) != 0) return ERRORCODE();
  INV.INVNO = SRE.INVNO;
  const bool credited = files::INVOICE.get(INV_NOKEY) != 0 || same_money(INV.AMTRET, amount);
  if (same_money(SRE.SREAMT, amount) && credited) return 0;
  files::Unit unit{files::SRETURN, files::INVOICE};
  if (!rewrite_header(files::SRETURN, header, [amount] { SRE.SREAMT = amount; })) return ERRORCODE();
  if (int rc = credit_invoice(amount)) return rc;
  return unit.commit();
}

double stored_subtotal();
Totals return_totals(double subtotal);

// A new return takes the invoice's lines over once its header is saved. Each copied line brings
// its goods (and the unit it sold) back into stock, as a line entered by hand does, so that
// deleting or changing it later moves stock from what it really brought back. The copied lines,
// their stock and serial records, and the return's amount with the invoice's credit are one
// unit: all the lines or none.
void take_over_invoice_lines(int32_t header) {
  LineMoves moves;
  std::string error;
  const bool done = run_unit(
      {files::SRETITM, files::ITMMST, files::SRLMST, files::SRETURN, files::INVOICE},
      [&] {
        INI.INVNO = SRE.INVNO;
        for (int32_t p : document_lines(files::INVITM, INI_INVNOKEY, [] { return INI.INVNO == SRE.INVNO; })) {
          if (files::INVITM.get(p) != 0) continue;
          CLEAR(SLI);
          SLI.SRNO = SRE.SRNO;
          SLI.ITMCDGRP = INI.ITMCDGRP;
          SLI.SERIALNO = INI.SERIALNO;
          SLI.QTY = INI.QTY;
          SLI.RATE = INI.RATE;
          SLI.DISC = INI.DISC;
          if (!moves.line(stock::Op::RETURN_LINE_ADDED, [] { return files::SRETITM.add(); })) return false;
        }
        return store_amount(header, return_totals(stored_subtotal()).amount) == 0;
      },
      error);
  files::SRETURN.get(header);
  moves.tell(done, error);
}

// Another return is already against the invoice (SRE:INVKEY is unique).
bool invoice_returned(const Form& f) {
  return keeping_buffer(files::SRETURN, [&f] {
    return files::SRETURN.get(SRE_INVKEY) == 0 && files::SRETURN.pointer() != f.position;
  });
}

// Deleting a return undoes it: the goods of its lines leave stock again (their units too, when
// still there), the invoice is no longer credited, and the number is given back when it is the
// latest. All of it is one unit: the return is there whole or gone whole.
Check delete_return(Form& f) {
  LineMoves moves;
  std::string error;
  const bool done = run_unit(
      {files::SRETURN, files::PRMMST, files::SRETITM, files::ITMMST, files::SRLMST, files::INVOICE},
      [&] {
        if (files::SRETURN.get(f.opened_at()) != 0 || files::SRETURN.erase() != 0) return false;
        const SRERecord gone = SRE;
        give_back_number(Counter::SRNO, gone.SRNO);
        SLI.SRNO = gone.SRNO;
        for (int32_t p : document_lines(files::SRETITM, SLI_KEY, line_of_return)) {
          if (files::SRETITM.get(p) != 0) continue;  // gone meanwhile
          if (!moves.line(stock::Op::RETURN_LINE_DELETED, [] { return files::SRETITM.erase(); })) return false;
        }
        SRE = gone;
        return credit_invoice(0) == 0;
      },
      error);
  moves.tell(done, error);
  if (!done) return select(f.confirm_field());
  REQUEST = 0;
  return leave();
}

Check save_return(Form& f) {
  if (REQUEST == REQ_DELETE) return delete_return(f);
  if (REQUEST == REQ_ADD && invoice_returned(f)) {
    // One return per invoice: the write is refused and the form stays where the operator was.
    MESSAGE = "CREATES DUPLICATE KEY";
    f.show_message();
    BEEP();
    return select(f.resume_field());
  }
  // The line table leaves the return's amount credited to the invoice (store_amount).
  return save_header(f, {SRE.SRNO, Counter::SRNO, files::SRETITM, SLI_KEY, SLI.SRNO}, SLSRTNITMTBL, [&f] {
    if (REQUEST == REQ_ADD) take_over_invoice_lines(f.position);
  });
}

Form& return_form() {
  static Form f({
      .file = &files::SRETURN,
      .screen = {.row = 1, .col = 1, .height = 10, .width = 80, .colour = 0x3F, .help = "SLSRTNFRM",
                 .items = {box(1, 1, 10, 80, DOUBLE), text(2, 25, "S A L E S   R E T U R N   F O R M"),
                           text(3, 25, "["), text(3, 56, "]"),
                           entry(6, 53),
                           text(4, 7, "Sales Return#  :"), entry(4, 24, SRE.SRNO, pic_num(6), INSERT, "SRESRNO"),
                           text(4, 57, "Date :"), entry(4, 64, SRE.DT, pic_date(), INSERT, "SREDT"),
                           text(5, 7, "Invoice #      :"), entry(5, 24, SRE.INVNO, pic_num(6), INSERT, "SREINVNO"),
                           text(5, 36, "Tax Code   :"), entry(5, 49, SRE.TAXCD, pic_text(2), UPPER, "SRETAXCD"),
                           text(5, 53, "Tax rate :"), display(5, 64, TAX.TAXRATE, pic_num(5, 2)),
                           text(6, 34, "Tax Desc.  :"), display(6, 49, TAX.COUNTYNM, pic_text(20)),
                           text(6, 7, "Check#         :"), entry(6, 24, SRE.CHQNO, pic_text(6), UPPER, "SRECHKNO"),
                           text(7, 7, "Customer Code  :"), entry(7, 24, SRE.CSTCD, pic_text(6), UPPER, "SRECSTCD"),
                           text(8, 7, "Customer Name  :"), display(8, 24, CST.NAME, pic_text(30)),
                           text(9, 7, "Remarks        :"),
                           entry(9, 24, SRE.REMARK, pic_text(50), WORDWRAP, "SREREMAR"),
                           entry(7, 73), pause(7, 73, " ")}},
      .message_row = 3, .message_col = 26,
      .key_field = SRE.SRNO,
      .start_on_change = SRE.DT,
      .checks = {// The number of a stored return ties its lines: it stays.
                 {SRE.SRNO, [](Form& f) { return document_number(f, SRE.SRNO, SRE_KEY); }},
                 {SRE.INVNO,
                  [](Form& f) -> Check {
                    // A stored return stays against its invoice, which holds its amount.
                    keep_stored(f, SRE.INVNO);
                    INV.INVNO = SRE.INVNO;
                    if (files::INVOICE.get(INV_NOKEY) != 0) {
                      BEEP();
                      return select(SRE.INVNO);
                    }
                    SRE.CSTCD = INV.CSTCD;
                    SRE.TAXCD = INV.TAXCD;
                    DISPLAY();
                    return go_on();
                  }},
                 {SRE.TAXCD, [](Form&) { return lookups::tax_code(SRE.TAXCD); }},
                 {SRE.CSTCD, [](Form&) { return lookups::customer(SRE.CSTCD); }}},
      .keys = {{F2, print_key(PrintHook::SALES_RETURN)}},
      .before_wait =
          [](Form&) {
            read_or_clear(TAX_KEY, TAX.CD, SRE.TAXCD);
            read_or_clear(CST_KEY, CST.CD, SRE.CSTCD);
            DISPLAY();
          },
      .write = save_return,
  });
  return f;
}

// ---------------------------------------------------------------------------------------------
// The lines.

double line_amount() { return extended_amount(SLI.QTY, SLI.RATE, SLI.DISC); }

// The return's amount and its invoice's credit follow each line in the line's unit of work; a
// line whose return is not on file has no amount to follow. 0 or the file code.
int write_return_amount() {
  const SRERecord shown = SRE;
  SRE.SRNO = SLI.SRNO;
  if (files::SRETURN.get(SRE_KEY) != 0) {
    SRE = shown;
    return 0;
  }
  return store_amount(files::SRETURN.pointer(), return_totals(stored_subtotal()).amount);
}

// The sum of the extended amounts of the stored lines of the return in the SRE buffer (the line
// buffer kept).
double stored_subtotal() {
  const std::string line = files::SRETITM.snapshot();
  SLI.SRNO = SRE.SRNO;
  const double subtotal = sum_of_lines(files::SRETITM, SLI_KEY, line_of_return, line_amount);
  files::SRETITM.restore(line);
  return subtotal;
}

// The return's totals from the sub-total of its lines: the tax on the sub-total as it is shown,
// and the net amount.
Totals return_totals(double subtotal) {
  read_or_clear(TAX_KEY, TAX.CD, SRE.TAXCD);
  return document_totals(round_to(subtotal, 2), TAX.TAXRATE, 0);
}

// The totals of the listed lines. Each change of a line writes the return's amount (and the
// invoice's credit) in its own unit of work; the table writes them only when the lines it reads
// at the opening (or after the list was rebuilt) give another amount than the header holds.
void draw_totals(const ListTable& table, int32_t header) {
  static LineSubtotal subtotal(line_of_return, line_amount);
  static Totals t;
  static double rate = 0, amount = 0;
  bool read = false;
  const double sum = subtotal.of(table, &read);
  if (read) {
    t = return_totals(sum);
    rate = TAX.TAXRATE;
    if (store_amount(header, t.amount) != 0) STOP(ERROR());
    amount = SRE.SREAMT;
  }
  SHOW(12, 67, Value(t.subtotal), pic_num(10, 2, {.sign = true}));
  SHOW(13, 30, Value(rate), pic_num(5, 2));
  SHOW(13, 67, Value(t.tax), pic_num(10, 2, {.sign = true}));
  SHOW(14, 67, Value(amount), pic_num(10, 2, {.sign = true}));
}

bool serialised() { return stock::serialised(ITM.SERIAL); }

std::optional<stock::Request> line_movement(const Form& f) {
  const stock::Line line = stock::line(SLI.ITMCDGRP, SLI.QTY, SLI.SERIALNO);
  switch (REQUEST) {
    case REQ_ADD: return stock::Request{.op = stock::Op::RETURN_LINE_ADDED, .line = line};
    case REQ_CHANGE: {
      const SLIRecord before = stored_record<SLIRecord>(f);
      return stock::Request{.op = stock::Op::RETURN_LINE_CHANGED, .line = line,
                            .before = stock::line(before.ITMCDGRP, before.QTY, before.SERIALNO)};
    }
    default: return stock::Request{.op = stock::Op::RETURN_LINE_DELETED, .line = line};
  }
}

Form& return_line_form() {
  static Form f({
      .file = &files::SRETITM,
      .screen = {.row = 16, .col = 1, .height = 5, .width = 80, .colour = 0x3F, .help = "SLSRTNITMFRM",
                 .items = {box(1, 1, 5, 80, DOUBLE),
                           text(2, 2, "Item Code      Item name                Serial Num.    Qty      Rate   Disc%"),
                           text(3, 2, std::string(78, '-')),
                           entry(4, 40),
                           entry(4, 2, SLI.ITMCDGRP, pic_text(12), UPPER, "INIITMCD"),
                           display(4, 16, ITM.DESC1, pic_text(25)),
                           entry(4, 42, SLI.SERIALNO, pic_text(15), UPPER, "INISRLNO"),
                           entry(4, 57, SLI.QTY, pic_num(7, 2), INSERT, "INIQTY"),
                           entry(4, 65, SLI.RATE, pic_num(7, 2), INSERT, "INIRATE"),
                           entry(4, 73, SLI.DISC, pic_num(5, 2), INSERT, "INIDIS"),
                           entry(4, 78), pause(4, 78, " ")}},
      .message_row = 1, .message_col = 25,
      .key_field = SLI.ITMCDGRP,
      .start_on_change = SLI.QTY,
      .checks = {{SLI.ITMCDGRP,
                  [](Form&) {
                    return line_item(SLI.ITMCDGRP, SLI.SERIALNO, SLI.QTY, [] {
                      // A line has the meaning of an invoice line: the item's price and discount
                      // are proposed.
                      if (REQUEST == REQ_ADD) {
                        SLI.RATE = static_cast<double>(ITM.RATE);
                        SLI.DISC = static_cast<double>(ITM.DISC);
                      }
                    });
                  }},
                 {SLI.SERIALNO,
                  [](Form& f) -> Check {
                    if (!serialised()) return no_serial_number(SLI.SERIALNO, SLI.QTY);
                    // A changed line keeps the unit it brought back while its item stays; a line
                    // given another item brings back a unit of that item (the old unit leaves
                    // stock again).
                    if (stock::same_code(SLI.ITMCDGRP.view(), stored_record<SLIRecord>(f).ITMCDGRP.view()))
                      keep_stored(f, SLI.SERIALNO);
                    if (SLI.SERIALNO.blank()) {
                      BEEP();
                      return select(SLI.SERIALNO);
                    }
                    SLI.QTY = 1.0;
                    DISPLAY();
                    return select(SLI.RATE);
                  }},
                 {SLI.QTY,
                  [](Form&) {
                    if (serialised()) {  // one unit a line
                      SLI.QTY = 1.0;
                      DISPLAY();
                    }
                    return go_on();
                  }}},
      .keys = {{F2, print_key(PrintHook::SALES_RETURN)}},
      .before_wait =
          [](Form&) {
            read_or_clear(ITM_KEY, ITM.CDGRP, SLI.ITMCDGRP);
            DISPLAY();
          },
      .write = [](Form& f) {
        return write_line(f, [&f] { return line_movement(f); }, SLI.SERIALNO, {{files::SRETURN, files::INVOICE}, write_return_amount});
      },
  });
  return f;
}

}  // namespace

void SLSRTNTBL() {
  static KeyTable t(files::SRETURN, SRE_KEY, {
      .screen = {.row = 1, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "SLSRTNTBL",
                 .items = {text(2, 28, "S A L E S     R E T U R N S"),
                           text(4, 2, "S.R.#         Date      Customer Name                      Invoice#    Amount"),
                           text(5, 1, std::string(80, '-')),
                           text(19, 2, "F2 - Print Sales Return")}},
      .list_row = 6, .list_col = 1, .list_width = 80, .rows = 11, .lines = 1,
      .columns = {column(0, 2, SRE.SRNO, pic_num(6)), column(0, 14, SRE.DT, pic_date()),
                  column(0, 26, [] { return lookups::customer_name(SRE.CSTCD); }, pic_text(30)),
                  column(0, 62, SRE.INVNO, pic_num(6)), column(0, 72, SRE.SREAMT, pic_num(9, 2, {.sign = true}))},
      .locator = Locator{},  // none: typed keys are ignored
      .form = SLSRTNFRM,
      .keys = {{F2, print_key(PrintHook::SALES_RETURN)}, {ALT_P, toggle_print_to_screen, false}},
  });
  t.run();
}

void SLSRTNFRM() {
  if (REQUEST == REQ_ADD) {
    SRE.DT = today();
    SRE.SRNO = propose_number(Counter::SRNO);
  }
  return_form().run();
}

void SLSRTNITMTBL() {
  static int32_t header = 0;
  static ListTable t(
      line_list(files::SRETITM, SLI_KEY, [] { SLI.SRNO = SRE.SRNO; }, line_of_return),
      {
          .screen = {.row = 1, .col = 1, .height = 15, .width = 80, .colour = 0x1B, .help = "SLSRTNITMTBL",
                     .items = {box(1, 1, 15, 80, DOUBLE),
                               text(2, 6, "Item Code     Item Name                 Qty.    Rate  Disc%  Ext. Amt"),
                               text(3, 2, std::string(78, '-')), text(11, 2, std::string(78, '-')),
                               text(12, 22, "S U B   T O T A L"), text(13, 17, "ADD: T A X @"), text(13, 35, "%"),
                               text(14, 22, "N E T   A M O U N T")}},
          .list_row = 4, .list_col = 2, .list_width = 78, .rows = 7, .lines = 1,
          .columns = {column(0, 6, SLI.ITMCDGRP, pic_text(12)), column(0, 19, [] { return item_name_of(SLI.ITMCDGRP); }, pic_text(25)),
                      column(0, 45, SLI.QTY, pic_num(7, 2)), column(0, 53, SLI.RATE, pic_num(7, 2)),
                      column(0, 61, SLI.DISC, pic_num(5, 2)),
                      column(0, 67, [] { return Value(line_amount()); }, pic_num(10, 2, {.sign = true}))},
          .locator = Locator{},  // none: typed keys are ignored
          .form = SLSRTNITMFRM,
          .keys = {{F2, print_key(PrintHook::SALES_RETURN), false}},
          .pick_help = kLinesPickHelp,
          .normal_help = kLinesNormalHelp,
          .before_wait = [] { draw_totals(t, header); },
      });
  header = files::SRETURN.pointer();
  t.run();
}

void SLSRTNITMFRM() {
  SLI.SRNO = SRE.SRNO;
  return_line_form().run();
}

}  // namespace tillmora
