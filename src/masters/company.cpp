/*
 * Edits record 1 of PRMMST through two forms over the one buffer PRM: the company form, and the
 * header window that opens from its finance rate field. Both save through save_parameters, which
 * adds the record on a first setup and otherwise rereads and compares it before rewriting. The
 * company form's position and saved copy are the base of the comparison for both, so that a save
 * in the header window is not later taken for another station's change.
 */
#include "masters/company.h"

#include "files/records.h"
#include "files/text.h"
#include "masters/form.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

bool g_added_by_header = false;  // the header window added the new record in this run

// The header and footer lines a first setup starts from.
void default_document_lines() {
  PRM.HEAD1 = PRM.NAME;
  PRM.HEAD2 = PRM.ADD;
  // The parts are trimmed so that only the blanks written here stand between them: AUSTIN, TX and
  // 78701 give "AUSTIN   TX 78701".
  PRM.HEAD3 = PRM.CITY.trimmed() + "   " + PRM.STATE.trimmed() + " " + PRM.ZIP.trimmed();
  PRM.HEAD4 = PRM.PHONE;
  PRM.FOOT1 = "WARRANTY : Unless  otherwise  noted  all items carry a 90 day";
  PRM.FOOT2 = "carry-in service warranty.";
  PRM.FOOT3 = "";
  PRM.FOOT4 = "A Finance Charge of 2% per month for balances outstanding";
  PRM.FOOT5 = "over 30 days will be applied. ";
  // 75 dashes fill the whole width of the footer entry.
  PRM.FOOT6 = std::string(75, '-');
}

// Declared ahead because the two forms refer to each other: the header window saves against this
// form's stored copy, and this form opens the header window.
Form& company_form();

// Adds the new record, or rewrites the stored one after the hold-and-compare of the forms (the
// header window saves the same way as the form, so neither undoes another station's counters).
Check save_parameters(Form& form, Form& compare_with) {
  KeyedFile& f = files::PRMMST;
  // Only the first save of a new record skips the comparison, having nothing stored to compare
  // with. An add whose record the header window has already stored is treated like a change.
  if (REQUEST != REQ_ADD || g_added_by_header) {
    // The parameters are record 1, so a position still at 0 becomes 1. The form then borrows the
    // base of compare_with and hands the saved copy back after the reread, even when the save is
    // refused; when both are the company form, these copies change nothing.
    if (compare_with.position == 0) compare_with.position = 1;
    form.position = compare_with.position;
    form.saved = compare_with.saved;
    Check c = form.reread_and_compare();
    compare_with.saved = form.saved;
    if (c.next != Check::Next::GO_ON) return c;
  }
  const bool add_now = REQUEST == REQ_ADD && !g_added_by_header;  // (a change finding it gone adds it)
  const int rc = add_now ? f.add() : f.put();
  if (rc != 0) {
    // The text is copied before the release, so that the operator is told of the failed add or
    // rewrite whatever the release does to the error state.
    const std::string text = ERROR();
    if (f.held()) f.release();
    STOP(text);
    return select(form.resume_field());
  }
  // REQUEST still says add after the header window's save, but the record now exists: the flag
  // sends the next save of this run to the rewrite instead of a second add.
  if (add_now) {
    g_added_by_header = true;
    compare_with.position = f.pointer();
  }
  // The base becomes the record as just stored. Without this, the company form's save after the
  // header window's would meet a difference that this station made itself.
  f.get(compare_with.position);
  compare_with.saved = f.snapshot();
  return leave();
}

// The header window covers the form's status line: a save that another station's change refused
// is told inside the window, between the header and the footer lines, where the operator is.
void show_header_status() {
  // The window starts on screen row 6, so its row 8 is screen row 6 + 8 - 1 = 13. The notice is
  // centred in 30 columns from 26 on; when there is none, an empty text is shown there in its
  // place.
  constexpr int kRow = 6 + 8 - 1, kCol = 26;  // window row 8
  const bool changed = MESSAGE.trimmed() == "CHANGED BY ANOTHER STATION";
  SHOW(kRow, kCol, centre(changed ? MESSAGE.trimmed() : std::string(), 30));
}

// These entries lie in the same PRM buffer as the company form's, so a save here also stores the
// company fields typed so far. REQUEST is left alone, because the company form is still running
// underneath and its own save depends on it.
Form& header_window() {
  static Form f({
      .file = &files::PRMMST,
      .screen = {.row = 6, .col = 1, .height = 18, .width = 80, .colour = 0x1B, .help = "HEADHLP",
                 .items = {box(1, 1, 18, 80, SINGLE), text(1, 31, "INVOICE   HEADER"), entry(1, 79),
                           entry(2, 3, PRM.HEAD1, pic_text(75), WORDWRAP, "HEADHLP"),
                           entry(3, 3, PRM.HEAD2, pic_text(75), WORDWRAP, "HEADHLP"),
                           entry(4, 3, PRM.HEAD3, pic_text(75), WORDWRAP, "HEADHLP"),
                           entry(5, 3, PRM.HEAD4, pic_text(75), WORDWRAP, "HEADHLP"),
                           entry(6, 3, PRM.HEAD5, pic_text(75), WORDWRAP, "HEADHLP"),
                           text(9, 31, "INVOICE   FOOTER"),
                           entry(10, 3, PRM.FOOT1, pic_text(75), WORDWRAP, "HEADHLP"),
                           entry(11, 3, PRM.FOOT2, pic_text(75), WORDWRAP, "HEADHLP"),
                           entry(12, 3, PRM.FOOT3, pic_text(75), WORDWRAP, "HEADHLP"),
                           entry(13, 3, PRM.FOOT4, pic_text(75), WORDWRAP, "HEADHLP"),
                           entry(14, 3, PRM.FOOT5, pic_text(75), WORDWRAP, "HEADHLP"),
                           entry(15, 3, PRM.FOOT6, pic_text(75), WORDWRAP, "HEADHLP"),
                           entry(16, 79), pause(16, 79, " ")}},
      .key_field = PRM.HEAD1,
      .start_on_change = PRM.HEAD2,
      .before_wait = [](Form&) { show_header_status(); },
      .write = [](Form& f) { return save_parameters(f, company_form()); },
  });
  return f;
}

