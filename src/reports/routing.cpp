#include "reports/routing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "documents/print_hooks.h"
#include "files/records.h"
#include "files/text.h"
#include "reports/file_names.h"
#include "reports/pdf_copy.h"
#include "reports/print_copy.h"
#include "reports/viewer.h"
#include "screen/cells.h"
#include "screen/screen.h"
#include "shell/globals.h"

namespace tillmora {
namespace fs = std::filesystem;

namespace {

PrintSetup g_setup;
std::function<void()> g_printer_setup;
// The destination file name entry keeps what was typed until the program ends.
std::string g_file_name;
// The file the last accepted name was checked as: the copy goes to exactly that file.
fs::path g_checked_path;

constexpr int kGreen = 0x2F;         // bright white on green
constexpr int kGreenKeys = 0x2E;     // key names: yellow on green
constexpr int kMagenta = 0x5F;       // bright white on magenta
constexpr int kRed = 0x47;           // white on red
constexpr int kRedWarning = 0x4F;    // bright white on red
constexpr int kRedYellow = 0x4E;     // yellow on red
constexpr int kBlueViewer = 0x1B;    // bright cyan on blue
constexpr int kBlueKeys = 0x1E;      // key names: yellow on blue
constexpr int kCyanWindow = 0x30;    // black on cyan

// A line across a framed window: the frame's junctions with a single line between them.
Item divider(int row, int width, Frame frame) {
  Item t = text(row, 1, "");
  const bool dbl = frame == DOUBLE;
  t.text.assign(static_cast<std::size_t>(width), static_cast<char>(0xC4));
  t.text.front() = static_cast<char>(dbl ? 0xC7 : 0xC3);
  t.text.back() = static_cast<char>(dbl ? 0xB6 : 0xB4);
  return t;
}

// ---- a menu with a line that describes its highlighted choice ----

// The screen layer moves a menu's highlight without telling the procedure, so the keys that move
// it (arrows sideways, Tab, Home, End, letters) are alerted here and the highlight moved by the
// same rules, letting the description follow. Returns the chosen item, 0 after Esc, or minus
// the key when one of `extra` is pressed (the highlight stays).
int choose(Item& menu_item, const std::vector<std::string>& descriptions, std::string& line,
           std::initializer_list<int> extra = {}) {
  const int n = static_cast<int>(menu_item.choices.size());
  for (;;) {
    line = descriptions[static_cast<std::size_t>(menu_item.highlighted - 1)];
    DISPLAY();
    ALERT();
    ALERT(LEFT, RIGHT);
    ALERT(TAB);
    ALERT(SHIFT_TAB);
    ALERT(HOME);
    ALERT(END);
    ALERT(32, 254);
    for (int key : extra) ALERT(key);
    SELECT();
    ACCEPT();
    const int k = KEYCODE();
    const int h = menu_item.highlighted;
    for (int key : extra)
      if (k == key) return -key;
    switch (k) {
      case ENTER: return CHOICE();
      case ESC: return 0;
      case LEFT:
      case SHIFT_TAB: menu_item.highlighted = (h + n - 2) % n + 1; break;
      case RIGHT:
      case TAB: menu_item.highlighted = h % n + 1; break;
      case HOME: menu_item.highlighted = 1; break;
      case END: menu_item.highlighted = n; break;
      default: {
        // A letter: the next choice after the highlighted one that begins with it.
        const unsigned char want = cp437_upper(static_cast<unsigned char>(k));
        int to = 0;
        for (int step = 1; step <= n && !to; ++step) {
          const int i = (h - 1 + step) % n;
          const std::string& t = menu_item.choices[static_cast<std::size_t>(i)].text;
          if (!t.empty() && t[0] != ' ' && cp437_upper(static_cast<unsigned char>(t[0])) == want)
            to = i + 1;
        }
        if (to)
          menu_item.highlighted = to;
        else
          BEEP();
      }
    }
  }
}

// A message the operator must read before going on (a job kept instead of printed, a kept job
// that could not be sent): the text wrapped in a red window, any key closes it.
void notice(const std::string& title, const std::string& message) {
  constexpr std::size_t kWidth = 60;
  std::vector<std::string> lines;
  std::string_view rest = message;
  while (!rest.empty() && lines.size() < 5) {
    // Lines break at blanks, a long path after one of its slashes.
    std::size_t cut = rest.size() <= kWidth ? rest.size() : rest.rfind(' ', kWidth);
    if (cut == std::string_view::npos || cut == 0) {
      cut = rest.rfind('/', kWidth - 1);
      cut = cut == std::string_view::npos || cut == 0 ? std::min(rest.size(), kWidth) : cut + 1;
    }
    lines.emplace_back(rest.substr(0, cut));
    rest = trim(rest.substr(cut));
  }
  const int height = static_cast<int>(lines.size()) + 5;
  Screen w{.row = 9, .col = 8, .height = height, .width = 66, .colour = kRedWarning,
           .items = {box(1, 1, height, 66), text(2, 4, title, kRedYellow),
                     text(height - 1, 4, "Press any key to continue...")}};
  for (std::size_t i = 0; i < lines.size(); ++i)
    w.items.push_back(text(3 + static_cast<int>(i), 4, lines[i]));
  OpenScreen shown(w);
  ASK();
}

// ---- copying the report file ----

// The cancel check of the copy routine: a key waiting is read; Esc cancels, any other key is
// dropped.
bool escape_pressed() { return KEYBOARD() && ASK() == ESC; }

// Runs the copy routine `copies` times into an open destination and closes it; a failure is
// shown as a stop message. True when the operator cancelled with Esc.
bool send(const fs::path& report, Destination& dest, int copies) {
  CopyResult r = copy_report(report, dest, copies, GETCTLSTR, escape_pressed);
  const bool closed = dest.close();
  if (r.outcome == CopyOutcome::Failed)
    STOP(r.error);
  else if (!closed)
    STOP(dest.error());
  return r.outcome == CopyOutcome::Cancelled;
}

Screen printing_window(int row, int col, int height, int width, int text_col) {
  Screen s{.row = row, .col = col, .height = height, .width = width, .colour = kMagenta,
           .items = {box(1, 1, height, width), text(2, text_col, "Printing report ....")}};
  if (height > 4) s.items.push_back(text(4, text_col - 2, "(Press ESC to Cancel)"));
  return s;
}

FileNameRules file_name_rules();

// Printer: the copies, the printer's readiness, then every copy to the current port.
bool print_on_printer(const fs::path& report) {
  const std::string port = current_port();
  const int copies = GET_CPY();
  if (copies < 1) return false;
  if (!PRINTR_READY()) return false;
  Screen w = printing_window(15, 21, 6, 40, 12);
  OpenScreen shown(w);
  std::string error;
  auto dest = open_port(port, print_environment(), PortJob{}, error);
  if (!dest) {
    STOP(error);
    return false;
  }
  return send(report, *dest, copies);
}

// Disk: the file name, then one copy into that file (created, or emptied when it exists).
bool copy_to_disk(const fs::path& report) {
  const std::string name = GET_FILENAME();
  if (trim(name).empty()) return false;
  Screen w = printing_window(12, 23, 4, 37, 11);
  OpenScreen shown(w);
  std::string error;
  const OwnFiles own(file_name_rules());
  auto dest = open_disk_file(g_checked_path, DiskMode::Replace, error, &own);
  if (!dest) {
    STOP(error);
    return false;
  }
  if (is_pdf_name(g_checked_path.filename().string())) {
    if (std::string e = write_pdf_copy(report, *dest, GETCTLSTR); !e.empty()) STOP(e);
    return false;
  }
  return send(report, *dest, 1);
}

// The field cycle of the two one-entry windows (copies, file name): an invisible first field,
// the entry, the pause prompt and an invisible final field. Leaving the entry runs the check (a
// refusal beeps and keeps the cursor there); Ctrl+Enter checks and finishes at once. True when
// the window was completed, false after Esc reached the first field or Ctrl+Esc.
struct EntryCycle {
  std::function<bool()> check;
  std::function<void()> on_f4;          // none: F4 is not taken
  bool pause_takes_only_enter = false;  // other keys on the pause prompt beep
};

const FieldTag kBeforeEntry{"before the entry"}, kEntry{"the entry"}, kPausePrompt{"the pause prompt"},
    kAfterPause{"after the pause prompt"};

bool complete_entry(const EntryCycle& c) {
  SELECT(kEntry);
  for (;;) {
    ALERT();
    ALERT(CTRL_ESC);
    ALERT(CTRL_ENTER);
    if (c.on_f4) ALERT(F4);
    ACCEPT();
    const int k = KEYCODE();
    const int f = FIELD();
    if (k == CTRL_ESC) return false;
    if (k == F4 && c.on_f4) {
      c.on_f4();
      DISPLAY();
      SELECT(f);
      continue;
    }
    if (field_is(kBeforeEntry)) {
      if (k == ESC) return false;
      SELECT(kEntry);
      continue;
    }
    if (field_is(kEntry) || k == CTRL_ENTER) {
      if (!c.check()) {
        BEEP();
        SELECT(kEntry);
        continue;
      }
      if (k == CTRL_ENTER) return true;
      continue;
    }
    if (field_is(kPausePrompt) && c.pause_takes_only_enter && k != ENTER) {
      BEEP();
      SELECT(kPausePrompt);
      continue;
    }
    if (field_is(kAfterPause)) return true;
  }
}

// ---- the destination file name ----

FileNameRules file_name_rules() {
  const PrintEnvironment env = print_environment();
  FileNameRules rules;
  rules.data_dir = env.data_dir;
  rules.data_files = env.data_files;
  rules.port_names = env.port_names;
  std::string_view device = trim(REPORTDEVICE.view());
  if (!device.empty() && device[0] == '+') device = trim(device.substr(1));
  if (!device.empty()) rules.other_files.emplace_back(std::string(device));
  rules.report_file = report_file_path(kReportFileName);
  return rules;
}

void run_printer_setup() {
  if (!g_printer_setup) return;
  const int saved = REQUEST;
  REQUEST = REQ_CHANGE;
  g_printer_setup();
  REQUEST = saved;
}

// Offsets of the 35 control strings in the printer definition record.
const FieldInfo& control_field(int code) {
  static const std::array<const FieldInfo*, kControlStrings> fields = [] {
    std::array<const FieldInfo*, kControlStrings> a{};
    for (std::size_t i = 0; i < kControlFields.size(); ++i)
      for (const FieldInfo& fi : layout_of(PRN).fields)
        if (std::strcmp(fi.name, kControlFields[i].name) == 0) a[i] = &fi;
    return a;
  }();
  return *fields[static_cast<std::size_t>(code - 1)];
}

std::string control_of(const PRNRecord& r, int code) {
  const FieldInfo& f = control_field(code);
  return std::string(rtrim(std::string_view(reinterpret_cast<const char*>(&r) + f.offset, f.size)));
}

}  // namespace

// ---- the installation's print destinations ----

std::string current_port() {
  std::string p = CURPORT.trimmed();
  return p.empty() ? "LPT1" : p;
}

void reset_routing_state() {
  g_file_name.clear();
  g_checked_path.clear();
}

void set_print_setup(PrintSetup setup) { g_setup = std::move(setup); }

StationDirectory& report_station() { return g_setup.station ? *g_setup.station : this_station(); }

fs::path report_file_path(std::string_view device) {
  fs::path p = report_station().report_path(device);
  std::error_code ec;
  return p.is_absolute() ? p : fs::absolute(p, ec);
}

PrintEnvironment print_environment() {
  PrintEnvironment env;
  std::error_code ec;
  env.data_dir = fs::current_path(ec);
  env.lp = g_setup.lp;
  env.lpstat = g_setup.lpstat;
  KeyedFile& ports = files::RP3PORT;
  if (ports.is_open()) {
    const PORRecord saved = POR;
    if (ports.set(POR_PORT_KEY) == 0)
      while (ports.next() == 0) env.port_names.push_back(POR.NAME.trimmed());
    POR = saved;
  }
  for (KeyedFile* f : files::all()) env.data_files.push_back(f->file_name());
  env.on_kept = [](const std::string& message) { notice("Not printed", message); };
  return env;
}

void set_printer_setup(std::function<void()> setup) { g_printer_setup = std::move(setup); }

// ---- the routing procedures ----

std::string GETCTLSTR(int code) {
  PRN.ID = CURPRINTER;
  if (files::RP3PNTR.get(PRN_PNTR_KEY) != 0) {
    const std::string error = ERROR();
    CLEAR(PRN);
    STOP(error);
    return "";
  }
  if (code < 1 || code > kControlStrings) return "";
  return control_of(PRN, code);
}

void ROUTE_FILE(std::string_view name) {
  const fs::path report = report_file_path(name);
  std::string line, kept_key, kept;
  // F6 lists the print jobs kept in the spool folder; the key is shown while there are some.
  const auto count_kept = [&] {
    const std::size_t n = kept_jobs(print_environment()).size();
    kept_key = n ? "F6" : "";
    kept = n ? "Kept jobs: " + std::to_string(n) : "";
  };
  count_kept();
  // A document printed again: the top border names the version routed, the spare row under the
  // keys the key of the other one.
  VersionOffer* const offer = version_offer();
  std::string version, other;
  if (offer) {
    version = offer->as_issued ? " As issued " : " As it is now ";
    other = offer->as_issued ? "Print it as it is now instead" : "Print it as issued instead";
  }
  Screen s{.row = 11, .col = 17, .height = 7, .width = 49, .colour = kGreen, .help = "ROUTE",
           .items = {box(1, 1, 7, 49, DOUBLE), divider(4, 49, DOUBLE),
                     text(2, 7, "Send report to:"), text(2, 30, ","), text(2, 39, ","),
                     display(3, 9, line, pic_text(35)),
                     text(5, 4, "F1", kGreenKeys), text(5, 7, "Help"),
                     text(5, 39, "ESC", kGreenKeys), text(5, 43, "Quit"),
                     display(5, 14, kept_key, pic_text(2), kGreenKeys), display(5, 17, kept, pic_text(20)),
                     menu({choice(2, 24, "Screen"), choice(2, 32, "Printer"), choice(2, 41, "Disk")})}};
  if (offer) {
    const auto at = s.items.end() - 1;  // the menu stays the last item
    s.items.insert(at, {text(1, 25 - static_cast<int>(version.size()) / 2, version),
                        text(6, 4, "F7", kGreenKeys), text(6, 7, other)});
  }
  Item& choices = s.items.back();
  static const std::vector<std::string> kDescriptions = {
      "Send Report to Screen for Viewing", " Print the Report on the Printer",
      "   Print the report to a file"};
  {
    OpenScreen shown(s);
    for (;;) {
      const int c = offer ? choose(choices, kDescriptions, line, {F6, F7}) : choose(choices, kDescriptions, line, {F6});
      if (c == 0) break;
      if (c == -F7) {
        // The print builds the other version and routes it; this one is done with.
        offer->other_asked = true;
        break;
      }
      if (c == -F6) {
        if (kept.empty()) BEEP();
        else SHOW_KEPT_JOBS();
        count_kept();
        continue;
      }
      bool cancelled = false;
      if (c == 1) SHOW_FILE(1, name);
      if (c == 2) cancelled = print_on_printer(report);
      if (c == 3) cancelled = copy_to_disk(report);
      if (cancelled) return;  // the report file stays
      count_kept();
    }
  }
  std::error_code ec;
  fs::remove(report, ec);  // a file that cannot be removed is left: nothing else to do
}

int GET_CPY() {
  int copies = 1;
  Screen s{.row = 15, .col = 12, .height = 6, .width = 52, .colour = kGreen, .help = "GET_CPY2",
           .items = {box(1, 1, 6, 52, DOUBLE), divider(3, 52, DOUBLE),
                     text(2, 11, "How Many Copies?"), text(2, 34, "(1 to 9)"),
                     text(4, 4, "F1", kGreenKeys), text(4, 7, "Help"),
                     text(4, 40, "ESC", kGreenKeys), text(4, 44, "Quit"),
                     entry(2, 2).named(kBeforeEntry), entry(2, 29, copies, pic_num(1)).named(kEntry),
                     pause(4, 14, "Press ENTER to Continue").named(kPausePrompt), entry(2, 2).named(kAfterPause)}};
  OpenScreen shown(s);
  return complete_entry({.check = [&] { return copies >= 1 && copies <= 9; }}) ? copies : 0;
}

int PRINTR_READY() {
  const std::string port = current_port();
  const PrintEnvironment env = print_environment();
  std::string shown_port = fit("(" + port + ")", 6);
  std::string reason, line;
  Screen s{.row = 9, .col = 22, .height = 10, .width = 39, .colour = kRed, .help = "PRNT_ERR",
           .items = {box(1, 1, 10, 39), divider(7, 39, SINGLE),
                     text(2, 9, "PRINTER", kRedYellow), display(2, 17, shown_port, pic_text(6), kRedYellow),
                     text(2, 24, "NOT", kRedYellow), text(2, 28, "READY", kRedYellow),
                     display(3, 2, reason, pic_text(37)),
                     text(4, 6, "Select Action:"), text(4, 27, "or"),
                     display(6, 8, line, pic_text(27)),
                     text(8, 4, "F1", kRedYellow), text(8, 7, "Help"),
                     text(8, 27, "ESC", kRedYellow), text(8, 31, "Cancel"),
                     menu({choice(4, 21, "Retry"), choice(4, 30, "Cancel")})}};
  Item& choices = s.items.back();
  static const std::vector<std::string> kDescriptions = {"Attempt to print the report",
                                                         "Cancel the report and quit"};
  std::optional<OpenScreen> shown;
  for (;;) {
    const PrinterStatus st = printer_status(port, env);
    if (st.ready()) return 1;
    reason = centre(st.text, 37);
    if (!shown) shown.emplace(s);
    if (choose(choices, kDescriptions, line) != 1) return 0;
  }
}

std::string GET_FILENAME() {
  std::string accepted;
  Screen s{.row = 15, .col = 11, .height = 6, .width = 51, .colour = kGreen, .help = "GET_CPY2",
           .items = {box(1, 1, 6, 51, DOUBLE), divider(3, 51, DOUBLE),
                     text(2, 3, "File Name  :"),
                     text(4, 3, "F1", kGreenKeys), text(4, 6, "Help"),
                     text(4, 40, "ESC", kGreenKeys), text(4, 44, "Quit"),
                     entry(2, 2).named(kBeforeEntry), entry(2, 17, g_file_name, pic_text(30)).named(kEntry),
                     pause(4, 14, "Press ENTER to Continue").named(kPausePrompt), entry(2, 2).named(kAfterPause)}};
  OpenScreen shown(s);
  // The name typed must pass FILEVALID; it is then shown as FILEVALID normalised it.
  const auto check_name = [&] {
    const std::string typed(trim(g_file_name));
    FileNameCheck c = FILEVALID(typed, file_name_rules());
    if (!c.ok()) return false;
    accepted = c.name;
    g_checked_path = c.path;
    if (c.name.size() <= 30) g_file_name = c.name;
    DISPLAY(2);
    return true;
  };
  const bool done = complete_entry(
      {.check = check_name, .on_f4 = run_printer_setup, .pause_takes_only_enter = true});
  return done ? accepted : "";
}

void SHOW_FILE(int mode, std::string_view name) {
  const fs::path file = report_file_path(name);
  Screen whole{.row = 1, .col = 1, .height = 25, .width = 80, .colour = kBlueViewer, .help = "SHOWFIL",
               .items = {box(8, 26, 5, 28).shadowed(), text(9, 34, "Please Wait"),
                         text(11, 33, "Reading File..."),
                         text(25, 2, "↑↓←→", kBlueKeys), text(25, 7, "Scroll"),
                         text(25, 15, "PGUP", kBlueKeys), text(25, 20, "Page up"),
                         text(25, 29, "PGDN", kBlueKeys), text(25, 34, "Page down"),
                         text(25, 45, "END", kBlueKeys), text(25, 49, "bottom"),
                         text(25, 57, "HOME", kBlueKeys), text(25, 62, "top"),
                         text(25, 67, "ESC ", kBlueKeys), text(25, 71, "Quit")}};
  // The legend goes below the viewer's rows, on the frame's last inner row.
  Screen framed{.row = 6, .col = 6, .height = 16, .width = 69, .colour = kCyanWindow, .help = "SHOWFIL",
                .items = {box(1, 1, 16, 69),
                          text(15, 3, "Movement Keys:  Scroll  PgUp  PgDn  Home  End"),
                          text(15, 58, "ESC: Quit")}};
  Screen& s = mode == 2 ? framed : whole;
  OpenScreen shown(s);
  int top = 1, left = 1, height = 24, width = 80;
  if (mode == 2) {
    top = s.row + 1;
    left = s.col + 2;
    height = s.height - 3;
    width = s.width - 4;
  }
  const unsigned char colours = screen::attr_at(top, left);
  if (SHOWTEXT(file, top, left, height, width, colours & 0x0F, colours >> 4)) return;

  std::string error = centre(SHOWTEXT_ERROR(), 40);
  Screen e{.row = 13, .col = 17, .height = 6, .width = 47, .colour = kRedWarning,
           .items = {box(1, 1, 6, 47), text(2, 19, "**", kRedYellow), text(2, 22, "Error **", kRedYellow),
                     display(3, 4, error, pic_text(40)),
                     text(4, 10, "Press any key to continue...")}};
  OpenScreen error_shown(e);
  ASK();
}

void SHOW_KEPT_JOBS() {
  constexpr int kShown = 10;
  const PrintEnvironment env = print_environment();
  std::string status = "Print jobs kept in the spool folder, oldest first", where;
  int highlighted = 1, delete_asked = 0;
  for (;;) {
    const std::vector<KeptJob> jobs = kept_jobs(env);
    Screen s{.row = 5, .col = 8, .height = 17, .width = 66, .colour = kGreen, .help = "ROUTE",
             .items = {box(1, 1, 17, 66, DOUBLE), divider(15, 66, DOUBLE),
                       display(2, 3, status, pic_text(62)),
                       text(3, 3, "File"), text(3, 44, "Kept"), text(3, 59, "Bytes"),
                       display(14, 3, where, pic_text(62)),
                       text(16, 3, "ENTER", kGreenKeys), text(16, 9, "Print"),
                       text(16, 17, "DEL", kGreenKeys), text(16, 21, "Delete"),
                       text(16, 30, "F1", kGreenKeys), text(16, 33, "Help"),
                       text(16, 57, "ESC", kGreenKeys), text(16, 61, "Quit")}};
    if (jobs.empty()) {
      s.items.push_back(text(4, 3, "No print jobs are kept."));
      s.items.push_back(text(5, 3, fit("Nothing waits in " + (env.data_dir / kSpoolDirectory).string(), 62)));
      OpenScreen shown(s);
      ASK();
      return;
    }
    std::vector<MenuChoice> rows;
    std::vector<std::string> paths;
    const int n = std::min<int>(static_cast<int>(jobs.size()), kShown);
    for (int i = 0; i < n; ++i) {
      const KeptJob& j = jobs[static_cast<std::size_t>(i)];
      char size[16];
      std::snprintf(size, sizeof size, "%9ju", j.size);
      rows.push_back(choice(4 + i, 3, fit(j.path.filename().string(), 40) + " " + fit(j.when, 14) + size));
      paths.push_back(j.path.string());
    }
    if (static_cast<int>(jobs.size()) > n)
      s.items.push_back(text(4 + kShown, 3, "... and " + std::to_string(jobs.size() - n) + " more"));
    s.items.push_back(menu(rows));
    Item& list = s.items.back();
    list.highlighted = std::clamp(highlighted, 1, n);
    OpenScreen shown(s);
    const int c = choose(list, paths, where, {DEL, UP, DOWN});
    highlighted = list.highlighted;
    if (c == 0) return;
    const int asked = delete_asked;
    delete_asked = 0;
    if (c == -UP || c == -DOWN) {
      highlighted = (highlighted + (c == -UP ? n - 2 : 0)) % n + 1;
      continue;
    }
    const KeptJob& job = jobs[static_cast<std::size_t>(highlighted - 1)];
    if (c == -DEL) {
      if (asked != highlighted) {
        status = "Press DEL again to delete " + job.path.filename().string();
        delete_asked = highlighted;
        continue;
      }
      std::error_code ec;
      fs::remove(job.path, ec);
      status = ec ? "Cannot delete: " + ec.message() : "Deleted " + job.path.filename().string();
      continue;
    }
    // Enter: the job goes to the current printer once it is ready.
    if (!PRINTR_READY()) {
      status = "Not sent: the printer is not ready";
      continue;
    }
    std::string error;
    if (send_kept_job(job, current_port(), env, error))
      status = "Sent " + job.path.filename().string() + " to " + resolve_port(current_port(), env).describe();
    else
      notice("Not sent", error);
  }
}

}  // namespace tillmora
