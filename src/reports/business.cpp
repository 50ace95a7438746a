/*
 * Prints the business's daily report, invoice lists, sales tax report and receipts by day, and
 * looks up the purchase and sale of one serial number on screen. Each printed report asks for its
 * day or range, lays out its sections, and then reads records in key order inside run_report. The
 * sections are built before anything is read and refer to the shared record buffers (INV, REC, CST
 * and others) and to local variables. A buffer or variable must therefore hold the right value
 * before the section that shows it is printed. A read also replaces what its buffer held, so
 * values needed later are copied out first.
 */
#include "reports/business.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "documents/document.h"
#include "files/decimal.h"
#include "files/records.h"
#include "files/text.h"
#include "masters/form.h"
#include "masters/items.h"
#include "masters/serials.h"
#include "masters/stock.h"
#include "reports/report_prompts.h"
#include "reports/report_run.h"
#include "screen/screen.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

// The page footer most reports share: "Page #:" and the page number, then a form feed.
Section page_footer(int rows, int row, int col) {
  // With col 36 the label fills columns 36 to 42 and the number starts at 44, one blank after the
  // colon. RPTPAGE is read when the footer prints, so one section serves the whole report.
  return {.rows = rows, .items = {{row, col, "Page #:"}, {row, col + 8, "N3", RPTPAGE}}, .form_feed = true};
}

// The receipts of an invoice (REC:RECKEY1), whatever their date.
template <class Fn>
void each_receipt_of(int32_t invoice, Fn fn) {
  // The cleared buffer leaves the rest of the key at its lowest, so the scan starts at the
  // invoice's first receipt and ends when the invoice number changes. `fn` finds the receipt in
  // REC, and whatever REC held before the call is lost.
  CLEAR(REC);
  REC.INVNO = invoice;
  scan(REC_RECKEY1, [&] { return REC.INVNO == invoice; }, fn, ScanFrom::Buffer, false);
}

// The customers a report names, each read once for the run of the report: a long list names the
// same few thousand customers again and again.
class CustomerCache {
 public:
  // The customer of `code` into the CST buffer (cleared when there is none).
  void look_up(const Text<6>& code) {
    // try_emplace adds an empty entry only for a code not met before, and `fresh` tells the two
    // cases apart. The text is compared exactly, so codes that differ in case get entries of their
    // own.
    auto [it, fresh] = seen_.try_emplace(std::string(code.view()));
    if (fresh) {
      customer_of(code.view());
      // Keeps the cleared record of an unknown code too, so a missing customer is also searched
      // for only once.
      it->second = CST;
    } else {
      // The whole record goes back into CST because the report sections show their customer fields
      // from that buffer.
      CST = it->second;
    }
  }

 private:
  // Copies of whole records by customer code. They live as long as the cache, so a change made to
  // a customer during the run is not seen for a code already read.
  std::unordered_map<std::string, CSTRecord> seen_;
};

// The payment mode of the receipt in the buffer: 'C' cash, 'K' check, 'G' charge card.
char mode_of_receipt() { return static_cast<char>(cp437_upper(static_cast<unsigned char>(REC.CHK_CASH[0]))); }

// The 6-column mode of the receipt in the buffer: the check number, CHARGE or CASH.
std::string receipt_mode() {
  // The check number is cut to the six columns of the report, so 12345678 shows as 123456. Any
  // letter other than K or G, a blank included, reads as CASH.
  switch (mode_of_receipt()) {
    case 'K': return REC.CHQNO.str().substr(0, 6);
    case 'G': return "CHARGE";
    default: return "CASH";
  }
}

// The receipts dated within a range, read once along REC:RECKEY3 (by date) and kept by invoice in
// REC:RECKEY1 order (by record number within an invoice), with their amount and mode: a list of
// the range's invoices then finds each one's receipts without reads of its own.
class ReceiptsInRange {
 public:
  // What a report row needs from a receipt, copied out because REC moves on. `position` is the
  // record's place in the receipts file and serves only to order the list.
  struct Receipt {
    int32_t position;
    double amount;
    std::string mode;
  };
  // Reads from the first receipt dated `from` up to the first one dated after `to`. Both ends of
  // the range are included, and REC no longer holds the caller's record afterwards.
  ReceiptsInRange(int32_t from, int32_t to) {
    CLEAR(REC);
    REC.DT = from;
    scan(REC_RECKEY3, [&] { return REC.DT <= to; },
         [&] { by_invoice_[REC.INVNO].push_back({files::RECD.pointer(), REC.AMTRECD, receipt_mode()}); });
    // The scan delivers receipts by date, which need not be their order in the file. If record 40
    // is dated the 3rd and record 12 the 5th, they arrive as 40, 12 and are sorted to 12, 40.
    for (auto& [invoice, list] : by_invoice_)
      std::sort(list.begin(), list.end(), [](const Receipt& a, const Receipt& b) { return a.position < b.position; });
  }
  // Gives a reference, not a copy, which stays good as long as this object does. An invoice
  // without receipts in the range gets an empty list, so callers can loop without a test.
  const std::vector<Receipt>& of(int32_t invoice) const {
    // Static because the reference handed back must outlive the call.
    static const std::vector<Receipt> none;
    const auto it = by_invoice_.find(invoice);
    return it == by_invoice_.end() ? none : it->second;
  }

