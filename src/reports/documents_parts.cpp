/*
 * Moves file records into the shared buffers and builds the page sections that the documents
 * print. The look-ups leave their result in the buffers, and section items refer to those buffers,
 * so a section can be built once and show whatever record is current when its row is printed. A
 * document therefore does its look-ups before it prints. Walking the lines refreshes the line and
 * item buffers before each row, and the line amounts add up to the subtotal from which the totals
 * are worked out.
 */
#include "reports/documents_parts.h"

#include <array>

#include "files/text.h"

namespace tillmora::documents {
namespace {

// Reads the buffer's record by `key`; a blank code or one not on file clears the buffer.
void look_up(KeyedFile& file, const Key& key, bool blank) {
  // Clearing keeps the previous record's name or rate from being printed under a code that was not
  // found; it also wipes the code just put in the key.
  if (blank || file.get(key) != 0) clear_record(file.layout(), file.record());
}

const std::array<const Text<75>*, 5>& heads() {
  static const std::array<const Text<75>*, 5> h{&PRM.HEAD1, &PRM.HEAD2, &PRM.HEAD3, &PRM.HEAD4, &PRM.HEAD5};
  return h;
}

}  // namespace

void read_company() {
  if (files::PRMMST.get(1) != 0) CLEAR(PRM);
}

// Returns a copy because bill-to and ship-to share the one CST buffer: the second call overwrites
// the first. The buffer keeps the customer asked for last.
CSTRecord customer(const Text<6>& code) {
  CST.CD = code;
  look_up(files::CSTMST, CST_KEY, code.blank());
  return CST;
}

void find_vendor(const Text<6>& code) {
  VND.CD = code;
  look_up(files::VNDMST, VND_KEY, code.blank());
}

void find_salesperson(const Text<3>& code) {
  SLM.CD = code;
  look_up(files::SLSMST, SLM_KEY, code.blank());
}

double tax_rate(const Text<2>& code) {
  TAX.CD = code;
  look_up(files::TAXMST, TAX_KEY, code.blank());
  return TAX.TAXRATE;
}

std::string dashes(std::size_t n) { return std::string(n, '-'); }

std::vector<SectionItem> heading_lines(int first_row) {
  std::vector<SectionItem> items;
  for (int i = 0; i < 5; ++i) {
    const Text<75>* line = heads()[static_cast<std::size_t>(i)];
    // Captures the pointer, not the text, so trimming and centring happen at print time on the
    // current heading.
    items.emplace_back(first_row + i, 4, "S75", [line] { return centre(rtrim(line->view()), 75); });
  }
  return items;
}

Section company_heading(int leading) {
  return Section{.rows = leading + 5,
                 .items = heading_lines(leading),
                 .row_shown = [leading](int row) {
                   // Leading rows share the fate of the first heading line: with leading = 1, rows
                   // 0 and 1 both test HEAD1, and row 5 tests HEAD5.
                   const int line = row < leading ? 0 : row - leading;
                   return !heads()[static_cast<std::size_t>(line)]->blank();
                 }};
}

std::vector<SectionItem> company_address(int first_row, bool phone) {
  std::vector<SectionItem> items{{first_row, 1, "S30", PRM.NAME},
                                 {first_row + 1, 1, "S30", PRM.ADD},
                                 {first_row + 2, 1, "S15", PRM.CITY},
                                 {first_row + 2, 17, "S2", PRM.STATE},
                                 {first_row + 2, 20, "S10", PRM.ZIP}};
  if (phone) items.emplace_back(first_row + 3, 1, "S15", PRM.PHONE);
  return items;
}

Section company_footing(std::optional<Source> page_text) {
  // Rows: rule, FOOT1-3, empty, FOOT4-6, then on invoices SPARELINE1-3, two empty rows, page.
  static const std::array<const Text<75>*, 6> foot{&PRM.FOOT1, &PRM.FOOT2, &PRM.FOOT3,
                                                   &PRM.FOOT4, &PRM.FOOT5, &PRM.FOOT6};
  static const std::array<int, 6> foot_row{1, 2, 3, 5, 6, 7};
  Section s{.rows = page_text ? 14 : 8, .items = {{0, 5, dashes(75)}}, .form_feed = true};
  for (std::size_t i = 0; i < foot.size(); ++i) s.items.emplace_back(foot_row[i], 5, "S75", *foot[i]);
  if (page_text) {
    s.items.emplace_back(8, 5, "S75", PRM.SPARELINE1);
    s.items.emplace_back(9, 5, "S75", PRM.SPARELINE2);
    s.items.emplace_back(10, 5, "S75", PRM.SPARELINE3);
    s.items.emplace_back(13, 37, "S", *page_text);
  }
  s.row_shown = [](int row) {
    // Blank FOOT lines drop out and shorten the footing; the rule, the gap at row 4 and the rows
    // from 8 on stay.
    for (std::size_t i = 0; i < foot.size(); ++i)
      if (foot_row[i] == row) return !foot[i]->blank();
    return true;
  };
  return s;
}

void append(std::vector<SectionItem>& items, std::vector<SectionItem> more) {
  for (auto& i : more) items.push_back(std::move(i));
}

void for_each_line(const DocumentLines& lines, const std::function<void(bool last)>& each) {
  lines.position();
  std::vector<int32_t> found = document_lines(lines.file, lines.key, lines.same_document);
  if (lines.printed) {
    // Filtering before the loop makes `last` mean the last line that prints; printed() judges the
    // record just read.
    std::erase_if(found, [&](int32_t p) { return lines.file.get(p) != 0 || !lines.printed(); });
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (lines.file.get(found[i]) != 0) continue;  // removed meanwhile by another station
    // The item code comes from the line buffer, so this must follow the read above and precede the
    // callback, whose row may show item fields.
    ITM.CDGRP = lines.item();
    look_up(files::ITMMST, ITM_KEY, ITM.CDGRP.blank());
    each(i + 1 == found.size());
  }
}

Totals print_lines(Report& report, const DocumentLines& lines, const Section& row,
                   const std::function<double()>& amount, double rate, double shipping) {
  double subtotal = 0;
  for_each_line(lines, [&](bool) {
    report.print(row);
    // An empty amount, as for a packing slip, leaves the subtotal at 0.
    if (amount) subtotal += amount();
  });
  return document_totals(subtotal, rate, shipping);
}

TotalRow rule(char c) {
  TotalRow r;
  r.rule = c;
  return r;
}

Section totals_block(int right, const std::vector<TotalRow>& rows, bool form_feed) {
  // With right = 80, labels start at 45, colons stand at 69, values start at 71 and rules fill 70
  // to 80.
  const int label_col = right - 35, colon_col = right - 11, value_col = right - 9;
  Section s{.rows = static_cast<int>(rows.size()), .form_feed = form_feed};
  for (int r = 0; r < s.rows; ++r) {
    const TotalRow& t = rows[static_cast<std::size_t>(r)];
    if (t.rule) {
      s.items.emplace_back(r, right - 10, std::string(11, t.rule));
      continue;
    }
    s.items.emplace_back(r, label_col, t.label);
    if (t.rate) {
      // A five-letter label at 45 puts its rate at 51 to 55 and the suffix at 56.
      const int rate_col = label_col + static_cast<int>(t.label.size()) + 1;
      s.items.emplace_back(r, rate_col, "N5.2", *t.rate);
      s.items.emplace_back(r, rate_col + 5, t.suffix);
    }
    s.items.emplace_back(r, colon_col, ":");
    if (t.value) s.items.emplace_back(r, value_col, t.format, *t.value);
  }
  return s;
}

}  // namespace tillmora::documents
