#include "reports/lists.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "files/text.h"
#include "masters/stock.h"
#include "reports/report_prompts.h"
#include "reports/report_run.h"
#include "screen/screen.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

// The items of a range in ITM:KEY order, up to the last whose code is not above the end.
template <std::size_t N>
void each_item(const CodeRange<N>& range, const std::function<void()>& fn) {
  CLEAR(ITM);
  ITM.CDGRP = range.from;
  scan(ITM_KEY, [&] { return !code_above(ITM.CDGRP.view(), range.to.view()); }, fn);
}

// The customers of a range through `key`, from the buffer's value on, while `within` holds.
void each_customer(const Key& key, const std::function<bool()>& within, const std::function<void()>& fn) {
  scan(key, within, fn);
}

// Labels two to a row on continuous stock: the left place is filled first, then the right; a
// full row is printed and both places emptied; at the end a row with only its left place filled
// is printed alone. `fill(place)` copies the record in hand into place 0 (left) or 1 (right).
class LabelRows {
 public:
  LabelRows(Report& r, const Section& both, const Section& left_only, std::function<void(int)> fill)
      : r_(r), both_(both), left_only_(left_only), fill_(std::move(fill)) {}
  void add() {
    fill_(filled_);
    if (++filled_ < 2) return;
    r_.print(both_);
    filled_ = 0;
  }
  void finish() {
    if (filled_ == 1) r_.print(left_only_);
    filled_ = 0;
  }

 private:
  Report& r_;
  const Section& both_;
  const Section& left_only_;
  std::function<void(int)> fill_;
  int filled_ = 0;
};

// A label row of 7 rows: the items of a place at its column (3 and 43 for mailing labels, 8 and
// 48 for item labels), for the left place only or both.
Section label_row(const std::function<std::vector<SectionItem>(int place, int col)>& place_items,
                  std::array<int, 2> cols, bool both) {
  Section s{.rows = 7};
  for (int p = 0; p < (both ? 2 : 1); ++p) s.items = joined(std::move(s.items), place_items(p, cols[static_cast<std::size_t>(p)]));
  return s;
}

const Section kFormFeed{.rows = 0, .form_feed = true};
const Section kEmptyRowAndFormFeed{.rows = 1, .form_feed = true};

// A purchase date on a label: yymmdd, blank when there is none.
std::string yymmdd(int32_t day) {
  Civil c;
  if (!civil_date(day, c)) return std::string(6, ' ');
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", c.year % 100, c.month, c.day);
  return buf;
}

}  // namespace

// ---- stock lists ----

void ITMSTAT() {
  static CodeRange<12> range;
  if (!ask_item_range(ItemList::Status, range)) return;
  read_company();
  const int date = today(), time = clock_now();
  double value = 0, total = 0;
  // A quantity on hand below 0 (goods sold before they were received) shows its minus sign, and
  // so do the stock values it gives.
  const Section header{
      .rows = 9,
      .items = joined(company_block(0),
                      {{3, 19, "Stock Status Report As On"}, {3, 45, "D8", date}, {3, 54, "-"}, {3, 56, "T7", time},
                       {4, 1, dashes(80)},
                       {5, 47, "Balance   Reorder Unit   Stock"},
                       {6, 3, "Item Code   Item Name                 Unit  Quantity  Stock   Price  Value"},
                       {7, 1, dashes(80)}})};
  const Section footer{.rows = 3, .items = {{2, 38, "Page No:"}, {2, 47, "N3", RPTPAGE}}, .form_feed = true};
  const Section item_row{.rows = 1,
                         .items = {{0, 2, "S2", ITM.PC}, {0, 4, "S2", ITM.SC}, {0, 6, "S8", ITM.CD},
                                   {0, 15, "S25", ITM.DESC1}, {0, 42, "S2", ITM.UNIT}, {0, 49, "N-5", ITM.QTYBAL},
                                   {0, 57, "N5", ITM.ROL}, {0, 63, "N7.2", ITM.RECNTCOST}, {0, 71, "N-10.2", value}}};
  const Section totals{
      .rows = 3, .items = {{1, 1, "Total Stock Value  :"}, {1, 22, "N-15.2g", total}, {2, 22, dashes(15)}}};
  run_report({&header, &footer, 48}, [&](Report& r) {
    each_item(range, [&] {
      value = round_to(ITM.RECNTCOST * ITM.QTYBAL, 2);
      add_to(total, value);
      r.print(item_row);
    });
    r.print(totals);
  });
}