 private:
  // Filled by the constructor only; an invoice has an entry only if a receipt in the range names
  // it.
  std::unordered_map<int32_t, std::vector<Receipt>> by_invoice_;
};

}  // namespace

// ---- the daily report ----

void DAILYREP() {
  // Static, so the day last asked for is handed to the prompt again the next time the report is
  // run.
  static int day = 0;
  if (!ask_daily_date(day)) return;
  read_company();
  // `received` and `mode` belong to the invoice row about to print, not to the report. They have
  // to be set before each print of invoice_row.
  double received = 0;
  std::string mode;
  double invoiced = 0, deposits = 0, received_total = 0;
  double cash = 0, checks = 0, charges = 0, monies = 0;

  const Section header{.rows = 6,
                       .items = {{1, 30, "D A I L Y    R E P O R T"},
                                 {3, 21, "Company:"}, {3, 30, "S30", PRM.NAME},
                                 {4, 21, "Address:"}, {4, 30, "S15", PRM.CITY}, {4, 47, "State:"},
                                 {4, 54, "S2", PRM.STATE}, {4, 58, "Zip:"}, {4, 63, "S10", PRM.ZIP}}};
  const Section footer = page_footer(2, 1, 36);
  const Section invoice_heading{
      .rows = 6,
      .items = {{0, 24, "List Of Invoices for the ["}, {0, 51, "D8", day}, {0, 60, "]"},
                {1, 1, dashes(79)},
                {2, 5, "Invoice    |                         | Invoice |    Amount Paid     | Mode /"},
                {3, 1, "Number | Date  |     Customer  Name      | Amount  | Deposit | Received | Check#"},
                {4, 1, dashes(79)}}};
  const Section invoice_row{.rows = 1,
                            .items = {{0, 1, "N6", INV.INVNO}, {0, 8, "D8", INV.DATE}, {0, 17, "S25", CST.NAME},
                                      {0, 43, "N10.2", INV.INVAMT}, {0, 53, "N10.2", INV.DEPOSIT},
                                      {0, 64, "N10.2", received}, {0, 75, "S6", mode}}};
  const Section invoice_totals{.rows = 7,
                               .items = {{1, 25, "I N V O I C E S'      T O T A L S"},
                                         {3, 25, "Invoice Amount     :"}, {3, 47, "N$11.2", invoiced},
                                         {4, 25, "Invoice Deposits   :"}, {4, 47, "N$11.2", deposits},
                                         {5, 25, "Amount  Received   :"}, {5, 47, "N$11.2", received_total}}};
  const Section receipt_heading{
      .rows = 5,
      .items = {{1, 20, "List Of Monies Received for the ["}, {1, 54, "D8", day}, {1, 63, "]"},
                {2, 1, dashes(80)},
                {3, 1, "Receipt# Invoice# Date   Customer Name              Inv.Amt. Amt.Received Check#"},
                {4, 1, "-------- -------- ----   -------------              -------- ------------ ------"}}};
  // The last column is the check number as stored, whatever the mode, and not the CHARGE or CASH
  // that the invoice rows show. Invoice and customer fields come from INV and CST, so both must be
  // filled for the receipt first.
  const Section receipt_row{.rows = 1,
                            .items = {{0, 1, "N7", REC.RECDNO}, {0, 10, "N6", INV.INVNO}, {0, 17, "D8", INV.DATE},
                                      {0, 26, "S25", CST.NAME}, {0, 51, "N10.2g", INV.INVAMT},
                                      {0, 63, "N10.2g", REC.AMTRECD}, {0, 75, "S6", REC.CHQNO}}};
  const Section receipt_totals{.rows = 8,
                               .items = {{1, 23, "R E C E I P T S '       T O T A L S"},
                                         {3, 30, "Cash          :"}, {3, 47, "N$11.2g", cash},
                                         {4, 30, "Checks        :"}, {4, 47, "N$11.2g", checks},
                                         {5, 30, "Charge Cards  :"}, {5, 47, "N$11.2g", charges},
                                         {6, 47, dashes(11)},
                                         {7, 23, "Total monies received:"}, {7, 46, "N$12.2g", monies}}};

  run_report({&header, &footer, 52}, [&](Report& r) {
    // The heading is printed by hand first and only then set as the page heading. It is taken off
    // again before the totals, which do not belong under its columns.
    r.print(invoice_heading);
    r.set_page_heading(&invoice_heading);
    {
      CLEAR(INV);
      // With the rest of INV cleared, the scan starts at the day's first invoice and stops at the
      // first one of another date.
      INV.DATE = day;
      scan(INV_DATEKEY, [&] { return INV.DATE == day; }, [&] {
        customer_of(INV.CSTCD.view());
        // Sets the two variables invoice_row refers to and prints it. An invoice with several
        // receipts gets one row for each, with its number and amount repeated.
        auto print_paid = [&](double amount, std::string how) {
          received = amount;
          mode = std::move(how);
          r.print(invoice_row);
        };
        // Receipts of any date count here, while the second half of the report takes only those of
        // the day. The amount received in the invoice totals can therefore differ from the monies
        // received.
        if (INV.AMTPAID != 0) {
          bool any = false;
          each_receipt_of(INV.INVNO, [&] {
            print_paid(REC.AMTRECD, receipt_mode());
            add_to(received_total, REC.AMTRECD);
            any = true;
          });
          // The invoice says something was paid but no receipt names it: it still gets its row,
          // with nothing received and no mode.
          if (!any) print_paid(0, "");
        } else {
          // With nothing paid, the mode column shows the check number held on the invoice itself.
          print_paid(0, INV.CHQNO.str());
        }
        // Added once per invoice, outside the receipt loop. An invoice of 100.00 with receipts of
        // 40.00 and 60.00 prints 100.00 on two rows but adds it here once, while received_total
        // grows by both receipts.
        add_to(invoiced, INV.INVAMT);
        add_to(deposits, INV.DEPOSIT);
      });
    }
    r.set_page_heading(nullptr);
    fill_page(r, 51, 58);
    r.print(invoice_totals);
    fill_page(r, 53, 58);
    r.print(receipt_heading);
    r.set_page_heading(&receipt_heading);
    {
      CLEAR(REC);
      REC.DT = day;
      // In date order: the first receipt of a later day ends the day's receipts.
      scan(REC_RECKEY3, [&] { return REC.DT == day; }, [&] {
        // Stays null for a mode other than C, K or G. Such a receipt counts in the total monies
        // only, so the three mode lines can add up to less than the total.
        double* by_mode = nullptr;
        switch (mode_of_receipt()) {
          case 'C': by_mode = &cash; break;
          case 'K': by_mode = &checks; break;
          case 'G': by_mode = &charges; break;
          default: break;
        }
        if (by_mode) add_to(*by_mode, REC.AMTRECD);
        add_to(monies, REC.AMTRECD);
        // A receipt whose invoice is gone still shows the invoice number and customer it names.
        INV.INVNO = REC.INVNO;
        if (!look_up(INV_NOKEY)) {
          INV.INVNO = REC.INVNO;
          INV.CSTCD = REC.CSTCD;
        }
        // Comes after the invoice look-up because INV.CSTCD is by now either the invoice's
        // customer or, failing that, the one on the receipt.
        customer_of(INV.CSTCD.view());
        r.print(receipt_row);
      });
    }
    r.set_page_heading(nullptr);
    fill_page(r, 51, 58);
    r.print(receipt_totals);
  });
}

