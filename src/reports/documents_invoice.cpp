// The invoice and its packing slip.
#include <cstdio>
#include <string>

#include "files/decimal.h"
#include "reports/documents.h"
#include "reports/documents_parts.h"
#include "reports/report_run.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

using namespace documents;

// The invoice paginates itself: its pages hold this many lines, footing included.
constexpr int kInvoicePage = 62;

DocumentLines invoice_lines() { return lines_by(files::INVITM, INI_INVNOKEY, INI.INVNO, INV.INVNO, INI.ITMCDGRP); }

double line_amount() { return extended_amount(INI.QTY, INI.RATE, INI.DISC); }

// The boxed invoice number and date, rows first to first + 4 (the first empty).
std::vector<SectionItem> invoice_box(int first) {
  return {{first + 1, 29, dashes(26)},
          {first + 2, 28, "|  Invoice No  :"}, {first + 2, 45, "N6", INV.INVNO}, {first + 2, 55, "|"},
          {first + 3, 28, "|  Invoice Date:"}, {first + 3, 45, "D8", INV.DATE}, {first + 3, 55, "|"},
          {first + 4, 29, dashes(26)}};
}

// The column heads of the invoice's lines, rows first to first + 2.
std::vector<SectionItem> invoice_heads(int first) {
  return {{first, 1, dashes(80)},
          {first + 1, 1, "|      Item Code    |       Item Name       |   Qty.  |   Rate | Disc| Ext Amt.|"},
          {first + 2, 1, dashes(80)}};
}

std::string plain_amount(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// What the invoice says about a sales return against it, in front of the balance due.
std::string return_note(double owed) {
  const double returned = INV.AMTRET;
  if (returned == 0) return "";
  if (owed < 0) return "[ TOTAL SALE RETURNED. NO DUES. ]";
  if (owed > 0) return "[ SALE RETURNED. AMOUNT = " + plain_amount(returned) + " ]";
  return "[ SALE RETURNED = " + plain_amount(returned) + "  NO DUES. ]";
}

// What is still owed on the invoice, signed: an overpaid invoice shows its credit. Once a return
// was taken a negative figure means the return settled the invoice, which the note says instead.
double balance_due(double owed) { return owed < 0 && INV.AMTRET != 0 ? 0 : owed; }

// The totals as the invoice was issued: the stored invoice amount and shipping, and the tax they
// leave over the lines' subtotal. The lines keep their own prices, but the tax code's rate may
// have changed since; recomputing with today's rate would print an amount that the received
// money, the return and the receivables reports do not match.
Totals issued_totals(double subtotal) {
  Totals t;
  t.subtotal = round_to(subtotal, 2);
  t.amount = INV.INVAMT;
  t.tax = round_to(t.amount - t.subtotal - INV.SHIPHAND, 2);
  return t;
}

// The rate the issued tax was charged at: today's rate of the tax code when it gives the stored
// amount, otherwise the rate of fewest decimals (at most four) that does.
double issued_rate(double todays_rate, double subtotal, const Totals& issued) {
  const auto gives_amount = [&](double rate) {
    return round_to(document_totals(subtotal, rate, INV.SHIPHAND).amount, 2) == round_to(issued.amount, 2);
  };
  if (gives_amount(todays_rate) || round_to(subtotal, 2) == 0) return todays_rate;
  const double effective = issued.tax * 100 / subtotal;
  for (int decimals = 0; decimals <= 4; ++decimals)
    if (gives_amount(round_to(effective, decimals))) return round_to(effective, decimals);
  return effective;
}

}  // namespace

