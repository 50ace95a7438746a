#include "reports/aging.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "files/text.h"
#include "masters/customers.h"
#include "masters/form.h"
#include "masters/vendors.h"
#include "reports/report_run.h"
#include "reports/routing.h"
#include "sales/invoices.h"
#include "shell/frame.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

// ---------------------------------------------------------------------------------------------
// Small pieces every report here uses.

double money(double v) { return round_to(v, 2); }

std::string dashes(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

// Dashes under each group of words of a heading (words one blank apart make one group).
std::string underline(std::string_view heading) {
  std::string out(heading.size(), ' ');
  for (std::size_t i = 0; i < heading.size(); ++i) {
    const bool inside = i > 0 && i + 1 < heading.size() && heading[i - 1] != ' ' && heading[i + 1] != ' ';
    if (heading[i] != ' ' || inside) out[i] = '-';
  }
  return std::string(rtrim(out));
}

// Codes of a range compare in upper case, as the keys order them.
template <std::size_t N, std::size_t M>
bool code_after(const Text<N>& code, const Text<M>& last) {
  return compare_padded(cp437_upper(code.view()), cp437_upper(last.view())) > 0;
}

void look_up_customer(const Text<6>& code) {
  CST.CD = code;
  if (code.blank() || files::CSTMST.get(CST_KEY) != 0) CLEAR(CST);
}

// A vendor not on file has a blank name and a payment term of 0.
void look_up_vendor(const Text<6>& code) {
  VND.CD = code;
  if (code.blank() || files::VNDMST.get(VND_KEY) != 0) CLEAR(VND);
}

// Positions a key at the first record at or after the value in its buffer (at the very first
// record when that value is empty, which no key entry holds).
void start_at(const Key& key) {
  KeyedFile& f = key.file();
  if (f.key_blank(key))
    f.set(key);
  else
    f.set(key, key);
}

// One pass along a key from where it was positioned, while `within` holds. With `code` the
// records fall into groups of one code (compared in upper case, as the keys order them): `begin`
// runs with a group's first record in the buffer, `end` after the group's last record.
struct Scan {
  KeyedFile* file = nullptr;
  std::function<bool()> within;
  std::function<void()> each;
  std::function<std::string()> code;
  std::function<void()> begin, end;
};

void run_scan(const Scan& s) {
  bool in_group = false;
  std::string current, spelled;  // the group's code as the keys compare it, and as last read
  while (next_record(*s.file) && s.within()) {
    if (s.code) {
      // Most records repeat the code of the one before exactly: only another spelling is folded.
      std::string raw = s.code();
      if (!in_group || raw != spelled) {
        spelled = std::move(raw);
        const std::string c = cp437_upper(rtrim(spelled));
        if (!in_group || c != current) {
          if (in_group && s.end) s.end();
          current = c;
          in_group = true;
          if (s.begin) s.begin();
        }
      }
    }
    s.each();
  }
  if (in_group && s.end) s.end();
}

// The sum of `amount` over the records whose `number` is n, read along a key on that number:
// the receipts, the return or the payments of one document.
template <class Amount>
double sum_for(const Key& key, Long& number, const Amount& amount, int32_t n) {
  KeyedFile& f = key.file();
  clear_record(f.layout(), f.record());
  number = n;
  double sum = 0;
  start_at(key);
  while (next_record(f) && number == n) sum += amount;
  return money(sum);
}

double received_for(int32_t invno) { return sum_for(REC_RECKEY1, REC.INVNO, REC.AMTRECD, invno); }
double returned_for(int32_t invno) { return sum_for(SRE_INVKEY, SRE.INVNO, SRE.SREAMT, invno); }
double paid_for(int32_t purno) { return sum_for(PAY_PAYKEY1, PAY.PURNO, PAY.AMTPAID, purno); }

// The finance charge in whole percent a month; 0 while the company record is missing.
int finance_rate() {
  const std::string kept = files::PRMMST.snapshot();
  if (files::PRMMST.get(1) == 0) return PRM.FINRATE;
  files::PRMMST.restore(kept);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Selection windows.

// A selection window may be called from a table's print key: it runs with no request pending
// and leaves the caller's request as it was.
class RequestKept {
 public:
  RequestKept() : saved_(REQUEST) { REQUEST = REQ_NONE; }
  ~RequestKept() { REQUEST = saved_; }
  RequestKept(const RequestKept&) = delete;
  RequestKept& operator=(const RequestKept&) = delete;

 private:
  int saved_;
};

constexpr int kRangeWidth = 76;
const char* const kChooseHelp =
    " [F1 - Help]           [Enter - Choose from table]          [Ctrl_Esc - Exit]   ";

// A range window: one row of two prompts and two entries in a shadowed box, bright white on blue.
// `check` runs as the start (false) or the end (true) entry is completed; after the end a range
// that ends below its start gives two beeps and the cursor goes back to the start.
struct RangeWindow {
  KeyedFile* file = nullptr;  // the file the entries name
  std::string help;           // the window's help topic
  std::vector<Item> items;    // the prompts, then the two entries
  std::function<Check(bool end)> check;
  std::function<bool()> in_order;
  bool alt_p = false;  // Alt+P toggles print to screen here
  std::string help_line = kFormHelp;
};

// True when the operator completed the window; false after Esc or Ctrl+Esc.
bool ask_range(RangeWindow w) {
  RequestKept keep;
  bool accepted = false;
  Screen s{.row = 11, .col = 3, .height = 3, .width = kRangeWidth, .colour = 0x1F, .help = w.help};
  s.items.push_back(box(1, 1, 3, kRangeWidth).shadowed());
  static const FieldTag kStart{"range start"}, kEnd{"range end"};
  s.items.push_back(entry(2, 2));
  int entries = 0;
  for (Item& it : w.items) {
    if (it.kind == Item::Kind::Entry) it.tag = entries++ == 0 ? &kStart : &kEnd;
    s.items.push_back(std::move(it));
  }
  s.items.push_back(entry(2, kRangeWidth - 1));
  s.items.push_back(pause(2, kRangeWidth - 1, " "));
  std::vector<FormKey> keys;
  if (w.alt_p) keys.push_back({ALT_P, toggle_print_to_screen});
  Form f(FormSpec{
      .file = w.file,
      .screen = std::move(s),
      .checks = {{kStart, [&](Form&) { return w.check ? w.check(false) : go_on(); }},
                 {kEnd, [&](Form&) -> Check {
                    if (w.check) {
                      const Check c = w.check(true);
                      if (c.next != Check::Next::GO_ON) return c;
                    }
                    if (w.in_order()) return go_on();
                    BEEP();
                    BEEP();
                    return select(kStart);
                  }}},
      .keys = std::move(keys),
      .write = [&](Form&) {
        accepted = true;
        return leave();
      },
      .help_line = w.help_line,
  });
  f.run();
  return accepted;
}

// A code not on file offers the customer table; leaving it without a choice keeps the cursor
// on the code.
Check choose_customer(Text<6>& code) { return code_on_file(code, CST_KEY, CST.CD, CSTTBL); }

// The same with the vendor table, which beeps when left without a choice.
Check choose_vendor(Text<6>& code) {
  VND.CD = code;
  if (!lookup_or_pick(VND_KEY, VNDTBL)) {
    BEEP();
    return select(code);
  }
  code = VND.CD;
  DISPLAY(code);
  return go_on();
}

// The code ranges are kept until the program ends.
struct Selections {
  Text<6> statement_from, statement_to;  // CUSTFINST
  Text<6> customer_from, customer_to;    // ARCSTCD
  Text<6> vendor_from, vendor_to;        // APVNDCD
};
Selections blank_selections() {
  Selections s;
  for (Text<6>* t : {&s.statement_from, &s.statement_to, &s.customer_from, &s.customer_to, &s.vendor_from,
                     &s.vendor_to})
    t->clear();
  return s;
}
Selections& selections() {
  static Selections s = blank_selections();
  return s;
}

// The two codes of a customer range, checked against the customer file.
bool ask_customers(Text<6>& from, Text<6>& to, std::vector<Item> items, std::string help, bool alt_p) {
  return ask_range({.file = &files::CSTMST,
                    .help = std::move(help),
                    .items = std::move(items),
                    .check = [&](bool end) { return choose_customer(end ? to : from); },
                    .in_order = [&] { return !code_after(from, to); },
                    .alt_p = alt_p,
                    .help_line = kChooseHelp});
}

// Two document numbers, both starting at 0.
bool ask_numbers(int& from, int& to, KeyedFile& file, std::vector<Item> items, std::string help, bool alt_p) {
  return ask_range({.file = &file,
                    .help = std::move(help),
                    .items = std::move(items),
                    .in_order = [&] { return to >= from; },
                    .alt_p = alt_p});
}

// The payables window: current or past due, and the three day limits (preset to 10, 20, 30).
struct PayablesChoice {
  bool current = true;
  int limit[3] = {10, 20, 30};
};

int highlighted_choice() {
  if (const Screen* s = screen::current_screen())
    for (const Item& it : s->items)
      if (it.kind == Item::Kind::Menu) return it.highlighted;
  return 1;
}

bool ask_payables(PayablesChoice& c) {
  RequestKept keep;
  bool accepted = false;
  const int limit_options = REQUIRED | NUMLOCK | INSERT;
  static const FieldTag kChoice{"current or past"};
  static const FieldTag kLimit[3] = {{"first limit"}, {"second limit"}, {"third limit"}};
  // Each limit above the one before it.
  const auto rising = [&c](int i) {
    return [&c, i](Form&) -> Check {
      if (c.limit[i] > c.limit[i - 1]) return go_on();
      BEEP();
      return select(kLimit[i]);
    };
  };
  Form f(FormSpec{
      .file = &files::PURCHASE,
      .screen = {.row = 12, .col = 15, .height = 10, .width = 49, .colour = 0x2F, .help = "CHOOSEAP",
                 .items = {box(1, 1, 10, 49),
                           entry(2, 2),
                           text(2, 3, "PRINT"), text(2, 9, "Accounts Paybles :"),
                           text(2, 34, "urrent /"), text(2, 44, "ast"),
                           menu({choice(2, 33, "C"), choice(2, 43, "P")}, MenuStyle{.activate_on_letter = true})
                               .named(kChoice),
                           text(3, 3, "  (Ageing Report)"),
                           text(4, 3, "Enter (the paybles due in) days:"),
                           text(5, 30, "1."), entry(5, 34, c.limit[0], pic_num(3), limit_options).named(kLimit[0]),
                           text(6, 30, "2."), entry(6, 34, c.limit[1], pic_num(3), limit_options).named(kLimit[1]),
                           text(7, 30, "3."), entry(7, 34, c.limit[2], pic_num(3), limit_options).named(kLimit[2]),
                           text(9, 13, "Press  < Esc >  to exit."),
                           entry(9, 47), pause(9, 47, " ")}},
      .checks = {{kChoice, [&c](Form&) {
                    c.current = highlighted_choice() == 1;
                    return select(kLimit[0]);
                  }},
                 {kLimit[1], rising(1)},
                 {kLimit[2], rising(2)}},
      .keys = {{ALT_P, toggle_print_to_screen}},
      .write = [&](Form&) {
        accepted = true;
        return leave();
      },
  });
  f.run();
  return accepted;
}

// ---------------------------------------------------------------------------------------------
// The agings: every document of every customer or vendor, in four brackets.

struct Brackets {
  std::array<double, 4> row{};      // the document's amount in its bracket, the others 0
  std::array<double, 4> totals{};   // the report's bracket totals
  std::array<double, 4> percent{};  // each bracket's share of the total
  double group = 0;                 // the customer's or vendor's total
  double total = 0;
};

// The bracket of a number of days: up to l1, up to l2, up to l3, beyond.
int bracket_of(int days, int l1, int l2, int l3) { return days <= l1 ? 1 : days <= l2 ? 2 : days <= l3 ? 3 : 4; }

struct AgingSections {
  const Section* name;   // before a customer's or vendor's first document printed
  const Section* row;    // a document
  const Section* group;  // the customer's or vendor's total
  const Section* totals;
};

struct AgingSource {
  const Key* key;                       // documents by customer or vendor, then number
  std::function<std::string()> code;    // the customer or vendor of the document in the buffer
  std::function<void()> look_up;        // reads that customer or vendor
  std::function<int()> bracket;         // 1 to 4; 0 when the document does not count
  std::function<double()> amount;
};

// An amount goes into one bracket and into its customer's total; a document with nothing due
// is not printed, nor a customer's total of 0.
void age(Brackets& b, const AgingSource& src, const AgingSections& s, Report& r) {
  bool named = false;
  clear_record(src.key->file().layout(), src.key->file().record());
  // Every document of the file is read once, in key order: read ahead in large batches.
  src.key->file().buffer();
  src.key->file().set(*src.key);
  run_scan({.file = &src.key->file(),
            .within = [] { return true; },
            .each =
                [&] {
                  const int k = src.bracket();
                  if (k == 0) return;
                  const double amount = money(src.amount());
                  b.totals[k - 1] = money(b.totals[k - 1] + amount);
                  b.group = money(b.group + amount);
                  if (amount == 0) return;
                  if (!named) r.print(*s.name);
                  named = true;
                  b.row = {};
                  b.row[k - 1] = amount;
                  r.print(*s.row);
                },
            .code = src.code,
            .begin =
                [&] {
                  b.group = 0;
                  named = false;
                  src.look_up();
                },
            .end =
                [&] {
                  if (b.group != 0) r.print(*s.group);
                }});
  src.key->file().free_buffer();
  b.total = 0;
  for (double t : b.totals) b.total = money(b.total + t);
  for (std::size_t i = 0; i < 4; ++i) b.percent[i] = divide(b.totals[i] * 100, b.total);
  r.print(*s.totals);
}

// The page header line with today's date and the page number, shared by both agings.
void add_date_and_page(std::vector<SectionItem>& items, const int32_t& now) {
  items.insert(items.end(), {{2, 1, "DATE :"}, {2, 8, "D8", now}, {2, 68, "Page #:"}, {2, 76, "N3", RPTPAGE}});
}

// ---------------------------------------------------------------------------------------------
// Open invoices and unpaid purchases.

// An invoice with its money and its return recomputed from the receipts and sales returns (the
// receipts include the deposit's own).
struct InvoiceFigures {
  double amount = 0, returned = 0, deposit = 0, received = 0, balance = 0;
  void add(const InvoiceFigures& o) {
    amount = money(amount + o.amount);
    returned = money(returned + o.returned);
    deposit = money(deposit + o.deposit);
    received = money(received + o.received);
    balance = money(balance + o.balance);
  }
  bool has_totals() const { return amount != 0 || received != 0; }
};

// The figures of the invoice in the buffer; true when something is still due on it.
bool open_invoice(InvoiceFigures& f) {
  f.amount = INV.INVAMT;
  f.deposit = INV.DEPOSIT;
  f.received = received_for(INV.INVNO);
  f.returned = returned_for(INV.INVNO);
  f.balance = money(f.amount - f.received - f.returned);
  return f.balance > 0;
}

struct PurchaseFigures {
  double amount = 0, paid = 0;
  void add(const PurchaseFigures& o) {
    amount = money(amount + o.amount);
    paid = money(paid + o.paid);
  }
  bool has_totals() const { return amount != 0 || paid != 0; }
};

// The purchase in the buffer with its payments recomputed; true while it is not fully paid.
bool unpaid_purchase(PurchaseFigures& f) {
  f.amount = PUR.PURAMT;
  f.paid = paid_for(PUR.PURNO);
  return money(f.paid - f.amount) < 0;
}

// Open documents per customer or vendor in a range of codes: the group's section before its
// first open document, its totals when they show anything, the grand totals after the last.
template <class Figures>
struct ByCode {
  const Key* key;                             // by code, then number; positioned by the caller
  std::function<bool()> within;               // the document in the buffer is in the range
  std::function<std::string()> code;
  std::function<void()> look_up;              // reads the customer or vendor
  std::function<bool(Figures&)> open;         // the document's figures; true when it is listed
  const Section *section, *row, *totals, *grand_totals;
};

template <class Figures>
void list_by_code(const ByCode<Figures>& s, Figures& row, Figures& group, Figures& grand, Report& r) {
  bool shown = false;
  run_scan({.file = &s.key->file(),
            .within = s.within,
            .each =
                [&] {
                  if (!s.open(row)) return;
                  if (!shown) r.print(*s.section);
                  shown = true;
                  r.print(*s.row);
                  group.add(row);
                },
            .code = s.code,
            .begin =
                [&] {
                  s.look_up();
                  group = {};
                  shown = false;
                },
            .end =
                [&] {
                  if (group.has_totals()) r.print(*s.totals);
                  grand.add(group);
                }});
  r.print(*s.grand_totals);
}

// Open documents in a range of numbers, each printed and added to the totals.
template <class Figures>
void list_by_number(KeyedFile& file, const std::function<bool()>& within, bool (*open)(Figures&),
                    void (*look_up)(const Text<6>&), const Text<6>& code, const Section& line, Figures& row,
                    Figures& sums, Report& r) {
  run_scan({.file = &file, .within = within, .each = [&] {
              if (!open(row)) return;
              look_up(code);
              r.print(line);
              sums.add(row);
            }});
}

// The statement figures of the invoice in the buffer.
struct StatementFigures {
  double amount = 0, received = 0, due = 0, returned = 0, balance = 0, finance = 0;
  void add(const StatementFigures& o) {
    amount = money(amount + o.amount);
    received = money(received + o.received);
    due = money(due + o.due);
    returned = money(returned + o.returned);
    balance = money(balance + o.balance);
    finance = money(finance + o.finance);
  }
};

// Received is INV:AMTPAID, which holds every receipt, the deposit's included; the finance charge
// runs on the balance for the months since the invoice date (none before it).
void statement_figures(StatementFigures& f, int32_t now, int rate) {
  f.amount = INV.INVAMT;
  f.received = INV.AMTPAID;
  f.due = money(INV.INVAMT - INV.AMTPAID);
  f.returned = INV.AMTRET;
  f.balance = invoice_balance();
  const double months = std::max(0, now - INV.DATE.get()) / 30.0;
  f.finance = money(months * rate * f.balance / 100);
}

const Section kOneBlankRow{.rows = 1};

}  // namespace

void reset_report_selections() { selections() = blank_selections(); }

// ---------------------------------------------------------------------------------------------

void ARREPORT() {
  const int32_t now = today();
  Brackets b;
  std::vector<SectionItem> head = {
      {1, 24, "ACCOUNTS RECEIVABLE AGING REPORT"},
      {4, 1, dashes(80)},
      {5, 1, "* Customer          |          RECEIVABLES  DUE  IN DAYS            | Customer'S"},
      {6, 1, "--------------------|-----------------------------------------------|"},
      {7, 1, "Invoice# | Date     |  0 - 30  |   31 - 60 |  61 -  90 |  90 + DAYS | Amount due"},
      {8, 1, dashes(80)}};
  add_date_and_page(head, now);
  const Section header{.rows = 10, .items = std::move(head)};
  const Section footer{.rows = 1, .form_feed = true};
  const Section name{.rows = 2, .items = {{1, 1, "*"}, {1, 3, "S30", CST.NAME}}};
  const Section row{.rows = 1,
                    .items = {{0, 2, "N7", INV.INVNO}, {0, 11, "D8", INV.DATE}, {0, 21, "N-9.2b", b.row[0]},
                              {0, 34, "N-9.2b", b.row[1]}, {0, 47, "N-9.2b", b.row[2]}, {0, 60, "N-9.2b", b.row[3]}}};
  const Section group{.rows = 1, .items = {{0, 68, "N-12.2", b.group}}};
  const std::string days_head = "AGING IN DAYS                  AMOUNT            %";
  std::vector<SectionItem> sum = {
      {3, 5, "SUB TOTAL :"},
      {6, 67, dashes(14)},
      {7, 20, "TOTAL ACCOUNTS RECEIVABLE AGING  AMOUNT :"}, {7, 67, "N$14.2g", b.total},
      {18, 25, "ACCOUNTS  RECEIVABLE  AGING  SUMMARY"}, {19, 25, dashes(36)},
      {21, 17, "TOTAL AMOUNT DUE :"}, {21, 41, "N$14.2g", b.total}, {21, 65, "100%"},
      {23, 19, days_head}, {24, 19, underline(days_head)},
      {25, 20, "0 -  30"}, {26, 19, "31 -  60"}, {27, 19, "61 -  90"}, {28, 19, "90 + days"}};
  for (int i = 0; i < 4; ++i) {
    sum.insert(sum.end(), {{2, 18 + 13 * i, dashes(12)}, {3, 18 + 13 * i, "N$12.2g", b.totals[i]},
                           {25 + i, 43, "N$12.2g", b.totals[i]}, {25 + i, 63, "N6.2", b.percent[i]},
                           {25 + i, 69, "%"}});
  }
  const Section totals{.rows = 31, .items = std::move(sum)};
  run_report({.header = &header, .footer = &footer, .body_length = 49}, [&](Report& r) {
    age(b,
        {.key = &INV_CSTKEY,
         .code = [] { return INV.CSTCD.str(); },
         .look_up = [] { look_up_customer(INV.CSTCD); },
         .bracket = [&] { return bracket_of(now - INV.DATE, 30, 60, 90); },
         .amount = [] { return invoice_balance(); }},
        {&name, &row, &group, &totals}, r);
  });
}

void APREPORT() {
  PayablesChoice c;
  if (!ask_payables(c)) return;
  const int32_t now = today();
  const int l1 = c.limit[0], l2 = c.limit[1], l3 = c.limit[2];
  const int after_l1 = l1 + 1, after_l2 = l2 + 1;
  const std::string mode = c.current ? "( CURRENT )" : "(  AGING  )";
  const std::string title = c.current ? "PAYABLES  DUE  IN DAYS ( CURRENT )" : "PAYABLES  PAST DUE  IN DAYS";
  Brackets b;
  std::vector<SectionItem> head = {
      {1, 24, "ACCOUNTS PAYABLE"}, {1, 41, mode}, {1, 53, "REPORT"},
      {4, 1, dashes(80)},
      {5, 1, "Vendor              |"}, {5, 25, centre(title, 40)}, {5, 69, "| Vendor's"},
      {6, 1, dashes(80)},
      {7, 1, "Purchase#  Date     | 0 -"}, {7, 27, "N3", l1}, {7, 32, "|"},
      {7, 35, "N3", after_l1}, {7, 39, "-"}, {7, 40, "N3", l2}, {7, 44, "|"},
      {7, 47, "N3", after_l2}, {7, 51, "-"}, {7, 53, "N3", l3}, {7, 56, "|"},
      {7, 59, "N3", l3}, {7, 63, "+ Days| Amount due"},
      {8, 1, dashes(80)}};
  add_date_and_page(head, now);
  const Section header{.rows = 10, .items = std::move(head)};
  const Section footer{.rows = 1, .form_feed = true};
  const Section name{.rows = 2, .items = {{1, 1, "*"}, {1, 3, "S30", VND.NAME}}};
  // An overpaid purchase counts as a negative amount: it is printed with its sign.
  const Section row{.rows = 1,
                    .items = {{0, 1, "N7", PUR.PURNO}, {0, 10, "D8", PUR.DT}, {0, 21, "N-9.2gb", b.row[0]},
                              {0, 34, "N-9.2gb", b.row[1]}, {0, 47, "N-9.2gb", b.row[2]},
                              {0, 60, "N-9.2gb", b.row[3]}}};
  const Section group{.rows = 1, .items = {{0, 68, "N-12.2g", b.group}}};
  const std::string days_head = "DUE " + mode + " IN DAYS           AMOUNT          %";
  std::string days_words = days_head;  // the mode word is underlined whole, blanks and all
  std::replace(days_words.begin() + 4, days_words.begin() + 4 + static_cast<long>(mode.size()), ' ', '(');
  std::vector<SectionItem> sum = {
      {3, 5, "SUB TOTAL :"},
      {5, 67, dashes(14)},
      {6, 20, "TOTAL ACCOUNTS PAYABLE"}, {6, 43, mode}, {6, 56, "AMOUNT :"}, {6, 67, "N-$14.2g", b.total},
      {18, 25, "ACCOUNTS  PAYABLE"}, {18, 43, mode}, {18, 55, "SUMMARY"}, {19, 25, dashes(37)},
      {21, 17, "TOTAL AMOUNT DUE :"}, {21, 41, "N-$14.2g", b.total}, {21, 65, "100%"},
      {23, 19, days_head}, {24, 19, underline(days_words)},
      {25, 21, "0 -"}, {25, 25, "N3", l1},
      {26, 19, "N3", after_l1}, {26, 23, "-"}, {26, 25, "N3", l2},
      {27, 19, "N3", after_l2}, {27, 23, "-"}, {27, 25, "N3", l3},
      {28, 19, "N3", l3}, {28, 23, "+ days"}};
  for (int i = 0; i < 4; ++i) {
    sum.insert(sum.end(), {{2, 18 + 13 * i, dashes(12)}, {3, 18 + 13 * i, "N-$12.2g", b.totals[i]},
                           {25 + i, 45, "N-$12.2g", b.totals[i]}, {25 + i, 63, "N-6.2", b.percent[i]},
                           {25 + i, 69, "%"}});
  }
  const Section totals{.rows = 31, .items = std::move(sum)};
  const bool current = c.current;
  run_report({.header = &header, .footer = &footer, .body_length = 49}, [&](Report& r) {
    age(b,
        {.key = &PUR_VNDKEY,
         .code = [] { return PUR.VNDCD.str(); },
         .look_up = [] { look_up_vendor(PUR.VNDCD); },
         .bracket =
             [&] {
               const int age = now - PUR.DT, term = VND.PAYTERM;
               if (current) return age > term ? 0 : bracket_of(term - age, l1, l2, l3);
               return age <= term ? 0 : bracket_of(age - term, l1, l2, l3);
             },
         .amount = [] { return PUR.PURAMT - PUR.AMTPAID; }},
        {&name, &row, &group, &totals}, r);
  });
}

void CUSTFINST() {
  Selections& sel = selections();
  if (!ask_customers(sel.statement_from, sel.statement_to,
                     {text(2, 3, "Give Starting Customer Code"),
                      text(2, 41, "and Ending Customer Code"),
                      entry(2, 31, sel.statement_from, pic_text(6), UPPER, "CSTSTCD"),
                      entry(2, 66, sel.statement_to, pic_text(6), UPPER, "CSTENDCD")},
                     "CUSTFINST", true))
    return;
  const int32_t now = today();
  const int rate = finance_rate();
  StatementFigures row, customer_sums, grand;
  // Five header rows and two-row invoices bring a page to exactly line 58 after its 20th
  // invoice.
  const Section header{.rows = 5,
                       .items = {{2, 22, "C U S T O M E R (S)    S T A T E M E N T"}, {3, 22, dashes(40)}}};
  const Section footer{.rows = 1, .items = {{0, 36, "Page  #:"}, {0, 44, "N3", RPTPAGE}}, .form_feed = true};
  const Section customer{
      .rows = 12,
      .items = {{1, 1, "Customer Code & Name:"}, {1, 22, "S6", INV.CSTCD}, {1, 29, "S30", CST.NAME},
                {1, 60, "W.Ph#:"}, {1, 66, "S15", CST.WRKPHONE},
                {2, 29, "S30", CST.CONM}, {2, 60, "H.Ph#:"}, {2, 66, "S15", CST.HOMEPHONE},
                {3, 29, "S30", CST.ADD1}, {3, 60, "Date:"}, {3, 65, "D8", now},
                {4, 29, "S30", CST.ADD2},
                {5, 29, "S15", CST.CITY}, {5, 45, "S2", CST.STATE}, {5, 48, "S8", CST.ZIP},
                {7, 1, dashes(80)},
                {8, 1, "Invoice  Invoice   Invoice    Amount   Invoice     Amount   Balance     Finance"},
                {9, 1, "  No.     date     Amount      Paid   Amount Due   Return    due        charges"},
                {10, 1, dashes(80)}}};
  // An overpaid invoice's amount due is printed with its minus.
  const Section invoice{.rows = 2,
                        .items = {{0, 1, "N6", INV.INVNO}, {0, 9, "D8", INV.DATE}, {0, 17, "N10.2", row.amount},
                                  {0, 28, "N10.2", row.received}, {0, 39, "N-9.2", row.due},
                                  {0, 49, "N10.2", row.returned}, {0, 60, "N10.2", row.balance},
                                  {0, 72, "N9.2", row.finance}}};
  const Section totals{.rows = 2,
                       .items = {{0, 5, "TOTALS   :"}, {0, 15, "N11.2", customer_sums.amount},
                                 {0, 27, "N11.2", customer_sums.received}, {0, 38, "N-10.2", customer_sums.due},
                                 {0, 48, "N11.2", customer_sums.returned}, {0, 59, "N11.2", customer_sums.balance},
                                 {0, 70, "N11.2", customer_sums.finance}, {1, 15, dashes(66)}}};
  const Section grand_totals{.rows = 2,
                             .items = {{0, 1, "GRANDTOTALS:"}, {0, 14, "N11.2", grand.amount},
                                       {0, 26, "N11.2", grand.received}, {0, 37, "N-10.2", grand.due},
                                       {0, 48, "N11.2", grand.returned}, {0, 59, "N11.2", grand.balance},
                                       {0, 70, "N11.2", grand.finance}, {1, 14, dashes(67)}}};
  const Text<6>& last = sel.statement_to;
  run_report({.header = &header, .footer = &footer, .body_length = 55}, [&](Report& r) {
    constexpr int kLastLine = 58;
    bool page_closed = false;  // a statement has ended: what follows starts again at page 1
    const auto close_page = [&] {
      while (RPTLINE < kLastLine) r.print(kOneBlankRow);
      r.end_page();
    };
    const auto first_page = [&] {
      if (!page_closed) return;
      RPTPAGE = 0;
      r.start_page();
      page_closed = false;
    };
    CLEAR(INV);
    INV.CSTCD = sel.statement_from;
    start_at(INV_CSTKEY);
    run_scan({.file = &files::INVOICE,
              .within = [&] { return !code_after(INV.CSTCD, last); },
              .each =
                  [&] {
                    statement_figures(row, now, rate);
                    customer_sums.add(row);
                    grand.add(row);
                    r.print(invoice);
                    if (RPTLINE < kLastLine) return;
                    close_page();
                    r.start_page();
                    r.print(customer);
                  },
              .code = [] { return INV.CSTCD.str(); },
              .begin =
                  [&] {
                    first_page();
                    look_up_customer(INV.CSTCD);
                    customer_sums = {};
                    r.print(customer);
                  },
              .end =
                  [&] {
                    if (customer_sums.amount != 0 || customer_sums.received != 0) r.print(totals);
                    close_page();
                    page_closed = true;
                  }});
    first_page();
    r.print(grand_totals);
  });
}

void ARINVNO() {
  int from = 0, to = 0;
  if (!ask_numbers(from, to, files::INVOICE,
                   {text(2, 3, "Give Starting Invoice No:"), text(2, 36, "And  Ending Invoice No:"),
                    entry(2, 28, from, pic_num(6), REQUIRED | INSERT, "STINVNO"),
                    entry(2, 59, to, pic_num(6), REQUIRED | INSERT, "ENDINVNO")},
                   "ARINVNO", true))
    return;
  InvoiceFigures row, sums;
  const int32_t now = today();
  const Section header{
      .rows = 8,
      .items = {{1, 9, "ACCOUNT  RECEIVABLES  BY  INVOICE  NUMBER  AS  ON ["}, {1, 61, "D8", now}, {1, 70, "]"},
                {3, 1, dashes(80)},
                {4, 5, "Invoice    |   Customer    | Invoice | Return |    Amount Paid     |Balance"},
                {5, 3, "No.    Date  |  Code |  Name | Amount  | Amount | Deposit | Received |  Due"},
                {6, 1, dashes(80)}}};
  const Section footer{.rows = 2, .items = {{1, 37, "PAGE #:"}, {1, 44, "N3", RPTPAGE}}, .form_feed = true};
  const Section invoice{.rows = 2,
                        .items = {{0, 1, "N6", INV.INVNO}, {0, 8, "D8", INV.DATE}, {0, 17, "S6", INV.CSTCD},
                                  {0, 32, "N10.2", row.amount}, {0, 43, "N9.2", row.returned},
                                  {0, 52, "N9.2", row.deposit}, {0, 62, "N9.2", row.received},
                                  {0, 72, "N9.2", row.balance}, {1, 17, "S15", CST.NAME}}};
  const std::string heads = "INVOICE AMT.    RETURN AMT     DEPOSIT AMT     RECEIVED AMT     BALANCE DUE";
  const Section summary{
      .rows = 8,
      .items = {{1, 1, "------------------------[ T O T A L S    S U M M A R Y ]------------------------"},
                {3, 4, heads}, {4, 4, underline(heads)},
                {6, 4, "N11.2", sums.amount}, {6, 19, "N11.2", sums.returned}, {6, 35, "N10.2", sums.deposit},
                {6, 51, "N11.2", sums.received}, {6, 68, "N11.2", sums.balance}}};
  run_report({.header = &header, .footer = &footer, .body_length = 52}, [&](Report& r) {
    CLEAR(INV);
    INV.INVNO = from;
    start_at(INV_NOKEY);
    list_by_number(files::INVOICE, [&] { return INV.INVNO <= to; }, open_invoice, look_up_customer, INV.CSTCD,
                   invoice, row, sums, r);
    // The summary is not begun at the foot of a page.
    if (RPTLINE > 52) r.new_page();
    r.print(summary);
  });
}

void ARCSTCD() {
  Selections& sel = selections();
  if (!ask_customers(sel.customer_from, sel.customer_to,
                     {text(2, 4, "Give Starting Cst Code:"), text(2, 37, "And Ending Cst Code:"),
                      entry(2, 27, sel.customer_from, pic_text(6), 0, "CSTSTCD"),
                      entry(2, 57, sel.customer_to, pic_text(6), 0, "CSTENDCD")},
                     "ARCSTCD", false))
    return;
  const int32_t now = today();
  InvoiceFigures row, customer_sums, grand;
  const Section header{.rows = 4,
                       .items = {{1, 15, dashes(52)},
                                 {2, 14, "| CUSTOMER-WISE  A/C  RECEIVABLES  AS  ON"}, {2, 58, "D8", now}, {2, 67, "|"},
                                 {3, 15, dashes(52)}}};
  const Section footer{.rows = 2, .items = {{1, 38, "Page #:"}, {1, 45, "N3", RPTPAGE}}};
  const Section customer{
      .rows = 9,
      .items = {{1, 1, "Customer Code & Name:"}, {1, 23, "S6", INV.CSTCD}, {1, 30, "S30", CST.NAME},
                {2, 10, "Work Phone :"}, {2, 23, "S15", CST.WRKPHONE},
                {3, 10, "Home Phone :"}, {3, 23, "S15", CST.HOMEPHONE},
                {4, 1, dashes(80)},
                {5, 1, "|  Invoice  |    Invoice    |   Invoice   |   Amount    |   Amount  | Balance  |"},
                {6, 1, "|           |     Date      |   Amount    |   Return    |   Paid    |   Due    |"},
                {7, 1, dashes(80)}}};
  const Section invoice{.rows = 1,
                        .items = {{0, 4, "N6", INV.INVNO}, {0, 17, "D8", INV.DATE}, {0, 30, "N10.2", row.amount},
                                  {0, 44, "N10.2", row.returned}, {0, 58, "N10.2", row.received},
                                  {0, 70, "N10.2", row.balance}}};
  const auto totals_of = [](const char* label, int col, const InvoiceFigures& t) {
    return Section{.rows = 3,
                   .items = {{0, 1, dashes(80)}, {1, col, label}, {1, 29, "N11.2", t.amount},
                             {1, 43, "N11.2", t.returned}, {1, 57, "N11.2", t.received},
                             {1, 69, "N11.2", t.balance}, {2, 1, dashes(80)}}};
  };
  const Section totals = totals_of("T O T A L S :", 14, customer_sums);
  const Section grand_totals = totals_of("G R A N D   T O T A L :", 3, grand);
  const Text<6>& last = sel.customer_to;
  run_report({.header = &header, .footer = &footer, .body_length = 54}, [&](Report& r) {
    CLEAR(INV);
    INV.CSTCD = sel.customer_from;
    start_at(INV_CSTKEY);
    list_by_code<InvoiceFigures>({.key = &INV_CSTKEY,
                                  .within = [&] { return !code_after(INV.CSTCD, last); },
                                  .code = [] { return INV.CSTCD.str(); },
                                  .look_up = [] { look_up_customer(INV.CSTCD); },
                                  .open = open_invoice,
                                  .section = &customer, .row = &invoice, .totals = &totals,
                                  .grand_totals = &grand_totals},
                                 row, customer_sums, grand, r);
  });
}

void APPURNO() {
  int from = 0, to = 0;
  if (!ask_numbers(from, to, files::PURCHASE,
                   {text(2, 4, "Give Starting Pur.Inv.No:"), text(2, 40, "Ending Pur.Inv.No:"),
                    entry(2, 30, from, pic_num(6), INSERT, "STPURNO"),
                    entry(2, 59, to, pic_num(6), INSERT, "ENDPURNO")},
                   "APPURNO", false))
    return;
  const int32_t now = today();
  PurchaseFigures row, sums;
  const Section header{
      .rows = 6,
      .items = {{1, 15, "Account Payables By Purchase Bill Number As On"}, {1, 62, "D8", now},
                {2, 1, dashes(80)},
                {3, 3, "Pur No Pur Date      Vendor Code & Name                 Bill Amt     Amt Paid"},
                {4, 1, dashes(80)}}};
  const Section footer{.rows = 3, .items = {{2, 37, "PAGE #:"}, {2, 44, "N3", RPTPAGE}}};
  const Section purchase{.rows = 1,
                         .items = {{0, 2, "N6", PUR.PURNO}, {0, 12, "D8", PUR.DT}, {0, 23, "S6", PUR.VNDCD},
                                   {0, 30, "S25", VND.NAME}, {0, 57, "N9.2g", row.amount},
                                   {0, 70, "N9.2g", row.paid}}};
  const Section totals{.rows = 2,
                       .items = {{0, 56, "----------   ----------"}, {1, 45, "TOTALS :"},
                                 {1, 56, "N10.2g", sums.amount}, {1, 69, "N10.2g", sums.paid}}};
  run_report({.header = &header, .footer = &footer, .body_length = 51}, [&](Report& r) {
    CLEAR(PUR);
    PUR.PURNO = from;
    start_at(PUR_KEY);
    list_by_number(files::PURCHASE, [&] { return PUR.PURNO <= to; }, unpaid_purchase, look_up_vendor, PUR.VNDCD,
                   purchase, row, sums, r);
    r.print(totals);
  });
}

void APVNDCD() {
  Selections& sel = selections();
  Text<6>& from = sel.vendor_from;
  Text<6>& to = sel.vendor_to;
  if (!ask_range({.file = &files::VNDMST,
                  .help = "APVNDCD",
                  .items = {text(2, 3, "Give Starting Vendor Code"), text(2, 39, "And Ending Vendor Code"),
                            entry(2, 29, from, pic_text(6), UPPER, "STVNDCD"),
                            entry(2, 62, to, pic_text(6), UPPER, "ENDVNDCD")},
                  .check = [&](bool end) { return choose_vendor(end ? to : from); },
                  .in_order = [&] { return !code_after(from, to); }}))
    return;
  const int32_t now = today();
  PurchaseFigures row, vendor_sums, grand;
  const Section header{.rows = 7,
                       .items = {{1, 25, "Vendor-wise A/c Payables As On"}, {1, 59, "D8", now},
                                 {3, 1, dashes(80)},
                                 {4, 10, "Bill #       Bill Date     Bill Amt      Amt Paid"},
                                 {5, 1, dashes(80)}}};
  const Section footer{.rows = 3, .items = {{2, 37, "PAGE #:"}, {2, 44, "N3", RPTPAGE}}};
  const Section vendor{.rows = 2,
                       .items = {{1, 1, "Vendor Code & Name :"}, {1, 23, "S6", PUR.VNDCD}, {1, 30, "S30", VND.NAME},
                                 {1, 62, "S15", VND.WRKPHONE}}};
  const Section purchase{.rows = 1,
                         .items = {{0, 10, "N6", PUR.PURNO}, {0, 23, "D8", PUR.DT}, {0, 36, "N10.2g", row.amount},
                                   {0, 50, "N10.2g", row.paid}}};
  const auto totals_of = [](const char* label, int col, const PurchaseFigures& t) {
    return Section{.rows = 3,
                   .items = {{0, 35, "-----------   -----------"}, {1, col, label},
                             {1, 35, "N11.2g", t.amount}, {1, 49, "N11.2g", t.paid},
                             {2, 35, "===========   ==========="}}};
  };
  const Section totals = totals_of("TOTALS", 20, vendor_sums);
  const Section grand_totals = totals_of("G R A N D   T O T A L", 7, grand);
  print_straight({.header = &header, .footer = &footer, .body_length = 50}, "PRN", [&](Report& r) {
    CLEAR(PUR);
    PUR.VNDCD = from;
    start_at(PUR_VNDKEY);
    list_by_code<PurchaseFigures>({.key = &PUR_VNDKEY,
                                   .within = [&] { return !code_after(PUR.VNDCD, to); },
                                   .code = [] { return PUR.VNDCD.str(); },
                                   .look_up = [] { look_up_vendor(PUR.VNDCD); },
                                   .open = unpaid_purchase,
                                   .section = &vendor, .row = &purchase, .totals = &totals,
                                   .grand_totals = &grand_totals},
                                  row, vendor_sums, grand, r);
  });
}

}  // namespace tillmora