// ---- the invoice lists ----

void INVLSTMNU() { invoice_list_menu(INVLSTNO, INVLSTCD, INVLSTDT); }

// Walks the invoice lines in invoice number order and treats the lines of one number as a group,
// fetching the invoice header when a group begins. An invoice without lines is therefore not
// listed.
void INVLSTNO() {
  static NumberRange range;
  if (!ask_invoice_numbers(range)) return;
  read_company();
  // The number of the group being printed. Each new line is compared with it, so it has to be set
  // before the group's first comparison.
  int invoice = 0;
  double extended = 0, subtotal = 0, tax = 0;
  double all_tax = 0, all_shipping = 0, all_invoiced = 0;

  const Section header{
      .rows = 11,
      .items = joined(company_block(2),
                      {{5, 28, "L I S T   O F   I N V O I C E S"},
                       {7, 30, "FROM :"}, {7, 37, "N6", range.from}, {7, 45, "TO :"}, {7, 50, "N6", range.to},
                       {8, 1, dashes(80)},
                       {9, 1, "|  Invoice No  |   Date   |    Cust Code   |            Customer Name          |"},
                       {10, 1, dashes(80)}})};
  const Section footer = page_footer(2, 1, 36);
  const Section invoice_heading{
      .rows = 5,
      .items = {{1, 5, "N6", invoice}, {1, 18, "D8", INV.DATE}, {1, 32, "S6", INV.CSTCD}, {1, 48, "S30", CST.NAME},
                {3, 1, "|-----Item Code ----|---- Item Name -----|- Quantity -|--Rate--|----Ext. Amt---|"}}};
  const Section line_row{.rows = 1,
                         .items = {{0, 1, "S20", INI.ITMCDGRP}, {0, 22, "S20", ITM.DESC1}, {0, 45, "N8.2", INI.QTY},
                                   {0, 56, "N8.3", INI.RATE}, {0, 67, "N10.2", extended}}};
  const Section invoice_totals{.rows = 7,
                               .items = {{0, 67, dashes(10)},
                                         {1, 39, "Sub Totals              :"}, {1, 68, "N9.2", subtotal},
                                         {2, 39, "Add Tax @"}, {2, 49, "N7.4", TAX.TAXRATE}, {2, 56, "%      :"},
                                         {2, 68, "N9.2", tax},
                                         {3, 39, "Add Shipping & Handling :"}, {3, 68, "N9.2", INV.SHIPHAND},
                                         {4, 67, dashes(10)},
                                         {5, 39, "Invoice Amount          :"}, {5, 67, "N10.2", INV.INVAMT},
                                         {6, 67, std::string(10, '=')}}};
  // Thirty-five line characters of code page 437 fill columns 24 to 58 between the corners at 23
  // and 59. The side bars of the rows between use the same two columns.
  const std::string across(35, '\xCD');
  const Section grand_totals{.rows = 10,
                             .items = {{3, 23, "\xC9" + across + "\xBB"},
                                       {4, 23, "\xBA"}, {4, 36, "T O T A L S"}, {4, 59, "\xBA"},
                                       {5, 23, "\xC7" + std::string(35, '\xC4') + "\xB6"},
                                       {6, 23, "\xBA Tax                  :"}, {6, 49, "N9.2", all_tax}, {6, 59, "\xBA"},
                                       {7, 23, "\xBA Shipping & Handling  :"}, {7, 49, "N9.2", all_shipping},
                                       {7, 59, "\xBA"},
                                       {8, 23, "\xBA Invoice Amount       :"}, {8, 48, "N10.2", all_invoiced},
                                       {8, 59, "\xBA"},
                                       {9, 23, "\xC8" + across + "\xBC"}}};

  run_report({&header, &footer, 49}, [&](Report& r) {
    ReadAhead batches(files::INVITM);
    CLEAR(INI);
    // Only the invoice number is set in the cleared record, so reading starts at the first line of
    // the first invoice in the range, or of the next number that has lines.
    INI.INVNO = range.from;
    files::INVITM.set(INI_INVNOKEY, INI_INVNOKEY);
    print_groups({
        .next = [&] { return next_record(files::INVITM) && INI.INVNO <= range.to; },
        .begin =
            [&] {
              invoice = INI.INVNO;
              INV.INVNO = invoice;
              look_up(INV_NOKEY);  // a missing header lists the lines with a blank date and customer
              customer_of(INV.CSTCD.view());
              subtotal = 0;
              r.print(invoice_heading);
            },
        .same = [&] { return INI.INVNO == invoice; },
        .row =
            [&] {
              // Brings the item into ITM, from which line_row takes the description.
              item_of(INI.ITMCDGRP.view());
              // Each line is rounded to cents before it is added, so the subtotal is the sum of
              // the amounts printed above it.
              extended = round_to(extended_amount(INI.QTY, INI.RATE, INI.DISC), 2);
              add_to(subtotal, extended);
              r.print(line_row);
            },
        .end =
            [&] {
              // The end of a group shows only once INI holds a line of the next invoice, so this
              // step relies on INV and the running subtotal and not on INI.
              TAX.CD = INV.TAXCD;
              look_up(TAX_KEY);
              // The invoice amount includes tax and shipping. Shipping is taken off, and dividing
              // by one plus the rate leaves the part before tax. For 112.00 with 5.00 shipping at
              // 7%, 107.00 / 1.07 gives 100.00 and the tax is 7.00. The subtotal of the lines
              // plays no part in this.
              const double taxable = divide(INV.INVAMT - INV.SHIPHAND, TAX.TAXRATE / 100 + 1);
              tax = round_to(TAX.TAXRATE / 100 * taxable, 2);
              r.print(invoice_totals);
              add_to(all_tax, tax);
              add_to(all_shipping, INV.SHIPHAND);
              add_to(all_invoiced, INV.INVAMT);
            },
    });
    // Stands outside the groups, so it prints once, even when the range holds no lines, and then
    // shows zeros.
    r.print(grand_totals);
  });
}