void REORDERREP() {
  static CodeRange<12> range;
  if (!ask_item_range(ItemList::Reorder, range)) return;
  read_company();
  const int date = today();
  double cost = 0, total = 0;
  const Section header{
      .rows = 9,
      .items = joined(company_block(0),
                      {{3, 24, "Reorder Level Report As On"}, {3, 51, "D8", date},
                       {4, 1, dashes(80)},
                       {5, 1, "Item                                 Balance  Reorder        Recent   Cost To"},
                       {6, 1, "Code         Item Name          Unit Quantity Level  E.O.Q.  Cost   Replenish"},
                       {7, 1, dashes(80)}})};
  // A framed page number and no form feed: the pages run on.
  const Section footer{.rows = 4,
                       .items = {{1, 35, "\xDA" + std::string(11, '\xC4') + "\xBF"},
                                 {2, 35, "\xB3"}, {2, 37, "Page #:"}, {2, 44, "N3", RPTPAGE}, {2, 47, "\xB3"},
                                 {3, 35, "\xC0" + std::string(11, '\xC4') + "\xD9"}}};
  const Section item_row{.rows = 1,
                         .items = {{0, 1, "S2", ITM.PC}, {0, 3, "S2", ITM.SC}, {0, 5, "S8", ITM.CD},
                                   {0, 14, "S19", ITM.DESC1}, {0, 34, "S2", ITM.UNIT}, {0, 39, "N-5", ITM.QTYBAL},
                                   {0, 48, "N5", ITM.ROL}, {0, 55, "N5", ITM.EOQ}, {0, 62, "N7.2", ITM.RECNTCOST},
                                   {0, 70, "N9.2g", cost}}};
  const Section totals{.rows = 4,
                       .items = {{1, 69, std::string(11, '\xC4')},
                                 {2, 29, "Total Cost To Replenish"}, {2, 70, "N9.2g", total},
                                 {3, 69, std::string(11, '\xCD')}}};
  run_report({&header, &footer, 47}, [&](Report& r) {
    each_item(range, [&] {
      if (ITM.QTYBAL >= ITM.ROL) return;
      cost = round_to(ITM.EOQ * ITM.RECNTCOST, 2);
      add_to(total, cost);
      r.print(item_row);
    });
    r.print(totals);
  });
}

void PRCLST() {
  static CodeRange<12> range;
  if (!ask_item_range(ItemList::Prices, range)) return;
  read_company();
  const int date = today();
  const Section header{
      .rows = 14,
      .items = {{2, 1, "S30", PRM.NAME}, {3, 1, "S30", PRM.ADD},
                {4, 1, "S15", PRM.CITY}, {4, 17, "S2", PRM.STATE}, {4, 20, "S10", PRM.ZIP},
                {7, 23, "[ PRICE  LIST  AS  ON  ["}, {7, 48, "D8", date}, {7, 57, "]"},
                {10, 2, dashes(78)},
                {11, 1, "|    ITEM CODE              |       ITEM NAME        |  UNIT  |     RATE       |"},
                {12, 2, dashes(78)}}};
  const Section footer{.rows = 2, .items = {{1, 35, "Page #:"}, {1, 43, "N3", RPTPAGE}}, .form_feed = true};
  const Section item_row{.rows = 1,
                         .items = {{0, 2, "S2", ITM.PC}, {0, 4, "S2", ITM.SC}, {0, 6, "S16", ITM.CD},
                                   {0, 29, "S25", ITM.DESC1}, {0, 58, "S2", ITM.UNIT}, {0, 66, "N8.3", ITM.RATE}}};
  run_report({&header, &footer, 46}, [&](Report& r) { each_item(range, [&] { r.print(item_row); }); });
}

