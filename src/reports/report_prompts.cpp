#include "reports/report_prompts.h"

#include <utility>

#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "files/text.h"
#include "masters/customers.h"
#include "masters/form.h"
#include "masters/items.h"
#include "screen/screen.h"
#include "shell/frame.h"

namespace tillmora {
namespace {

// ---- the selection window pattern ----

// What completing a prompt leads to: 0 the next field, n the cursor on field n. The window's
// fields count from 1, the invisible first field; the prompts are fields 2, 3, ...
using PromptCheck = std::function<int()>;
constexpr int kFirstPrompt = 2;

struct Prompt {
  Item entry;         // an entry field with its variable, picture, options and help topic
  PromptCheck check;  // none: always the next field
};

struct SelectionWindow {
  Screen screen;                // the window with its box and fixed texts
  std::vector<Prompt> prompts;  // the visible fields in order
  bool alt_p = true;            // Alt+P toggles PRINTTOSCREEN; its state is shown when it opens
  bool legend = false;          // the key legend on row 25
  std::function<void()> presets;
};

constexpr const char* kLegend =
    " [F1 - Help]           [Enter - Choose from table]          [Ctrl_Esc - Exit]   ";

// Fields: an invisible one, the prompts, an invisible one. Esc on the first prompt reaches the
// first field and leaves; completing the last prompt reaches the last field and starts the report.
bool run_selection(SelectionWindow w) {
  Screen& s = w.screen;
  const Item& first = w.prompts.front().entry;
  s.items.push_back(entry(first.row, first.col));
  for (const Prompt& p : w.prompts) s.items.push_back(p.entry);
  s.items.push_back(entry(first.row, first.col));
  const int last = static_cast<int>(w.prompts.size()) + kFirstPrompt;
  if (w.presets) w.presets();
  OpenScreen shown(s);
  if (w.alt_p) show_print_state();
  if (w.legend) SHOW(25, 1, kLegend);
  DISPLAY();
  SELECT(kFirstPrompt);
  for (;;) {
    ALERT();
    ALERT(CTRL_ESC);
    if (w.alt_p) ALERT(ALT_P);
    ACCEPT();
    const int key = KEYCODE(), field = FIELD();
    if (key == CTRL_ESC) return false;
    if (key == ALT_P && w.alt_p) {
      toggle_print_to_screen();
      SELECT(field);
      continue;
    }
    if (field == 1) {
      if (key == ESC) return false;
      SELECT(kFirstPrompt);
      continue;
    }
    if (field == last) return true;
    const PromptCheck& check = w.prompts[static_cast<std::size_t>(field - kFirstPrompt)].check;
    if (const int to = check ? check() : 0) SELECT(to);
  }
}

Screen window(int row, int col, int height, int width, int colour, std::vector<Item> texts,
              Frame frame = SINGLE) {
  std::vector<Item> items{box(1, 1, height, width, frame).shadowed()};
  for (Item& t : texts) items.push_back(std::move(t));
  return Screen{.row = row, .col = col, .height = height, .width = width, .colour = colour,
                .items = std::move(items)};
}

// ---- the checks ----

// The first check that moves the cursor decides.
PromptCheck both(PromptCheck a, PromptCheck b) {
  return [a = std::move(a), b = std::move(b)] {
    if (const int to = a()) return to;
    return b();
  };
}

// Where the codes of a range are on file: the key, the key's field in its buffer, the pick list.
template <std::size_t M>
struct OnFile {
  Text<M>& field;
  const Key& key;
  void (*table)();
};
const OnFile<6> kCustomers{CST.CD, CST_KEY, CSTTBL};
const OnFile<4> kCustomerTypes{CTP.TYPE, CTP_TYPEKEY, CSTTYPETBL};
const OnFile<12> kItems{ITM.CDGRP, ITM_KEY, ITMTBL};

// A code looked up on file; one not on file runs the pick list, whose choice replaces it; without
// a choice the cursor stays on the code.
template <std::size_t N, std::size_t M>
PromptCheck on_file(Text<N>& code, const OnFile<M>& file, int field) {
  return [&code, file, field] {
    file.field = code;
    if (file.key.file().get(file.key) == 0) return 0;
    if (!pick(file.table)) return field;
    code = file.field;
    DISPLAY(field);
    return 0;
  };
}

// An end below its start sounds the beeps and puts the cursor back on the start.
PromptCheck in_order(std::function<bool()> below, int beeps) {
  return [below = std::move(below), beeps] {
    if (!below()) return 0;
    for (int i = 0; i < beeps; ++i) BEEP();
    return kFirstPrompt;
  };
}
template <class T>
PromptCheck numbers_in_order(const T& range, int beeps) {
  return in_order([&range] { return range.to < range.from; }, beeps);
}
template <std::size_t N>
PromptCheck codes_in_order(const CodeRange<N>& range, int beeps) {
  return in_order([&range] { return code_above(range.from.view(), range.to.view()); }, beeps);
}

// Anything but Y or N becomes Y, shown, and the field is edited again.
PromptCheck yes_or_no(Text<1>& answer, int field) {
  return [&answer, field] {
    if (answer == "Y" || answer == "N") return 0;
    answer = "Y";
    DISPLAY(field);
    return field;
  };
}

struct Place {
  int row, col;
  const char* help;
};

// The two prompts of a range of codes on file (fields 2 and 3): an end below the start sounds
// the beeps.
template <std::size_t N, std::size_t M>
std::vector<Prompt> code_range(CodeRange<N>& range, Place from, Place to, const OnFile<M>& file, int beeps) {
  return {{entry(from.row, from.col, range.from, pic_text(N), UPPER, from.help), on_file(range.from, file, 2)},
          {entry(to.row, to.col, range.to, pic_text(N), UPPER, to.help),
           both(on_file(range.to, file, 3), codes_in_order(range, beeps))}};
}

Prompt form_feed_prompt(LabelRun& run, int row, int col, int field) {
  return {entry(row, col, run.form_feed, pic_text(1), REQUIRED | UPPER | OVERWRITE, "LABELYN"),
          yes_or_no(run.form_feed, field)};
}

// The two customer label windows: a range on row 2, the form-feed question on row 3.
template <std::size_t N, std::size_t M>
bool ask_customer_labels(CodeRange<N>& range, LabelRun& run, int width, std::vector<Item> texts, Place from, Place to,
                         const OnFile<M>& file) {
  texts.push_back(text(3, 13, "Do you want Label form feed?:"));
  texts.push_back(text(3, 45, "(Y)es  (N)o"));
  std::vector<Prompt> prompts = code_range(range, from, to, file, 2);
  prompts.push_back(form_feed_prompt(run, 3, 43, 4));
  return run_selection({.screen = window(11, 7, 5, width, 0x71, std::move(texts), DOUBLE),
                        .prompts = std::move(prompts),
                        .legend = true,
                        .presets = [&run] { run.form_feed = "Y"; }});
}

constexpr int kBlueWindow = 0x1F;  // bright white on blue

int yesterday() { return today() - 1; }

}  // namespace

// ---- the windows ----

bool ask_daily_date(int& day) {
  return run_selection({
      .screen = window(11, 19, 4, 44, kBlueWindow, {text(2, 4, "Enter Date for daily report :")}),
      .prompts = {{entry(2, 33, day, pic_date(), REQUIRED)}},
      .presets = [&day] { day = yesterday(); },
  });
}

bool ask_invoice_numbers(NumberRange& range) {
  return run_selection({
      .screen = window(12, 8, 4, 66, kBlueWindow,
                       {text(2, 4, "Give Starting Invoice No:"), text(2, 36, "And Ending Invoice No:")}),
      .prompts = {{entry(2, 29, range.from, pic_num(6), REQUIRED | INSERT, "STINVNO")},
                  {entry(2, 58, range.to, pic_num(6), REQUIRED | INSERT, "ENINVNO"), numbers_in_order(range, 2)}},
      .legend = true,
      .presets = [&range] { range = {}; },
  });
}

bool ask_customer_codes(CodeRange<6>& range) {
  return run_selection({
      .screen = window(12, 4, 4, 74, kBlueWindow,
                       {text(2, 3, "Give Starting Customer Code"), text(2, 41, "and Ending Customer Code")}),
      .prompts = code_range(range, {2, 31, "CSTSTCD"}, {2, 66, "CSTENDCD"}, kCustomers, 2),
      .legend = true,
  });
}

bool ask_invoice_dates(DateRange& range) {
  return run_selection({
      .screen = window(12, 10, 4, 62, kBlueWindow,
                       {text(2, 4, "Give Starting Date:"), text(2, 34, "And   Ending Date:")}),
      .prompts = {{entry(2, 23, range.from, pic_date(), REQUIRED)},
                  {entry(2, 52, range.to, pic_date(), REQUIRED), numbers_in_order(range, 2)}},
      .presets = [&range] { range.from = range.to = yesterday(); },
  });
}

bool ask_tax_dates(DateRange& range) {
  return run_selection({
      .screen = window(11, 14, 4, 55, kBlueWindow, {text(2, 2, "Give Starting Date:"), text(2, 34, "Ending Date:")}),
      .prompts = {{entry(2, 21, range.from, pic_date(), REQUIRED | AUTOCOMPLETE | OVERWRITE, "STDATE")},
                  {entry(2, 46, range.to, pic_date(), REQUIRED | OVERWRITE, "ENDATE"), numbers_in_order(range, 2)}},
  });
}

bool ask_receipt_dates(DateRange& range) {
  return run_selection({
      .screen = window(12, 15, 4, 53, kBlueWindow, {text(2, 3, "Starting Date :"), text(2, 29, "Ending Date :")}),
      .prompts = {{entry(2, 19, range.from, pic_date(), REQUIRED, "CSTSTCD"),
                   [&range] {
                     range.to = range.from;
                     DISPLAY(3);
                     return 0;
                   }},
                  {entry(2, 43, range.to, pic_date(), REQUIRED, "CSTENDCD"), numbers_in_order(range, 2)}},
      .alt_p = false,
      .presets = [&range] { range.from = today(); },
  });
}

bool ask_item_range(ItemList list, CodeRange<12>& range) {
  const std::vector<Item> texts{text(2, 2, "Give Starting Item Code"), text(2, 39, "And Ending Item Code")};
  switch (list) {
    case ItemList::Status:
      return run_selection({.screen = window(11, 5, 4, 73, 0x21, texts),
                            .prompts = code_range(range, {2, 26, "STITCD"}, {2, 60, "ENDITCD"}, kItems, 1),
                            .legend = true});
    case ItemList::Reorder:
      return run_selection({.screen = window(12, 5, 4, 74, kBlueWindow, texts),
                            .prompts = code_range(range, {2, 26, "STITCD"}, {2, 60, "ENDITCD"}, kItems, 1)});
    case ItemList::Prices:
      break;
  }
  return run_selection(
      {.screen = window(11, 16, 5, 51, 0x3F, {text(2, 3, "Give Starting Item Code :"), text(3, 8, "Ending Item Code   :")}),
       .prompts = code_range(range, {2, 29, "STITCD"}, {3, 29, "ENDITCD"}, kItems, 1),
       .legend = true});
}

bool ask_mailing_codes(CodeRange<6>& range, LabelRun& run) {
  return ask_customer_labels(range, run, 67, {text(2, 4, "Give Starting Cust Code:"), text(2, 37, "And Ending Cust Code:")},
                             {2, 28, "CSTSTCD"}, {2, 58, "CSTENDCD"}, kCustomers);
}

bool ask_mailing_types(CodeRange<4>& range, LabelRun& run) {
  return ask_customer_labels(range, run, 68,
                             {text(2, 4, "Give Starting Customer Type:"), text(2, 37, "and Ending Customer Type:")},
                             {2, 32, "STTYPE"}, {2, 62, "ENDTYPE"}, kCustomerTypes);
}

bool ask_item_labels(CodeRange<20>& range, LabelRun& run) {
  std::vector<Prompt> prompts = code_range(range, {2, 32, "STITCD"}, {3, 32, "ENDITCD"}, kItems, 1);
  prompts.push_back({entry(4, 50, run.per_item, pic_num(2), 0, "NOTIME")});
  prompts.push_back(form_feed_prompt(run, 5, 38, 5));
  // A window without a position: placed next to the field edited last.
  return run_selection({
      .screen = window(0, 0, 7, 58, 0x17,
                       {text(2, 6, "Give Starting Item Code :"), text(3, 6, "Give Ending Item Code   :"),
                        text(4, 6, "Give No. of times label is to be printed  :"),
                        text(5, 8, "Do you want Label form feed?:"), text(5, 40, "(Y)es  (N)o")}),
      .prompts = std::move(prompts),
      .legend = true,
      .presets = [&run] {
        run.per_item = 1;
        run.form_feed = "Y";
      },
  });
}

// ---- the report menus ----

// A line across a window with a double frame.
static Item divider(int row, int width) {
  Item t = text(row, 1, "");
  t.text = "\xC7" + std::string(static_cast<std::size_t>(width - 2), '\xC4') + "\xB6";
  return t;
}

// A report menu's fields: an invisible entry before the menu, and the menu. The cursor is hidden
// while the menu is up.
static const FieldTag kBeforeMenu{"before the menu"}, kMenu{"the menu"};

static void run_report_menu(Screen& menu, const std::vector<std::function<void()>>& reports,
                            std::string_view legend) {
  OpenScreen shown(menu);
  SETCURSOR();
  show_print_state();
  SELECT(kMenu);
  for (;;) {
    if (!legend.empty()) SHOW(25, 1, legend);
    ALERT();
    ALERT(CTRL_ESC);
    ALERT(ALT_P);
    ACCEPT();
    const int key = KEYCODE(), field = FIELD();
    if (key == CTRL_ESC) break;
    if (key == ALT_P) {
      toggle_print_to_screen();
      SELECT(field);
      continue;
    }
    if (field_is(kBeforeMenu)) {
      if (key == ESC) break;
      SELECT(kMenu);
      continue;
    }
    if (key != ENTER) continue;
    const int chosen = CHOICE();
    if (chosen >= 1 && chosen <= static_cast<int>(reports.size())) reports[static_cast<std::size_t>(chosen - 1)]();
    SETCURSOR();
    SELECT(kMenu);
  }
}

void invoice_list_menu(std::function<void()> by_number, std::function<void()> by_customer,
                       std::function<void()> by_date) {
  static Screen screen{.row = 8, .col = 30, .height = 10, .width = 22, .colour = 0x5F, .help = "INVPRMNU",
                       .items = {box(1, 1, 10, 22, DOUBLE), text(2, 3, "Print Invoice By"), divider(3, 22),
                                 entry(4, 4).named(kBeforeMenu),
                                 menu({choice(4, 4, "Invoice Numbers"), choice(6, 4, "Customer Codes"),
                                       choice(8, 9, "Dates")})
                                     .named(kMenu)}};
  run_report_menu(screen, {std::move(by_number), std::move(by_customer), std::move(by_date)}, {});
}

void mailing_menu(std::function<void()> by_code, std::function<void()> by_type) {
  static Screen screen{.row = 8, .col = 30, .height = 10, .width = 23, .colour = 0x2F, .help = "MAILMENU",
                       .items = {box(1, 1, 10, 23, DOUBLE), text(2, 5, "C U S T O M E R"),
                                 text(3, 3, "M A I L    M E N U"), text(4, 3, dashes(18)),
                                 entry(6, 4).named(kBeforeMenu),
                                 menu({choice(6, 4, "By Customer Code"), choice(8, 4, "By Customer Type")}).named(kMenu)}};
  static const std::string legend =
      std::string("   [F1]- Help       ( ") + "\x18\x19" + " " + "\x1D" +
      " ) - Choose      [Enter]- Activate      [Esc]- Exit   ";
  run_report_menu(screen, {std::move(by_code), std::move(by_type)}, legend);
}

// ---- shared by the reports ----

void read_company() {
  if (files::PRMMST.get(1) != 0) CLEAR(PRM);
}

std::vector<SectionItem> company_block(int row) {
  return {{row, 1, "S30", PRM.NAME}, {row + 1, 1, "S15", PRM.CITY}, {row + 1, 17, "S2", PRM.STATE},
          {row + 1, 20, "S10", PRM.ZIP}};
}

std::vector<SectionItem> joined(std::vector<SectionItem> a, std::vector<SectionItem> b) {
  for (SectionItem& i : b) a.push_back(std::move(i));
  return a;
}

std::string dashes(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

bool look_up(const Key& key) {
  KeyedFile& f = key.file();
  if (!f.key_blank(key) && f.get(key) == 0) return true;
  clear_record(f.layout(), f.record());
  return false;
}

void customer_of(std::string_view code) {
  CST.CD = code;
  look_up(CST_KEY);
}

void item_of(std::string_view code) {
  ITM.CDGRP = code;
  look_up(ITM_KEY);
}

bool code_above(std::string_view a, std::string_view b) {
  return compare_padded(cp437_upper(a), cp437_upper(b)) > 0;
}

void add_to(double& total, double amount) { total = round_to(total + amount, 2); }

void print_groups(const Groups& g) {
  bool more = g.next();
  while (more) {
    g.begin();
    do {
      g.row();
      more = g.next();
    } while (more && g.same());
    g.end();
  }
}

void fill_page(Report& r, int from, int until) {
  static const Section empty_row{.rows = 1};
  if (r.line() < from) return;
  const int page = r.page();
  while (r.line() < until && r.page() == page) r.print(empty_row);
}

}  // namespace tillmora