// Lists invoices along the key by customer, with a heading and a total for each customer. One pass
// feeds both the customer's totals and those of the whole list.
void INVLSTCD() {
  static CodeRange<6> range;
  if (!ask_customer_codes(range)) return;
  read_company();
  // A copy of the group's code. INV already holds the next customer's invoice when a change of
  // customer is noticed, so the comparison needs a value that stays put.
  Text<6> customer;
  double shipping = 0, invoiced = 0, all_shipping = 0, all_invoiced = 0;

  const Section header{
      .rows = 11,
      .items = joined(company_block(1),
                      {{5, 23, "CUSTOMER-WISE  LIST  OF  INVOICES"},
                       {7, 1, dashes(80)},
                       {8, 1, "| Invoice| Date  |   P U R C H A S E  |   T E R M S    |  Shipping   | Invoice |"},
                       {9, 1, "| Number |       |    Order  Number   |                |  Handling   | Amount  |"},
                       {10, 1, dashes(80)}})};
  const Section footer = page_footer(2, 1, 36);
  const Section customer_heading{
      .rows = 2, .items = {{0, 1, "Cust Code & Customer Name:"}, {0, 28, "S6", customer}, {0, 37, "S30", CST.NAME}}};
  const Section invoice_row{.rows = 1,
                            .items = {{0, 2, "N6", INV.INVNO}, {0, 10, "D8", INV.DATE}, {0, 19, "S20", INV.CSTPURNO},
                                      {0, 40, "S15", INV.TERMS}, {0, 60, "N7.2", INV.SHIPHAND},
                                      {0, 70, "N10.2", INV.INVAMT}}};
  // The amounts are taken by reference because they are still 0 when the sections are built and
  // must be read at printing time. The two starting columns, 43 and 28, bring the colons of both
  // labels to column 56.
  auto totals = [](int col, const char* label, const double& ship, const double& amount) {
    return Section{.rows = 3,
                   .items = {{0, 60, "-------   -----------"}, {1, col, label}, {1, 60, "N7.2", ship},
                             {1, 70, "N11.2", amount}, {2, 60, "-------   -----------"}}};
  };
  const Section customer_totals = totals(43, "T O T A L S  :", shipping, invoiced);
  const Section grand_totals = totals(28, "TOTALS OF ALL THE INVOICES  :", all_shipping, all_invoiced);

  run_report({&header, &footer, 49}, [&](Report& r) {
    ReadAhead batches(files::INVOICE);
    CLEAR(INV);
    // Together with invoice number 0 this is the lowest key of the first customer, so none of that
    // customer's invoices is passed over.
    INV.CSTCD = range.from;
    INV.INVNO = 0;
    files::INVOICE.set(INV_CSTKEY, INV_CSTKEY);
    print_groups({
        .next = [&] { return next_record(files::INVOICE) && !code_above(INV.CSTCD.view(), range.to.view()); },
        .begin =
            [&] {
              // Comes first because the heading, the customer look-up and the group test all use
              // this copy.
              customer = INV.CSTCD;
              customer_of(customer.view());
              // Only the customer's totals start again; those of the whole list run on across the
              // groups.
              shipping = invoiced = 0;
              r.print(customer_heading);
            },
        .same = [&] { return stock::same_code(INV.CSTCD.view(), customer.view()); },
        .row =
            [&] {
              r.print(invoice_row);
              add_to(shipping, INV.SHIPHAND);
              add_to(invoiced, INV.INVAMT);
              add_to(all_shipping, INV.SHIPHAND);
              add_to(all_invoiced, INV.INVAMT);
            },
        .end = [&] { r.print(customer_totals); },
    });
    r.print(grand_totals);
  });
}

