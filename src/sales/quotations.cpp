/*
 * Runs priced document lines that leave stock alone and builds the quotation screens on top of
 * them. PricedLines turns one PricedLinesSpec into a line table, a line form and a subtotal; all
 * three work through the global record buffers and reach the document header only through the
 * spec's functions. The quotation form hands its save to save_header together with the line table,
 * and drawing that table recomputes the totals and may rewrite the amount stored in the header.
 * The header buffer must therefore hold the right quotation before its lines are opened, because
 * its number ties them to it.
 */
#include "sales/quotations.h"

#include "documents/document.h"
#include "documents/headers.h"
#include "documents/lookups.h"
#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "files/unit.h"
#include "masters/customers.h"
#include "masters/items.h"
#include "masters/salespeople.h"
#include "masters/tax.h"
#include "shell/frame.h"
#include "shell/globals.h"

namespace tillmora {

// ---------------------------------------------------------------------------------------------
// Lines with a price that move no stock.

namespace orders {

// The column functions keep a reference to s.fields, so the spec passed in must outlive the table
// built from the result. The form and print procedures are copied out of it. table_shift moves
// headings and columns together: at 0 the quantity starts in column 43, at 2 it would start in 45.
static TableSpec line_table_spec(PricedLinesSpec& s, std::function<void()> before_wait) {
  const int t = s.table_shift;
  LineFields& l = s.fields;
  return TableSpec{
      .screen = {.row = 1, .col = 1, .height = 15, .width = 80, .colour = 0x1B, .help = s.table_help,
                 .items = {box(1, 1, 15, 80, DOUBLE),
                           text(2, 3 + t, "Item Code      Item Name                  Qty    Rate  Disc%  Ext. Amt"),
                           text(3, 2, std::string(78, '-')), text(10, 2, std::string(78, '-')),
                           text(11, 21 + t, "S u b   T o t a l"), text(12, 16 + t, "Add: T a x   A m o u n t"),
                           text(13, 16 + t, "Add: S h i p p i n g   &   H a n d l i n g"),
                           text(14, 21 + t, s.amount_label)}},
      .list_row = 4, .list_col = 2, .list_width = 78, .rows = 6, .lines = 1,
      .columns = {column(0, 3 + t, l.item, pic_text(12)),
                  column(0, 17 + t,
                         [&l] {
                           // The line record holds only the item code, so the name is read by key
                           // each time this column is evaluated, which changes the ITM buffer.
                           ITM.CDGRP = l.item;
                           // An unknown code gives 25 blanks, the width of the column, rather than
                           // the name of whichever item was read before.
                           if (files::ITMMST.get(ITM_KEY) != 0) return Value(std::string(25, ' '));
                           return Value(ITM.DESC1);
                         },
                         pic_text(25)),
                  column(0, 43 + t, l.qty, pic_num(7, 2)), column(0, 51 + t, l.rate, pic_num(7, 2)),
                  column(0, 59 + t, l.disc, pic_num(5, 2)),
                  column(0, 65 + t, [&l] { return Value(extended_amount(l.qty, l.rate, l.disc)); },
                         pic_num(9, 2, {.sign = true}))},
      .locator = Locator{},
      .form = s.form,
      .keys = {{F2, s.print, false}},
      .pick_help = kLinesPickHelp,
      .normal_help = kLinesNormalHelp,
      .before_wait = std::move(before_wait),
  };
}

// The checks come in as an argument because the item check is a private member of PricedLines.
// before_wait keeps a reference to s, so the spec must outlive the form as well.
static FormSpec line_form_spec(PricedLinesSpec& s, std::vector<FieldCheck> checks) {
  const int f = s.form_shift;
  LineFields& l = s.fields;
  return FormSpec{
      .file = &l.file,
      .screen = {.height = 7, .width = 75, .colour = 0x3F, .help = s.form_help,
                 .items = {box(1, 1, 7, 75, DOUBLE), text(2, s.quantity_col, "Quantity"), text(3, 2, s.form_heading),
                           entry(5, 50 + f),
                           entry(5, 4 + f, l.item, pic_text(12), UPPER, "INIITMCD"),
                           display(5, 18 + f, ITM.DESC1, pic_text(25)),
                           display(5, 45 + f, ITM.QTYBAL, pic_num(5, 0, {.sign = true})),
                           entry(5, 52 + f, l.qty, pic_num(7, 2), INSERT, "INIQTY"),
                           entry(5, 60 + f, l.rate, pic_num(7, 2), INSERT, "INIRATE"),
                           entry(5, 68 + f, l.disc, pic_num(5, 2), INSERT, "INIDISC"),
                           entry(6, 74), pause(6, 74, " ")}},
      .message_row = 1, .message_col = 25,
      .checks = std::move(checks),
      .keys = {{F2, s.print}},
      .before_wait =
          [&s](Form&) {
            // The document number is not an entry on this form; it is taken from the header again
            // before each wait.
            s.fields.number = s.document();
            ITM.CDGRP = s.fields.item;
            // Without the clear, a blank or unknown code would leave the previous item's name and
            // balance on the screen. A blank code is not looked up at all.
            if (s.fields.item.blank() || files::ITMMST.get(ITM_KEY) != 0) CLEAR(ITM);
            DISPLAY();
          },
  };
}

// def_ has to be the first member: the subtotal, table and form are built from it and keep
// references to it. Their callbacks also capture this, so a PricedLines must stay where it was
// constructed and not be copied or moved.
PricedLines::PricedLines(PricedLinesSpec def)
    : def_(std::move(def)),
      subtotal_([this] { return def_.fields.number == def_.document(); },
                [this] { return extended_amount(def_.fields.qty, def_.fields.rate, def_.fields.disc); }),
      table_(line_list(def_.fields.file, def_.fields.key, [this] { def_.fields.number = def_.document(); },
                       [this] { return def_.fields.number == def_.document(); }),
             line_table_spec(def_, [this] { draw_totals(); })),
      form_(line_form_spec(def_, {{def_.fields.item, [this](Form&) { return item_check(); }}})) {}

void PricedLines::table() { table_.run(); }

void PricedLines::form() {
  def_.fields.number = def_.document();
  form_.run();
}

// Accepts a code that is on file and otherwise offers the item table; leaving that without a
// choice returns to the item field. Past this point ITM holds the accepted item either way, and
// the code, rate and discount are taken from it.
Check PricedLines::item_check() {
  LineFields& l = def_.fields;
  ITM.CDGRP = l.item;
  bool picked = false;
  if (files::ITMMST.get(ITM_KEY) != 0) {
    if (!pick(ITMTBL)) return select(l.item);
    picked = true;
  }
  l.item = ITM.CDGRP;
  // The item's price and discount: for every new line, and for a changed one when the item was
  // chosen from the list.
  if (picked || REQUEST == REQ_ADD) {
    l.rate = static_cast<double>(ITM.RATE);
    l.disc = static_cast<double>(ITM.DISC);
  }
  DISPLAY();
  return go_on();
}

// The totals of the listed lines of the document, each time the table is drawn.
void PricedLines::draw_totals() {
  const double subtotal = subtotal_.of(table_);
  // The lookup overwrites TAX.CD and reads into the TAX buffer, which the header form also
  // displays, so it runs inside keeping_buffer. A blank or unknown tax code counts as a rate of 0
  // and raises no message.
  const double rate = keeping_buffer(files::TAXMST, [&] {
    TAX.CD = def_.tax_code();
    return TAX.CD.blank() || files::TAXMST.get(TAX_KEY) != 0 ? 0.0 : static_cast<double>(TAX.TAXRATE);
  });
  const Totals t = document_totals(subtotal, rate, def_.shipping());
  // This call can do more than calculate: the quotation's version also stores the amount in its
  // header, so drawing the table may write to a file.
  const double amount = def_.amount(t);
  // The ten-wide totals start at c and the nine-wide ones a column later, so their right edges
  // meet: with no shift, 64 + 10 and 65 + 9 both give 74.
  const int c = 64 + def_.table_shift;
  SHOW(11, c, Value(t.subtotal), pic_num(10, 2, {.sign = true}));
  SHOW(12, c + 1, Value(t.tax), pic_num(9, 2, {.sign = true}));
  SHOW(13, c + 1, Value(def_.shipping()), pic_num(9, 2));
  SHOW(14, c, Value(amount), pic_num(10, 2, {.sign = true}));
}

}  // namespace orders

// ---------------------------------------------------------------------------------------------
// Quotations.

namespace {

// One object, built on first use, serves both the line table and the line form. Its functions read
// QUO when they are called, so it follows whichever quotation is in the buffer.
orders::PricedLines& quotation_lines() {
  static orders::PricedLines lines({
      .fields = {files::QOITM, QOI_QUONOKEY, QOI.QUONO, QOI.ITMCDGRP, QOI.QTY, QOI.RATE, QOI.DISC},
      .quantity_col = 47,
      .form_heading = "Item Code      Item Name                Available Sold   Rate   Disc%",
      .table_help = "QOITMTBL",
      .form_help = "QUOITMFRM",
      .amount_label = "Q U O T A T I O N    A M O U N T",
      .document = [] { return static_cast<int32_t>(QUO.QUONO); },
      .tax_code = [] { return QUO.TAXCD.str(); },
      .shipping = [] { return static_cast<double>(QUO.SHIPHAND); },
      // The quotation keeps its amount: only that field is rewritten, under a hold.
      .amount =
          [](const Totals& t) {
            // Both sides are rounded to cents, so a redraw that changes nothing writes nothing:
            // 107.004 against a stored 107.00 is equal here.
            if (round_to(t.amount, 2) != round_to(QUO.QUOAMT, 2)) {
              // Kept so that a failed rewrite can put the header buffer back as it was on the
              // screen.
              const std::string shown = files::QUOTOUT.snapshot();
              // Finds the stored header by its number; 0 means it could not be read, and the
              // rewrite is then not attempted.
              const int32_t position = keeping_buffer(files::QUOTOUT, [] {
                return files::QUOTOUT.get(QUO_NOKEY) == 0 ? files::QUOTOUT.pointer() : 0;
              });
              if (position == 0 || !rewrite_header(files::QUOTOUT, position, [&] { QUO.QUOAMT = t.amount; })) {
                STOP(ERROR());
                files::QUOTOUT.restore(shown);
              }
            }
            // The computed amount is shown even when storing it failed. The restored buffer still
            // has the old amount, so the next draw finds the difference and tries again.
            return t.amount;
          },
      .form = QUOITMFRM,
      .print = print_key(PrintHook::QUOTATION),
  });
  return lines;
}

// Names looked up for the codes on the quotation form. They are refreshed before each wait and are
// not part of the QUO record.
lookups::ShownNames g_names;

}  // namespace

void QOTBL() {
  static KeyTable t(files::QUOTOUT, QUO_KEY, {
      .screen = {.row = 1, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "QOTBL",
                 .items = {text(1, 28, "Q U O T A T I O N S   O U T"),
                           text(3, 4, "Quote #         Date    Customer Name               Complete?     Priority"),
                           text(4, 1, std::string(80, '-')),
                           text(18, 30, "F2 - Print Quotation")}},
      .list_row = 5, .list_col = 1, .list_width = 80, .rows = 10, .lines = 1,
      .columns = {column(0, 5, QUO.QUONO, pic_num(6)), column(0, 18, QUO.DATE, pic_date()),
                  column(0, 28, [] { return lookups::customer_name(QUO.CSTCD); }, pic_text(30)),
                  column(0, 61, QUO.COMPLETED, pic_text(1)), column(0, 73, QUO.PRIORITY, pic_text(1))},
      .locator = Locator{},  // none: typed keys are ignored
      .form = QOFRM,
      .keys = {{F2, print_key(PrintHook::QUOTATION)}, {ALT_P, toggle_print_to_screen, false}},
  });
  t.run();
}

// Gives save_header the quotation's number and counter, the file and key that find its lines, and
// the table in which they are entered.
static Check save_quotation(Form& f) {
  return save_header(f, {QUO.QUONO, Counter::QUONO, files::QOITM, QOI_QUONOKEY, QOI.QUONO}, QOITMTBL);
}

void QOFRM() {
  static Form f({
      .file = &files::QUOTOUT,
      .screen = {.row = 1, .col = 1, .height = 12, .width = 80, .colour = 0x3F, .help = "QOFRM",
                 .items = {box(1, 1, 12, 80, DOUBLE), text(2, 29, "Q U O T A T I O N   O U T"),
                           entry(8, 58),
                           text(5, 6, "Quote #      :"), entry(5, 21, QUO.QUONO, pic_num(6), INSERT, "QUOQUONO"),
                           text(5, 54, "Date       :"), entry(5, 67, QUO.DATE, pic_date(), INSERT, "QUODATE"),
                           text(6, 6, "Tax Code     :"), entry(6, 21, QUO.TAXCD, pic_text(2), UPPER, "QUOTAXCD"),
                           display(6, 28, TAX.COUNTYNM, pic_text(20)), display(6, 49, TAX.TAXRATE, pic_num(5, 2)),
                           text(6, 55, "Ship & Hand:"), entry(6, 67, QUO.SHIPHAND, pic_num(8, 2), INSERT, "QUOSHPHD"),
                           text(7, 6, "Sales Person :"), entry(7, 21, QUO.SALEPERSON, pic_text(3), UPPER, "QUOSPERS"),
                           display(7, 28, g_names.salesperson, pic_text(20)),
                           text(8, 6, "Cust.Code    :"), entry(8, 21, QUO.CSTCD, pic_text(6), UPPER, "QUOCSTCD"),
                           display(8, 28, g_names.customer, pic_text(30)), display(8, 59, CST.WRKPHONE, pic_text(15)),
                           text(9, 6, "Ship.Code    :"), entry(9, 21, QUO.SHPCD, pic_text(6), UPPER, "QUOSHPCD"),
                           display(9, 28, g_names.ship_to, pic_text(30)),
                           text(9, 60, "Complete?:"), entry(9, 71, QUO.COMPLETED, pic_text(1), UPPER, "QUOCOMP"),
                           text(10, 6, "Ship Via     :"), entry(10, 21, QUO.SHPVIA, pic_text(15), 0, "QUOSHPVI"),
                           text(10, 40, "Terms :"), entry(10, 48, QUO.TERMS, pic_text(10), 0, "QUOTERMS"),
                           text(10, 60, "Priority :"), entry(10, 71, QUO.PRIORITY, pic_text(1), UPPER, "QUOPRIO"),
                           entry(9, 75), pause(9, 75, " ")}},
      .message_row = 3, .message_col = 26,
      .key_field = QUO.QUONO,
      .start_on_change = QUO.DATE,
      // The number of a stored quotation ties its lines: it stays.
      .checks = {{QUO.QUONO, [](Form& f) { return document_number(f, QUO.QUONO, QUO_NOKEY); }},
                 {QUO.TAXCD, [](Form&) { return lookups::tax_code(QUO.TAXCD); }},
                 {QUO.SALEPERSON, [](Form&) { return lookups::salesperson(QUO.SALEPERSON); }},
                 {QUO.CSTCD, [](Form&) { return lookups::customer(QUO.CSTCD); }},
                 {QUO.SHPCD, [](Form&) { return lookups::ship_to(QUO.SHPCD); }},
                 {QUO.COMPLETED, [](Form&) -> Check {
                    // Noted before completion_flag runs, since the field may no longer be blank
                    // afterwards.
                    const bool blank = QUO.COMPLETED.blank();
                    if (Check c = orders::completion_flag(QUO.COMPLETED); c.next != Check::Next::GO_ON) return c;
                    // A new quotation gets priority 1 on each pass through this check. A changed
                    // one gets it only if the flag was blank, so a stored priority survives when
                    // the flag was already filled.
                    if (blank || REQUEST == REQ_ADD) QUO.PRIORITY = "1";  // its own field may change it afterwards
                    DISPLAY(QUO.PRIORITY);
                    return go_on();
                  }}},
      .keys = {{F2, print_key(PrintHook::QUOTATION)}},
      .before_wait = [](Form&) { lookups::show_names(QUO.SALEPERSON, QUO.TAXCD, QUO.CSTCD, QUO.SHPCD, g_names); },
      .write = save_quotation,
  });
  // The form is static and built only once, so the defaults of a new quotation are set here on
  // each call, before it runs. The number is just a proposal: it can be typed over and has its own
  // check.
  if (REQUEST == REQ_ADD) {
    QUO.DATE = today();
    QUO.QUONO = propose_number(Counter::QUONO);
  }
  f.run();
}

void QOITMTBL() { quotation_lines().table(); }

// Also the form procedure named in the spec of quotation_lines(), so the line table comes back
// through here to the same object.
void QUOITMFRM() { quotation_lines().form(); }

}  // namespace tillmora