// ---- vendor price lists ----

namespace {

// The VNI records from the one in the buffer (the table's highlighted row) on, in `key` order,
// while `same` holds: the heading once, then a row for each after `look_up_row`. The buffer is
// the table's again afterwards.
void price_list(const Section& header, const Section& heading, const Section& row, const Key& key,
                const std::function<bool()>& same, const std::function<void()>& look_up_row) {
  const std::string highlighted = files::VNDITM.snapshot();
  run_report({&header, nullptr, 0}, [&](Report& r) {
    r.print(heading);
    scan(key, same, [&] {
      look_up_row();
      r.print(row);
    });
  });
  files::VNDITM.restore(highlighted);
}

void vendor_of_price() {
  VND.CD = VNI.VNDCD;
  look_up(VND_KEY);
}

}  // namespace

void ITMVNDPRT() {
  const Text<12> item = VNI.ITMCDGRP;
  item_of(item.view());
  const int date = today();
  const Section header{.rows = 8,
                       .items = {{1, 22, "Item-wise Vendors' List As On"}, {1, 52, "D8", date},
                                 {1, 69, "Page #:"}, {1, 76, "N3", RPTPAGE},
                                 {2, 22, std::string(38, '*')},
                                 {4, 1, dashes(80)},
                                 {5, 6, "Vendor Code     Vendor Name                   Purchase Cost"},
                                 {6, 1, dashes(80)}}};
  const Section heading{
      .rows = 3, .items = {{1, 1, "Item Code & Item Name :"}, {1, 25, "S12", item}, {1, 38, "S25", ITM.DESC1}}};
  const Section row{.rows = 1, .items = {{0, 8, "S6", VNI.VNDCD}, {0, 18, "S30", VND.NAME}, {0, 53, "N7.2", VNI.RATE}}};
  price_list(header, heading, row, VNI_ITMKEY, [&] { return stock::same_code(VNI.ITMCDGRP.view(), item.view()); },
             vendor_of_price);
}

void VNDITMPRT() {
  const Text<6> vendor = VNI.VNDCD;
  vendor_of_price();
  const int date = today();
  const Section header{.rows = 6,
                       .items = {{1, 1, "Date :"}, {1, 8, "D8", date},
                                 {1, 30, "VENDOR-WISE ITEMS  LIST                Page #:"}, {1, 77, "N3", RPTPAGE},
                                 {3, 1, dashes(80)},
                                 {4, 7, "Item Code           Item Name                    Purchase Cost"},
                                 {5, 1, dashes(80)}}};
  const Section heading{
      .rows = 3, .items = {{1, 1, "Vendor Code & Vendor Name:"}, {1, 28, "S6", vendor}, {1, 35, "S30", VND.NAME}}};
  const Section row{.rows = 1,
                    .items = {{0, 7, "S2", VNI.PC}, {0, 9, "S2", VNI.SC}, {0, 11, "S8", VNI.CD},
                              {0, 25, "S25", ITM.DESC1}, {0, 60, "N7.2", VNI.RATE}}};
  price_list(header, heading, row, VNI_VNDKEY, [&] { return stock::same_code(VNI.VNDCD.view(), vendor.view()); },
             [] { item_of(VNI.ITMCDGRP.view()); });
}

// ---- customer mailing labels ----

namespace {

// The four lines of the customer's label, closed up once where an address line is blank.
std::array<std::string, 4> mailing_lines() {
  std::string city = CST.CITY.trimmed() + ", " + CST.STATE.str() + " " + CST.ZIP.str();
  if (trim(city) == ",") city.clear();
  std::array<std::string, 4> l{CST.NAME.str(), CST.ADD1.str(), CST.ADD2.str(), city};
  if (CST.ADD1.blank()) {
    l = {l[0], l[2], l[3], ""};
  } else if (CST.ADD2.blank()) {
    l = {l[0], l[1], l[3], ""};
  }
  return l;
}

// The labels of the customers that `each` runs through, then the form feed asked for.
void mailing_labels(const LabelRun& run, const Section& form_feed,
                    const std::function<void(const std::function<void()>&)>& each) {
  std::array<std::array<std::string, 4>, 2> labels;
  auto place = [&labels](int p, int col) {
    std::vector<SectionItem> items;
    for (int i = 0; i < 4; ++i) items.push_back({1 + i, col, "S35", labels[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)]});
    return items;
  };
  const Section both = label_row(place, {3, 43}, true), left = label_row(place, {3, 43}, false);
  run_report({}, [&](Report& r) {
    LabelRows rows(r, both, left, [&labels](int p) { labels[static_cast<std::size_t>(p)] = mailing_lines(); });
    each([&rows] { rows.add(); });
    rows.finish();
    if (run.form_feed == "Y") r.print(form_feed);
  });
}

}  // namespace