// Loads the range's receipts into memory first, then walks the invoices by date and matches them
// by number. Only receipts dated within the range are shown. An invoice of March 30 paid on April
// 2 appears in a March list with 0 paid and no mode.
void INVLSTDT() {
  static DateRange range;
  if (!ask_invoice_dates(range)) return;
  read_company();
  double paid = 0, invoiced = 0, received = 0;
  std::string mode;

  const Section header{
      .rows = 13,
      .items = joined(company_block(1),
                      {{5, 25, "L I S T    O F    I N V O I C E S"},
                       {6, 27, "From :"}, {6, 34, "D8", range.from}, {6, 44, "To :"}, {6, 49, "D8", range.to},
                       {8, 1, dashes(80)},
                       {9, 1, "| Invoice | D A T E |    C U S T O M E R     |   Invoice  |   Amount | Mode/   |"},
                       {10, 1, "|   No#   |         |        N A M E         |   Amount   |    Paid  | Check # |"},
                       {11, 1, dashes(80)}})};
  const Section footer = page_footer(2, 0, 36);
  const Section invoice_row{.rows = 1,
                            .items = {{0, 2, "N6", INV.INVNO}, {0, 12, "D8", INV.DATE}, {0, 22, "S25", CST.NAME},
                                      {0, 48, "N10.2", INV.INVAMT}, {0, 60, "N10.2", paid}, {0, 72, "S6", mode}}};
  const Section totals{
      .rows = 7,
      .items = {{2, 1, "|-------------------------- T O T A L S    S U M M A R Y ----------------------|"},
                {4, 25, "INVOICE AMOUNT     :"}, {4, 50, "N10.2", invoiced},
                {5, 25, "AMOUNT RECEIVED    :"}, {5, 50, "N10.2", received},
                {6, 1, "|" + dashes(78) + "|"}}};

  run_report({&header, &footer, 47}, [&](Report& r) {
    // Has to be complete before the first invoice is read, since each paid invoice takes its rows
    // from it.
    const ReceiptsInRange receipts(range.from, range.to);
    CustomerCache customers;
    CLEAR(INV);
    INV.DATE = range.from;
    scan(INV_DATEKEY, [&] { return INV.DATE <= range.to; }, [&] {
      customers.look_up(INV.CSTCD);
      bool any = false;
      // An invoice with nothing paid skips the receipts and falls through to the single row below.
      if (INV.AMTPAID != 0) {
        for (const ReceiptsInRange::Receipt& receipt : receipts.of(INV.INVNO)) {
          paid = receipt.amount;
          mode = receipt.mode;
          r.print(invoice_row);
          add_to(received, receipt.amount);
          any = true;
        }
      }
      // Covers both an unpaid invoice and a paid one without receipts in the range. `paid` and
      // `mode` still hold the values of the last receipt row, so they are reset before printing.
      if (!any) {
        paid = 0;
        mode.clear();
        r.print(invoice_row);
      }
      // Outside the receipt loop, so an invoice paid by three receipts fills three rows but adds
      // its amount once.
      add_to(invoiced, INV.INVAMT);
    });
    r.print(totals);
  });
}

// ---- the sales tax report ----