void INVPRT() {
  read_company();
  const CSTRecord bill = customer(INV.CSTCD);
  const CSTRecord ship = customer(INV.SHPCD);
  find_salesperson(INV.SALEPERSON);
  const double todays_rate = tax_rate(INV.TAXCD);
  double rate = todays_rate;
  const DocumentLines lines = invoice_lines();

  double page_subtotal = 0, received = 0, balance = 0;
  Totals totals;
  std::string note;
  bool several_pages = false;

  const Section heading = company_heading(1);
  Section block{.rows = 24,
                .items = {{6, 4, "Bill To:"}, {6, 46, "Ship To :"},
                          {14, 4, "Prchs Ord # :"}, {14, 18, "S20", INV.CSTPURNO},
                          {15, 4, "Check No.   :"}, {15, 18, "S6", INV.CHQNO},
                          {16, 4, "Salesperson :"}, {16, 18, "S20", SLM.NM},
                          {16, 52, "Terms       :"}, {16, 66, "S10", INV.TERMS},
                          {17, 4, "Ship Via    :"}, {17, 18, "S15", INV.SHPVIA},
                          {17, 52, "Deposit     :"}, {17, 66, "N10.2g", INV.DEPOSIT},
                          {18, 4, "Remarks     :"}, {18, 18, "S60", INV.REMARKS}}};
  append(block.items, invoice_box(0));
  add_address(block.items, 7, 4, bill);
  add_address(block.items, 7, 46, ship);
  append(block.items, invoice_heads(20));

  Section continuation{.rows = 7,
                       .items = {{1, 4, "Invoice No  :"}, {1, 18, "N6", INV.INVNO},
                                 {1, 57, "Invoice Date:"}, {1, 71, "D8", INV.DATE}}};
  append(continuation.items, invoice_heads(3));

  const Section line_row{.rows = 1,
                         .items = {{0, 1, "S2", INI.PC}, {0, 3, "S2", INI.SC}, {0, 5, "S16", INI.ITMCD},
                                   {0, 22, "S25", ITM.DESC1}, {0, 47, "N8.2", INI.QTY}, {0, 56, "N8.3", INI.RATE},
                                   {0, 65, "N5.2", INI.DISC}, {0, 71, "N10.2", line_amount}}};
  const Section note_row{.rows = 1,
                         .items = {{0, 2, "S76", [] { return "[ Note : " + INI.NOTE.trimmed() + " ]"; }}}};
  const Section empty_row{.rows = 1};
  const Section page_total{.rows = 2,
                           .items = {{0, 51, "Sub Total    :"}, {0, 71, "N10.2", page_subtotal},
                                     {1, 71, dashes(10)}}};
  const Section continued{.rows = 2, .items = {{1, 51, "Continued on the Next Page..."}}};
  const Section totals_rows{
      .rows = 11,
      .items = {{0, 69, dashes(12)},
                {1, 55, "Total    :"}, {1, 71, "N10.2", totals.subtotal},
                {2, 69, dashes(12)},
                {3, 39, "Add Tax @"}, {3, 49, "N7.4", rate}, {3, 56, "%       :"}, {3, 72, "N9.2g", totals.tax},
                {4, 39, "Add Shipping & Handling  :"}, {4, 72, "N9.2g", INV.SHIPHAND},
                {5, 69, dashes(12)},
                {6, 39, "Invoice Amount           :"}, {6, 71, "N10.2", totals.amount},
                {7, 39, "Minus Amount Received    :"}, {7, 71, "N10.2", received},
                {8, 69, dashes(12)},
                {9, 4, "S40", note}, {9, 48, "Balance Due     :"}, {9, 70, "N-11.2", balance},
                {10, 69, std::string(12, '=')}}};
  // An invoice that ends on its first page carries no page number.
  const Section footing = company_footing(Source([&several_pages] {
    return several_pages ? "Page# " + std::to_string(RPTPAGE) : std::string();
  }));

  // Blank footing lines make the footing shorter and move the page break down with it.
  const int footing_line = kInvoicePage - footing.lines();
  const int threshold = footing_line - totals_rows.rows;

  run_report(ReportLayout{.body_length = kInvoicePage}, [&](Report& r) {
    const auto empty_rows_to = [&](int line) {
      while (RPTLINE < line) r.print(empty_row);
    };
    RPTLINE = 0;
    r.print(heading);
    r.print(block);
    for_each_line(lines, [&](bool last) {
      const double amount = line_amount();
      r.print(line_row);
      if (!INI.NOTE.blank()) r.print(note_row);
      page_subtotal += amount;
      if (RPTLINE >= threshold && !last) {
        r.print(empty_row);
        r.print(page_total);
        page_subtotal = 0;
        r.print(continued);
        empty_rows_to(footing_line);
        several_pages = true;
        r.print(footing);
        r.start_page();
        RPTLINE = 0;
        r.print(continuation);
      }
      totals.subtotal += amount;
    });
    const double lines_total = totals.subtotal;
    totals = issued_totals(lines_total);
    rate = issued_rate(todays_rate, lines_total, totals);
    // Money received is every receipt of the invoice, its deposit's included.
    received = INV.AMTPAID;
    const double owed = round_to(totals.amount - received - INV.AMTRET, 2);
    balance = balance_due(owed);
    note = return_note(owed);
    r.print(totals_rows);
    // Totals that ran past the footing's place leave the last page without it.
    if (RPTLINE <= footing_line) {
      empty_rows_to(footing_line);
      r.print(footing);
    }
  });
}

void PCKSLP() {
  read_company();
  const CSTRecord bill = customer(INV.CSTCD);
  const CSTRecord ship = customer(INV.SHPCD);
  find_salesperson(INV.SALEPERSON);

  Section header{.rows = 29,
                 .items = {{12, 1, "Bill To:"}, {12, 46, "Ship To :"},
                           {20, 46, "P.O# :"}, {20, 53, "S20", INV.CSTPURNO},
                           {22, 1, "Salesperson:"}, {22, 14, "S20", SLM.NM},
                           {23, 1, "Ship Via   :"}, {23, 14, "S15", INV.SHPVIA},
                           {23, 46, "Terms         :"}, {23, 62, "S10", INV.TERMS},
                           {25, 10, dashes(63)},
                           {26, 10, "|      Item Code      |        Item Name         |    Qty.    |"},
                           {27, 10, dashes(63)}}};
  append(header.items, heading_lines(1));
  append(header.items, invoice_box(6));
  add_address(header.items, 13, 1, bill, {.zip_width = 8});
  add_address(header.items, 13, 46, ship, {.zip_width = 8});

  Section footer{.rows = 13,
                 .items = {{0, 2, dashes(77)},
                           {12, 5, "Date Received :______________             Signature:______________________"}},
                 .form_feed = true};
  const Text<75>* foot[] = {&PRM.FOOT1, &PRM.FOOT2, &PRM.FOOT3, &PRM.FOOT4, &PRM.FOOT5, &PRM.FOOT6};
  for (int i = 0; i < 6; ++i) footer.items.emplace_back(1 + i, 5, "S75", *foot[i]);

  const Section line_row{.rows = 1,
                         .items = {{0, 11, "S2", INI.PC}, {0, 13, "S2", INI.SC}, {0, 15, "S16", INI.ITMCD},
                                   {0, 33, "S25", ITM.DESC1}, {0, 60, "N8.2", INI.QTY}}};
  run_report(ReportLayout{.header = &header, .footer = &footer, .body_length = 20},
             [&](Report& r) { print_lines(r, invoice_lines(), line_row, {}, 0, 0); });
}

}  // namespace tillmora