Form& company_form() {
  static Form f({
      .file = &files::PRMMST,
      .screen = {.row = 4, .col = 1, .height = 20, .width = 80, .colour = 0x1B,
                 .items = {box(1, 1, 20, 80, DOUBLE), text(1, 23, " C O M P A N Y    S E T U P   F O R M "),
                           entry(2, 79),
                           text(4, 21, "COMPANY :"), entry(4, 30, PRM.NAME, pic_text(30), WORDWRAP, "COMPNM"),
                           text(5, 21, "ADDRESS :"), entry(5, 30, PRM.ADD, pic_text(30), WORDWRAP, "COMPADD"),
                           text(6, 21, "CITY    :"), entry(6, 30, PRM.CITY, pic_text(15), WORDWRAP, "COMPCITY"),
                           text(6, 46, "STATE :"), entry(6, 53, PRM.STATE, pic_text(2), WORDWRAP, "COMPST"),
                           text(7, 21, "ZIP     :"), entry(7, 30, PRM.ZIP, pic_text(10), 0, "COMPZIP"),
                           text(8, 21, "PHONE # :"), entry(8, 30, PRM.PHONE, pic_text(15), WORDWRAP, "COMPPN"),
                           box(10, 18, 9, 45, SINGLE), text(10, 30, "[ Last Form Numbers ]"),
                           text(12, 20, "Sales Order#:"), entry(12, 33, PRM.SONO, pic_num(6), INSERT, "COMPSONO"),
                           text(12, 42, "Invoice#    :"), entry(12, 55, PRM.INVNO, pic_num(6), INSERT, "COMPINVN"),
                           text(13, 20, "Quotation#  :"), entry(13, 33, PRM.QUONO, pic_num(6), INSERT, "PRMQONO"),
                           text(13, 42, "Work Order# :"), entry(13, 55, PRM.WONO, pic_num(6), INSERT, "PRMWONO"),
                           text(14, 20, "Purch.Order#:"), entry(14, 33, PRM.PONO, pic_num(6), INSERT, "PRMPONO"),
                           text(14, 42, "RMA Seq#    :"), entry(14, 55, PRM.RMANO, pic_num(6), INSERT, "PRMRMNO"),
                           text(15, 20, "Purchase#   :"), entry(15, 33, PRM.PURNO, pic_num(6), INSERT, "PRMPURNO"),
                           text(15, 42, "Receipt#    :"), entry(15, 55, PRM.RECDNO, pic_num(6), INSERT, "COMPRECN"),
                           text(16, 42, "Payment#    :"), entry(16, 55, PRM.PAYNO, pic_num(6), INSERT, "PRMPAYNO"),
                           text(16, 20, "Sale Return#:"), entry(16, 33, PRM.SRNO, pic_num(6), INSERT, "COMPSRNO"),
                           // Shown with decimals, stored as a whole percent: a fraction is refused.
                           text(17, 20, "Finance Rate:"), entry(17, 33, PRM.FINRATE, pic_num(5, 2), INSERT, "COMPFIN"),
                           text(20, 26, "<"), text(20, 27, "Ctrl_Enter", 0x1E), text(20, 37, "> - Goto HeaderForm"),
                           entry(18, 79), pause(18, 79, " ")}},
      .message_row = 2, .message_col = 26,
      .start_on_change = PRM.ADD,
      .checks = {{PRM.NAME, [](Form&) -> Check {
                    if (!PRM.NAME.blank()) return go_on();
                    BEEP();
                    return select(PRM.NAME);
                  }},
                 {PRM.FINRATE, [](Form& f) -> Check {
                    // On a first setup the lines are filled before the window opens, since they
                    // are made from the name, address and phone typed in the fields above.
                    if (REQUEST == REQ_ADD) default_document_lines();
                    Form& header = header_window();
                    header.position = f.position;
                    header.run();
                    DISPLAY();
                    return go_on();
                  }}},
      .write = [](Form& f) {
        // The company form is its own base of comparison. REQUEST is cleared only when the save
        // ends the form; after a refused save it stays, so that the next try still knows whether
        // it is an add or a change.
        Check c = save_parameters(f, f);
        if (c.next == Check::Next::RETURN) REQUEST = 0;
        return c;
      },
  });
  return f;
}

}  // namespace

void PRMFRM() {
  Form& f = company_form();
  // The flag outlives a call, so it is cleared before each run; left set, it would turn a later
  // first add into a rewrite.
  g_added_by_header = false;
  // The saved copy is the record as stored when the form opens.
  if (files::PRMMST.get(1) == 0) {
    REQUEST = REQ_CHANGE;
  } else {
    REQUEST = REQ_ADD;
    // A new record starts from a cleared buffer, so that nothing left in PRM from earlier use is
    // stored with it.
    CLEAR(PRM);
    PRM.FILLER = " ";
  }
  f.run();
  f.position = files::PRMMST.pointer();
}

}  // namespace tillmora