void TAXREP() {
  // Goes through the tax codes and, for each, adds up its invoices and its sales returns in the
  // date range. Those amounts include tax, so the taxable part and the tax are worked back from
  // the sums.
  static DateRange range;
  if (!ask_tax_dates(range)) return;
  double taxable_sales = 0, sales_tax = 0, taxable_returns = 0, returns_tax = 0;
  double all_sales = 0, all_sales_tax = 0, all_returns = 0, all_returns_tax = 0;
  double net_sales = 0, net_tax = 0, all_net_sales = 0, all_net_tax = 0;

  const Section header{
      .rows = 9,
      .items = {{1, 32, "T A X    R E P O R T"},
                {3, 26, "FROM :"}, {3, 33, "D8", range.from}, {3, 43, "TO :"}, {3, 48, "D8", range.to},
                {4, 1, dashes(79)},
                {5, 1, "|  Tax   |      C O U N T Y      |  Tax   |   T O T A L    |     T O T A L    |"},
                {6, 1, "|  Code  |        N A M E        |  Rate  | Taxable Sales  |     Tax Amount   |"},
                {7, 1, dashes(79)}}};
  const Section footer{.rows = 3, .items = {{1, 36, "Page #"}, {1, 43, "N3", RPTPAGE}}, .form_feed = true};
  // A difference is negative when more came back than was sold: it shows its minus sign.
  const Section tax_code{.rows = 5,
                         .items = {{0, 5, "S2", TAX.CD}, {0, 12, "S20", TAX.COUNTYNM}, {0, 35, "N7.4", TAX.TAXRATE},
                                   {0, 47, "N10.2", taxable_sales}, {0, 65, "N10.2", sales_tax},
                                   {1, 12, "Less: Sales Return"}, {1, 47, "N10.2", taxable_returns},
                                   {1, 65, "N10.2", returns_tax},
                                   {2, 47, "----------        ----------"},
                                   {3, 12, "Difference"}, {3, 47, "N-10.2", net_sales}, {3, 65, "N-10.2", net_tax}}};
  const Section totals{
      .rows = 7,
      .items = {{1, 1, "|------------------------T O T A L S    S U M M A R Y--------------------------|"},
                {3, 5, "GRAND TOTAL OF INVOICES         :"}, {3, 47, "N10.2", all_sales},
                {3, 65, "N10.2", all_sales_tax},
                {4, 5, "GRAND TOTAL OF SALES RETURNS    :"}, {4, 47, "N10.2", all_returns},
                {4, 65, "N10.2", all_returns_tax},
                {5, 5, "FINAL AMOUNT                    :"}, {5, 47, "N-10.2", all_net_sales},
                {5, 65, "N-10.2", all_net_tax},
                {6, 1, "|" + dashes(78) + "|"}}};

  // The sum of the amounts of a file's records of the tax code dated within the range, through
  // its key on (tax code, date).
  auto in_range = [&](KeyedFile& f, const Key& key, auto& code, Long& date, auto& amount) {
    // `code`, `date` and `amount` are references to fields of the file's record buffer. They set
    // the starting key here and then change with each record the scan reads.
    double sum = 0;
    clear_record(f.layout(), f.record());
    code = TAX.CD;
    date = range.from;
    // Both tests are needed: past the last date in the range the key goes on to later dates of the
    // same code, and after those to the next code.
    scan(key, [&] { return stock::same_code(code.view(), TAX.CD.view()) && date <= range.to; },
         [&] { add_to(sum, amount); }, ScanFrom::Buffer, false);
    return sum;
  };

  run_report({&header, &footer, 50}, [&](Report& r) {
    // TAX must keep the current code while the two inner sums run, because they compare their
    // records with TAX.CD.
    scan(TAX_KEY, [] { return true; }, [&] {
      const double sales = in_range(files::INVOICE, INV_TAXKEY, INV.TAXCD, INV.DATE, INV.INVAMT);
      const double returns = in_range(files::SRETURN, SRE_TAXKEY, SRE.TAXCD, SRE.DT, SRE.SREAMT);
      // The amounts hold their tax: the taxable part is what the rate was added to.
      const double rate = TAX.TAXRATE;
      // Takes the tax out of an amount that includes it: 1070.00 at a rate of 7 is 1070.00 * 100 /
      // 107 = 1000.00. The tax below is then 7% of that rounded figure, 70.00.
      taxable_sales = round_to(sales * divide(100, rate + 100), 2);
      taxable_returns = round_to(returns * divide(100, rate + 100), 2);
      // Leaves only this tax code: it prints no block and adds nothing to the grand totals, and
      // the scan goes on to the next code.
      if (taxable_sales == 0) return;
      sales_tax = round_to(taxable_sales * rate / 100, 2);
      returns_tax = round_to(taxable_returns * rate / 100, 2);
      net_sales = round_to(taxable_sales - taxable_returns, 2);
      net_tax = round_to(sales_tax - returns_tax, 2);
      r.print(tax_code);
      // The grand totals add the rounded figures just printed, so they agree with the blocks above
      // them.
      add_to(all_sales, taxable_sales);
      add_to(all_sales_tax, sales_tax);
      add_to(all_returns, taxable_returns);
      add_to(all_returns_tax, returns_tax);
    }, ScanFrom::Start);
    // The net figures can be worked out only after the last tax code, and must be set before the
    // summary prints them.
    all_net_sales = round_to(all_sales - all_returns, 2);
    all_net_tax = round_to(all_sales_tax - all_returns_tax, 2);
    r.print(totals);
  });
}

// ---- the money received by day ----