void CSTMAILMNU() { mailing_menu(CSTMAILCD, CSTMAILTYPE); }

void CSTMAILCD() {
  static CodeRange<6> range;
  static LabelRun run;
  if (!ask_mailing_codes(range, run)) return;
  mailing_labels(run, kFormFeed, [](const std::function<void()>& label) {
    CLEAR(CST);
    CST.CD = range.from;
    each_customer(CST_KEY, [] { return !code_above(CST.CD.view(), range.to.view()); }, label);
  });
}

void CSTMAILTYPE() {
  static CodeRange<4> range;
  static LabelRun run;
  if (!ask_mailing_types(range, run)) return;
  mailing_labels(run, kEmptyRowAndFormFeed, [](const std::function<void()>& label) {
    CLEAR(CST);
    CST.TYPE = range.from;
    each_customer(CST_TYPEKEY, [] { return !code_above(CST.TYPE.view(), range.to.view()); }, label);
  });
}

// ---- item labels ----

void ITMLABELREP() {
  static CodeRange<20> range;
  static LabelRun run;
  if (!ask_item_labels(range, run)) return;
  struct ItemLabel {
    std::string code, name;
    double rate = 0;
  };
  std::array<ItemLabel, 2> labels;
  auto place = [&labels](int p, int col) {
    const ItemLabel& l = labels[static_cast<std::size_t>(p)];
    return std::vector<SectionItem>{{2, col, "S20", l.code}, {3, col, "S25", l.name}, {4, col, "N8.3", l.rate}};
  };
  const Section both = label_row(place, {8, 48}, true), left = label_row(place, {8, 48}, false);
  run_report({}, [&](Report& r) {
    LabelRows rows(r, both, left, [&labels](int p) {
      labels[static_cast<std::size_t>(p)] = {ITM.CDGRP.str(), ITM.DESC1.str(), ITM.RATE};
    });
    each_item(range, [&] {
      for (int i = 0; i < run.per_item; ++i) rows.add();
    });
    rows.finish();
    if (run.form_feed == "Y") r.print(kEmptyRowAndFormFeed);
  });
}

// ---- purchase labels ----

void PURLABEL() {
  // The purchase screens keep their line and item in the buffers: they are theirs again after.
  const std::string line = files::PURITM.snapshot(), item = files::ITMMST.snapshot();
  const std::string bought = yymmdd(PUR.DT);
  const Section label{.rows = 5,
                      .items = {{0, 2, "S2", PRI.PC}, {0, 4, "S2", PRI.SC}, {0, 6, "S8", PRI.CD},
                                {0, 18, "N7.2", ITM.RATE},
                                {1, 2, "S25", ITM.DESC1},
                                {3, 2, "S6", PUR.VNDCD}, {3, 8, "S6", bought}}};
  run_report({}, [&](Report& r) {
    CLEAR(PRI);
    PRI.PURNO = PUR.PURNO;
    scan(PRI_KEY, [] { return PRI.PURNO == PUR.PURNO; }, [&] {
      item_of(PRI.ITMCDGRP.view());
      // One label per whole unit received; a part of a unit gets none.
      const int32_t units = cut_to_long(PRI.QTY);
      for (int32_t i = 0; i < units; ++i) r.print(label);
    }, ScanFrom::Buffer, false);
  });
  files::PURITM.restore(line);
  files::ITMMST.restore(item);
}

}  // namespace tillmora