void RECDRPT() {
  static DateRange range;
  if (!ask_receipt_dates(range)) return;
  // The date of the group being printed. The day's total prints when REC already holds a receipt
  // of the next day, so its line shows this copy and not REC.DT.
  int day = 0;
  double day_total = 0, total = 0;

  const Section header{
      .rows = 7,
      .items = {{1, 28, "DETAILS  OF  AMOUNT  RECEIVED"},
                {3, 20, "FROM :"}, {3, 27, "D8", range.from}, {3, 48, "TO :"}, {3, 53, "D8", range.to},
                {4, 1, dashes(80)},
                {5, 4, "Date       Receipt No.   Customer Name                      Amount Received"},
                {6, 1, dashes(80)}}};
  const Section footer = page_footer(3, 1, 36);
  const Section day_heading{.rows = 2, .items = {{0, 3, "D8", REC.DT}}};
  const Section receipt_row{
      .rows = 1, .items = {{0, 16, "N7", REC.RECDNO}, {0, 29, "S30", CST.NAME}, {0, 67, "N10.2g", REC.AMTRECD}}};
  const Section day_totals{.rows = 3,
                           .items = {{0, 64, dashes(13)},
                                     {1, 29, "AMOUNT RECEIVED ON"}, {1, 48, "D8", day}, {1, 59, ":"},
                                     {1, 66, "N11.2g", day_total},
                                     {2, 64, dashes(13)}}};
  const Section grand_total{
      .rows = 3,
      .items = {{1, 29, "TOTAL   AMOUNT   RECEIVED     :"}, {1, 66, "N11.2g", total}, {2, 64, dashes(13)}}};

  run_report({&header, &footer, 50}, [&](Report& r) {
    ReadAhead batches(files::RECD);
    CLEAR(REC);
    REC.DT = range.from;
    files::RECD.set(REC_RECKEY3, REC_RECKEY3);
    // Receipts come in date order, so a change of date closes one day and opens the next. The
    // first receipt after the end of the range ends the reading.
    print_groups({
        .next = [&] { return next_record(files::RECD) && REC.DT <= range.to; },
        .begin =
            [&] {
              day = REC.DT;
              day_total = 0;
              r.print(day_heading);
            },
        .same = [&] { return REC.DT == day; },
        .row =
            [&] {
              // The name comes from the customer on the receipt itself; the invoice is not read.
              customer_of(REC.CSTCD.view());
              r.print(receipt_row);
              add_to(day_total, REC.AMTRECD);
              add_to(total, REC.AMTRECD);
            },
        .end = [&] { r.print(day_totals); },
    });
    r.print(grand_total);
  });
}

// ---- the serial number history ----

namespace {

// ASK keeps the window up until a key is pressed. `shown` is declared after `w` and so is
// destroyed before the screen it was opened on.
void not_serialized() {
  Screen w{.row = 11, .col = 11, .height = 6, .width = 61, .colour = 0x5B,
           .items = {box(1, 1, 6, 61), text(2, 3, "This item is not serialized. You can not have information"),
                     text(3, 3, "based on serial number for this item."),
                     text(5, 19, "Press any key to continue.")}};
  OpenScreen shown(w);
  ASK();
}

// The first record of `key` whose item code and serial number are those given (the key's
// components in the buffer), case ignored as the keys compare.
template <std::size_t A, std::size_t B>
bool first_unit(const Key& key, Text<A>& item_field, Text<B>& serial_field, std::string_view item,
                std::string_view serial) {
  // The two fields must belong to the record of `key`, which is cleared and then filled to form
  // the search key. `item` and `serial` must not be views of those same fields, or the clear would
  // wipe them before they are copied. On true the record found stays in its buffer for the caller.
  KeyedFile& f = key.file();
  clear_record(f.layout(), f.record());
  item_field = item;
  serial_field = serial;
  f.set(key, key);
  // Reading from a key that is not on file can deliver the next higher one, say serial B3 when B2
  // was asked for, so the record is compared before it counts as found.
  return f.next() == 0 && stock::same_code(item_field.view(), item) && stock::same_code(serial_field.view(), serial);
}

}  // namespace

// The item code must pass its rule before the serial number is of use, and the serial rule then
// fills both information boxes. The strings and numbers declared first are what the screen shows,
// so a change appears only after a DISPLAY.
void SNOHIST() {
  std::string item, serial;
  std::string vendor, vendor_name, vendor_invoice, customer, customer_name;
  int bought = 0, sold = 0, invoice = 0;
  // Tags identify the fields, and their numbers are asked of the screen itself, so the rules do
  // not depend on counted positions.
  static const FieldTag kStartField{"before the item code"}, kItemField{"the item code"},
      kSerialField{"the serial number"}, kDoneField{"after the serial number"}, kButtonField{"the done button"};

  Screen s{.row = 4, .col = 1, .height = 20, .width = 80, .colour = 0x17, .help = "SERIALHI",
           .items = {text(2, 29, "S E R I A L  H I S T O R Y"),
                     text(5, 20, "Enter the Item Code    :"), text(6, 20, "Enter the Serial Number:"),
                     box(8, 12, 6, 60), text(8, 32, "PURCHASE  INFORMATION"),
                     text(10, 16, "Purchased from   :"), display(10, 35, vendor, pic_text(10)),
                     display(10, 48, vendor_name, pic_text(20)),
                     text(11, 25, "Date    :"), display(11, 35, bought, pic_date()),
                     text(12, 16, "Vendor Inv. #    :"), display(12, 35, vendor_invoice, pic_text(10)),
                     box(15, 12, 6, 60), text(15, 34, "SALE  NFORMATION"),
                     text(17, 15, "Sold to     :"), display(17, 29, customer, pic_text(8)),
                     display(17, 38, customer_name, pic_text(30)),
                     text(18, 19, "Date    :"), display(18, 29, sold, pic_date()),
                     text(19, 15, "Invoice #   :"), display(19, 29, invoice, pic_num(10, 0, {.blank_zero = true})),
                     entry(5, 46).named(kStartField),
                     entry(5, 46, item, pic_text(15), UPPER | INSERT, "SAVITMCD").named(kItemField),
                     entry(6, 46, serial, pic_text(15), UPPER | INSERT, "SAVITMCD").named(kSerialField),
                     entry(7, 34).named(kDoneField),
                     pause(7, 34, "[Enter] - done.").named(kButtonField)}};
  // The rules below walk the fields in their order on the screen.
  const int kItem = Field(kItemField).number_on(s), kSerial = Field(kSerialField).number_on(s),
            kDone = Field(kDoneField).number_on(s), kButton = Field(kButtonField).number_on(s);

  // Each rule answers 0 (go on), the field for the cursor, or kDone (leave).
  auto item_rule = [&] {
    ITM.CDGRP = item;
    // A code not on file opens the item table. Leaving the table without a choice sends the cursor
    // back to the item code; a choice replaces what was typed.
    if (files::ITMMST.get(ITM_KEY) != 0) {
      if (!pick(ITMTBL)) return kItem;
      item = ITM.CDGRP.str();
      DISPLAY(kItem);
    }
    // Tested after the table as well, so an item picked there must also be marked as serialized.
    // Either case of Y will do.
    if (cp437_upper(static_cast<unsigned char>(ITM.SERIAL[0])) == 'Y') return 0;
    BEEP();
    not_serialized();
    item.clear();
    DISPLAY(kItem);
    return kItem;
  };
  auto serial_rule = [&] {
    // The entry is cut to the width of the file's item code, so that the comparisons work on text
    // the field can hold.
    const std::string code = item.substr(0, ITM.CDGRP.width);
    // An empty serial number goes straight to the table without a search, as does one not found
    // among the purchases of this item.
    if (trim(serial).empty() || !first_unit(PRI_SERIALKEY, PRI.ITMCDGRP, PRI.SERIALNO, code, serial)) {
      // The search may have left another unit in PRI, so it is cleared and given only the item
      // code before the table opens.
      CLEAR(PRI);
      PRI.ITMCDGRP = code;
      if (!pick(ITMSRLTBL)) return kSerial;
      serial = PRI.SERIALNO.str();
    }
    // Bought: the purchase line of the unit, its purchase and the purchase's vendor.
    PUR.PURNO = PRI.PURNO;
    look_up(PUR_KEY);
    VND.CD = PUR.VNDCD;
    look_up(VND_KEY);
    vendor = VND.CD.str();
    vendor_name = VND.CONM.str();
    bought = PUR.DT;
    vendor_invoice = PUR.VNDPURNO.str();
    // Sold: the first invoice line of the unit, its invoice and the invoice's customer.
    customer.clear();
    customer_name.clear();
    // Clears the sale of the unit shown before; a unit not yet sold keeps these values, and
    // invoice number 0 shows as blank.
    sold = invoice = 0;
    if (first_unit(INI_SERIALKEY, INI.ITMCDGRP, INI.SERIALNO, code, serial)) {
      INV.INVNO = INI.INVNO;
      look_up(INV_NOKEY);
      customer_of(INV.CSTCD.view());
      customer = CST.CD.str();
      customer_name = CST.NAME.str();
      sold = INV.DATE;
      invoice = INV.INVNO;
    }
    DISPLAY();
    // Success is reported as the button's field number, not 0, so that the cursor skips to the
    // button while the operator reads the result.
    return kButton;
  };

  OpenScreen shown(s);
  SHOW(25, 1, kFormHelp);
  DISPLAY();
  SELECT(kItem);
  for (;;) {
    ALERT();
    ALERT(CTRL_ESC);
    ALERT(CTRL_ENTER);
    ACCEPT();
    // Both are kept before any rule runs, so the rest of the pass acts on the key that ended this
    // ACCEPT, whatever windows the rules open.
    const int key = KEYCODE(), field = FIELD();
    if (key == CTRL_ESC) return;
    // A field without a value ahead of the item code: Esc here leaves the screen, and other keys
    // put the cursor back on the item code.
    if (field_is(kStartField)) {
      if (key == ESC) return;
      SELECT(kItem);
      continue;
    }
    const bool all = key == CTRL_ENTER;
    if (all) UPDATE();
    // Ctrl+Enter runs the rule of this field and of every later one, and so leaves the screen.
    for (int f = field; f <= (all ? kButton : field); ++f) {
      // Ctrl+Enter on the item code, for example, runs the item rule (0), then the serial rule
      // (the button, passed over), and leaves at the field after the serial number.
      int to = 0;
      if (f == kItem) to = item_rule();
      if (f == kSerial) to = serial_rule();
      // On the button only Enter or Ctrl+Enter leaves; with other keys the cursor stays there.
      if (f == kButton) to = key == ENTER || all ? kDone : kButton;
      if (f == kDone || to == kDone) {
        REQUEST = 0;
        return;
      }
      if (to == kButton && all) continue;  // the serial number passed: on to the later fields
      // The cursor goes to the field that was refused and the later rules are skipped, so the
      // serial number is not looked up for an item that failed.
      if (to) {
        SELECT(to);
        break;
      }
    }
  }
}

}  // namespace tillmora
