// A kill storm: four stations (separate processes) sell, take receipts, take goods back, buy and
// pay on the same items, customers, vendors and invoices through the procedures' forms, while
// the test kills one of them at random moments and starts it again. Afterwards the books agree,
// no record is held and every document a station told of is on file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/records.h"
#include "files/unit.h"
#include "maintenance/books_check.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "masters/stock.h"
#include "purchasing/payments.h"
#include "purchasing/purchases.h"
#include "sales/invoices.h"
#include "sales/receipts.h"
#include "sales/returns.h"
#include "screen/backend.h"
#include "screen/cells.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/document_keys.h"
#include "support/form_stations.h"
#include "support/shop_seed.h"
#include "support/station.h"

using namespace tillmora;
using namespace tillmora::testing;
using tillmora::testing::FormStationsTest;
using tillmora::testing::open_station;
using tillmora::testing::Station;

namespace {

constexpr int kStations = 4;
constexpr int kKills = 320;
constexpr int kUnitsEach = 250;      // serialised units each station may sell
constexpr int kSeeded = 3;           // invoices and purchases the receipts and payments go to
constexpr int kMinDelayMs = 5, kMaxDelayMs = 60;

const char* const kInvoiceTitle = "I N V O I C E    F O R M";
const char* const kReturnTitle = "S A L E S   R E T U R N   F O R M";
const char* const kPurchaseTitle = "P U R C H A S E    B I L L   F O R M";
const char* const kReceiptTitle = "R E C E I P T     F O R M";
const char* const kPaymentTitle = "P A Y M E N T     F O R M";

std::string screen_text() {
  std::string out;
  for (int r = 1; r <= screen::ROWS; ++r) {
    std::string row = screen::row_text(r);
    const auto b = row.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    out += " | " + row.substr(b, row.find_last_not_of(' ') - b + 1);
  }
  return out;
}

// Every key of a step goes in behind an action that notes the cursor and the screen as the key
// is about to be read, so that a step gone wrong shows the way the form went: the fields it
// passed, the first "CREATES DUPLICATE KEY" or stop message, and the screen before the last key.
struct Seen {
  std::string key, screen;
  int row, col;
};
std::vector<Seen> g_trail;
void traced(const screen::Step& s) {
  const std::string name = s.key >= 0 ? std::to_string(s.key) : "'" + s.typed + "'";
  screen::push_action([name] {
    const screen::CursorState c = screen::cursor();
    g_trail.push_back({name, screen_text(), c.row, c.col});
  });
  if (s.key >= 0)
    screen::push_key(s.key);
  else
    screen::type(s.typed);
}
void keys(std::initializer_list<screen::Step> steps) {
  for (const screen::Step& s : steps) traced(s);
}
std::string trail_text() {
  std::string out = " || keys (code or 'typed') @ cursor:";
  for (const Seen& s : g_trail) out += " " + s.key + "@" + std::to_string(s.row) + "," + std::to_string(s.col);
  auto first = [](auto seen) { return std::find_if(g_trail.begin(), g_trail.end(), seen); };
  const auto duplicate = first([](const Seen& s) { return s.screen.find("CREATES DUPLICATE KEY") != std::string::npos; });
  if (duplicate != g_trail.end())
    out += " || first duplicate, before key " + std::to_string(duplicate - g_trail.begin()) + ":" + duplicate->screen;
  const auto stop = first([](const Seen& s) { return s.screen.find("Program Stop") != std::string::npos; });
  if (stop != g_trail.end()) out += " || first stop, before key " + std::to_string(stop - g_trail.begin()) + ":" + stop->screen;
  if (!g_trail.empty()) out += " || before the last key:" + g_trail.back().screen;
  return out;
}

// The memory screen, which also keeps what the screen showed when the script ran out (the
// windows are closed by the time the form has returned).
std::string g_screen_when_stuck;
class StationScreen final : public screen::Backend {
 public:
  void present(const screen::Cell*, const screen::CursorState&) override {}
  void poll(std::deque<screen::Input>&) override {}
  void wait(std::deque<screen::Input>& queue, int) override {
    if (!queue.empty()) return;
    g_screen_when_stuck = screen_text();
    throw screen::ScriptExhausted{};
  }
  void beep(int, int) override {}
  bool is_memory() const override { return true; }
};
void use_station_screen() {
  screen::use_memory_backend();
  screen::set_backend(std::make_unique<StationScreen>());
  answer_keys() = traced;  // the answers to the forms go into the trail too
}

// ---------------------------------------------------------------------------------------------
// Station side.

struct StationState {
  int station = 0;
  int incarnation = 0;
  int next_unit = 0;         // the first of this station's seeded units that may still be in stock
  int32_t returnable = 0;    // an invoice this run sold that has no return yet
  std::string told;          // what the step wrote, for the parent
  std::string odd;           // why the step could not be done as scripted
};
StationState g;

// Runs a document form to add one document; true when the script was used as planned and the
// form ended with its request done.
bool add_through(void (*form)(), const std::function<void()>& script, const char* what) {
  REQUEST = REQ_ADD;
  screen::clear_script();
  g_trail.clear();
  script();
  try {
    form();
  } catch (const screen::ScriptExhausted&) {
    g.odd = std::string(what) + ": the form wanted more keys:" + g_screen_when_stuck + trail_text();
    return false;
  }
  if (REQUEST != 0) {
    g.odd = std::string(what) + ": the form ended without adding, " + std::to_string(screen::keys_left()) +
            " keys left" + trail_text();
    return false;
  }
  return true;
}

template <class Count>
int count_of(KeyedFile& file, const Key& key, Count belongs) {
  int n = 0;
  file.set(key);
  while (file.next() == 0) n += belongs() ? 1 : 0;
  return n;
}

int lines_of_invoice(int32_t no) {
  return count_of(files::INVITM, INI_INVNOKEY, [no] { return INI.INVNO == no; });
}
int receipts_of_invoice(int32_t no) {
  return count_of(files::RECD, REC_RECKEY1, [no] { return REC.INVNO == no; });
}

std::string serial_of(int station, int k) { return "S" + std::to_string(station) + "-" + std::to_string(k); }

// A unit of this station's seeded range still in stock (no other station sells from it).
std::string own_unit() {
  while (g.next_unit < kUnitsEach && stock::find_unit("SR1", serial_of(g.station, g.next_unit)) == 0) ++g.next_unit;
  return g.next_unit < kUnitsEach ? serial_of(g.station, g.next_unit) : "";
}

struct Sale {
  bool serial_line;
  const char* deposit;  // "" for none
  bool cash;
};

void sell(const Sale& s) {
  const std::string unit = s.serial_line ? own_unit() : "";
  if (s.serial_line && unit.empty()) {
    g.odd = "sale: no unit of SR1 left in the station's range";
    return;
  }
  auto lines = [s, unit] {
    keys({"IT1", ENTER, "2", ENTER, ENTER, ENTER, ENTER});
    if (s.serial_line)
      keys({INS, "SR1", ENTER, ENTER, ENTER, unit.c_str(), ENTER, ENTER});
    else
      keys({INS, "IT2", ENTER, "1", ENTER, ENTER, ENTER, ENTER});
    keys({ESC});  // the lines are done: the payment window
    if (s.cash)
      keys({"C", ENTER, ENTER});
    else
      keys({ESC});
  };
  CLEAR(INV);
  const bool added = add_through(
      INVFRM,
      [&] {
        complete_number(Counter::INVNO, [s, lines] {
          keys({ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER});
          if (*s.deposit) keys({s.deposit});
          keys({ENTER, "C1", ENTER, ENTER, ENTER});
          confirm_while_open(kInvoiceTitle, lines);
        });
      },
      "sale");
  if (!added) return;
  const int32_t no = INV.INVNO;
  if (files::INVOICE.get(INV_NOKEY) != 0) {
    g.odd = "sale: invoice " + std::to_string(no) + " not on file after its form";
    return;
  }
  const int lines_on_file = lines_of_invoice(no), receipts = receipts_of_invoice(no);
  const int want_receipts = (s.cash ? 1 : 0) + (*s.deposit ? 1 : 0);
  if (lines_on_file != 2 || receipts != want_receipts || (s.cash && INV.AMTPAID + 0.005 < INV.INVAMT)) {
    std::ostringstream o;
    o << "sale: invoice " << no << " has " << lines_on_file << " of 2 lines, " << receipts << " of " << want_receipts
      << " receipts, paid " << static_cast<double>(INV.AMTPAID) << " of " << static_cast<double>(INV.INVAMT);
    g.odd = o.str();
    return;
  }
  g.told += "INV " + std::to_string(no) + " " + std::to_string(lines_on_file) + " " + std::to_string(receipts) + "\n";
  if (s.serial_line) g.returnable = no;
}

void take_receipt(int step) {
  const std::string invoice = std::to_string(1 + step % kSeeded);
  CLEAR(REC);
  if (!add_through(
          RECFRM,
          [&] {
            complete_number(Counter::RECDNO, [invoice] {
              keys({"1.00", ENTER, ENTER, "C", ENTER, "C1", ENTER, invoice.c_str(), ENTER, ENTER});
              confirm_while_open(kReceiptTitle);
            });
          },
          "receipt"))
    return;
  g.told += "REC " + std::to_string(REC.RECDNO) + "\n";
}

void take_back() {
  if (g.returnable == 0) return;  // a new run has sold nothing yet
  const std::string invoice = std::to_string(g.returnable);
  CLEAR(SRE);
  if (!add_through(
          SLSRTNFRM,
          [&] {
            complete_number(Counter::SRNO, [invoice] {
              keys({ENTER, invoice.c_str(), ENTER, ENTER, ENTER, ENTER, ENTER});
              confirm_while_open(kReturnTitle, [] { keys({ESC}); });
            });
          },
          "return"))
    return;
  const int32_t no = SRE.SRNO;
  const int lines = count_of(files::SRETITM, SLI_KEY, [no] { return SLI.SRNO == no; });
  if (lines != 2) {
    g.odd = "return " + std::to_string(no) + " of invoice " + invoice + ": " + std::to_string(lines) + " of 2 lines";
    return;
  }
  g.told += "SRE " + std::to_string(no) + " " + invoice + " " + std::to_string(lines) + "\n";
  g.returnable = 0;
}

void buy(int step) {
  const std::string unit = "P" + std::to_string(g.station) + "." + std::to_string(g.incarnation) + "-" + std::to_string(step);
  CLEAR(PUR);
  if (!add_through(
          PURFRM,
          [&] {
            complete_number(Counter::PURNO, [unit] {
              keys({ENTER, ENTER, ENTER, ENTER, "01", ENTER, "V1", ENTER});
              confirm_while_open(kPurchaseTitle, [unit] {
                keys({"IT1", ENTER, "3", ENTER, "4", ENTER, INS, "SR1", ENTER, "1", ENTER, "20", ENTER, unit.c_str(), ENTER, ESC});
              });
            });
          },
          "purchase"))
    return;
  const int32_t no = PUR.PURNO;
  const int lines = count_of(files::PURITM, PRI_KEY, [no] { return PRI.PURNO == no; });
  if (lines != 2) {
    g.odd = "purchase " + std::to_string(no) + ": " + std::to_string(lines) + " of 2 lines";
    return;
  }
  g.told += "PUR " + std::to_string(no) + " " + std::to_string(lines) + "\n";
}

void pay(int step) {
  const std::string purchase = std::to_string(1 + step % kSeeded);
  CLEAR(PAY);
  if (!add_through(
          PAYFRM,
          [&] {
            complete_number(Counter::PAYNO, [purchase] {
              keys({"1.00", ENTER, ENTER, "C100", ENTER, "V1", ENTER, purchase.c_str(), ENTER, "1.00", ENTER, ENTER});
              confirm_while_open(kPaymentTitle);
            });
          },
          "vendor payment"))
    return;
  g.told += "PAY " + std::to_string(PAY.PAYNO) + "\n";
}

// The script: every station goes round the same mix, each from its own place in it.
void run_step(int step) {
  switch ((step + g.station) % 7) {
    case 0: sell({.serial_line = false, .deposit = "", .cash = true}); break;
    case 1: take_receipt(step); break;
    case 2: buy(step); break;
    case 3: sell({.serial_line = true, .deposit = "5", .cash = false}); break;
    case 4: take_back(); break;
    case 5: pay(step); break;
    default: sell({.serial_line = true, .deposit = "", .cash = true}); break;
  }
}

// A station from `step` of its script on until the STOP file appears; tells the parent what each
// step wrote once the step's form has returned.
int storm_station(int out, int station, int step, int incarnation) {
  if (int rc = open_station()) return rc;
  use_station_screen();
  g = {};
  g.station = station;
  g.incarnation = incarnation;
  for (; access("STOP", F_OK) != 0; ++step) {
    g.told.clear();
    g.odd.clear();
    run_step(step);
    if (!g.odd.empty()) {
      Station::tell(out, g.told + "ODD step " + std::to_string(step) + " " + g.odd);
      return 20;  // a form left in an unknown state: the parent starts a new station
    }
    Station::tell(out, g.told + "DONE " + std::to_string(step));
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Parent side.

class KillStorm : public FormStationsTest {
 protected:
  void seed() override {
    screen::use_memory_backend();
    reset_globals();
    use_station_screen();
    add_salesperson();
    add_tax_code("01", 8.25, "County");
    add_customer();
    add_vendor("V1", "Vendor One Co", "Contact");
    item("IT1", 100000, 10.00, false);
    item("IT2", 100000, 20.00, false);
    item("SR1", kStations * kUnitsEach, 100.00, true);
    {
      files::Unit unit{files::SRLMST};
      for (int s = 0; s < kStations; ++s)
        for (int k = 0; k < kUnitsEach; ++k) add_unit("SR1", serial_of(s, k));
      ASSERT_EQ(unit.commit(), 0);
    }
    // The invoices and purchases that the receipts and payments go to, raised through their
    // forms: large enough never to be paid up.
    for (int i = 0; i < kSeeded; ++i) {
      CLEAR(INV);
      ASSERT_TRUE(add_through(
          INVFRM,
          [] {
            keys({ENTER, ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER, ENTER, "C1", ENTER, ENTER, ENTER,
                  "IT2", ENTER, "1000", ENTER, ENTER, ENTER, ENTER, ESC, ESC});
          },
          "seeded invoice"))
          << g.odd;
      CLEAR(PUR);
      ASSERT_TRUE(add_through(
          PURFRM,
          [] { keys({ENTER, ENTER, ENTER, ENTER, ENTER, "01", ENTER, "V1", ENTER, "IT2", ENTER, "1000", ENTER, "5", ENTER, ESC}); },
          "seeded purchase"))
          << g.odd;
    }
  }
  static void item(const char* cd, int stock, double rate, bool serial) {
    CLEAR(ITM);
    ITM.CDGRP = cd;
    ITM.DESC1 = std::string("Item ") + cd;
    ITM.QTYBAL = stock;
    ITM.RATE = rate;
    ITM.AVGCOST = rate / 2;
    ITM.SERIAL = serial ? "Y" : "N";
    ASSERT_EQ(files::ITMMST.add(), 0);
    // The shop's opening stock, as the item form records it.
    ASSERT_EQ(files::ITMMST.add_to_note(books::kOpeningStockNote + std::to_string(files::ITMMST.pointer()), stock), 0);
  }
};

// What the stations told: the documents they wrote and where each goes on after a restart.
struct Told {
  std::vector<std::string> documents;
  std::vector<std::string> odd;
  int next_step[kStations] = {};
  int steps_done = 0;
  void take(int station, const std::string& line) {
    if (line.rfind("DONE ", 0) == 0) {
      next_step[station] = std::stoi(line.substr(5)) + 1;
      ++steps_done;
    } else if (line.rfind("ODD ", 0) == 0) {
      odd.push_back("station " + std::to_string(station) + ": " + line.substr(4));
      // The step is not done again: the next run goes on after it.
      next_step[station] = std::stoi(line.substr(9)) + 1;
    } else if (!line.empty()) {
      documents.push_back(line);
    }
  }
};

// The first record held in a data file, 0 when none: a write lock over the whole range of the
// holds, tested from an open file description of our own.
long first_hold(const std::string& data_file) {
  const int fd = ::open(data_file.c_str(), O_RDWR);
  if (fd < 0) return -1;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = files::kHoldOffset;
  fl.l_len = 0;
  const int rc = fcntl(fd, F_OFD_GETLK, &fl);
  ::close(fd);
  return rc == 0 && fl.l_type != F_UNLCK ? static_cast<long>(fl.l_start - files::kHoldOffset) : 0;
}

// A document a station told of, looked for in its file; "" when it is there as told.
std::string missing(const std::string& told) {
  std::istringstream in(told);
  std::string kind;
  int32_t no = 0;
  in >> kind >> no;
  const std::string name = kind + " " + std::to_string(no);
  if (kind == "INV") {
    int lines = 0, receipts = 0;
    in >> lines >> receipts;
    INV.INVNO = no;
    if (files::INVOICE.get(INV_NOKEY) != 0) return "invoice " + std::to_string(no) + " is not on file";
    if (lines_of_invoice(no) != lines) return name + ": " + std::to_string(lines_of_invoice(no)) + " lines on file, told " + std::to_string(lines);
    if (receipts_of_invoice(no) < receipts) return name + ": " + std::to_string(receipts_of_invoice(no)) + " receipts on file, told " + std::to_string(receipts);
  } else if (kind == "REC") {
    REC.RECDNO = no;
    if (files::RECD.get(REC_KEY) != 0) return "receipt " + std::to_string(no) + " is not on file";
  } else if (kind == "PUR") {
    int lines = 0;
    in >> lines;
    PUR.PURNO = no;
    if (files::PURCHASE.get(PUR_KEY) != 0) return "purchase " + std::to_string(no) + " is not on file";
    const int on_file = count_of(files::PURITM, PRI_KEY, [no] { return PRI.PURNO == no; });
    if (on_file != lines) return name + ": " + std::to_string(on_file) + " lines on file, told " + std::to_string(lines);
  } else if (kind == "PAY") {
    PAY.PAYNO = no;
    if (files::PAYMENT.get(PAY_KEY) != 0) return "vendor payment " + std::to_string(no) + " is not on file";
  } else if (kind == "SRE") {
    int32_t invoice = 0;
    int lines = 0;
    in >> invoice >> lines;
    SRE.SRNO = no;
    if (files::SRETURN.get(SRE_KEY) != 0) return "return " + std::to_string(no) + " is not on file";
    if (SRE.INVNO != invoice) return name + ": of invoice " + std::to_string(SRE.INVNO) + ", told " + std::to_string(invoice);
    const int on_file = count_of(files::SRETITM, SLI_KEY, [no] { return SLI.SRNO == no; });
    if (on_file != lines) return name + ": " + std::to_string(on_file) + " lines on file, told " + std::to_string(lines);
  } else {
    return "unknown line told: " + told;
  }
  return "";
}

TEST_F(KillStorm, BooksAgreeAfterStationsAreKilledAtRandomMoments) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::cout << "kill storm seed " << seed << "\n";
  std::remove("STOP");

  Told told;
  std::unique_ptr<Station> stations[kStations];
  int incarnation[kStations] = {};
  auto start = [&](int s) {
    const int step = told.next_step[s], run = ++incarnation[s];
    stations[s] = std::make_unique<Station>([s, step, run](int out) { return storm_station(out, s, step, run); });
  };
  // Everything an ended station told (its pipe ends with it).
  auto drain = [&](int s) {
    for (std::string line = stations[s]->read_line(2000); !line.empty(); line = stations[s]->read_line(2000))
      told.take(s, line);
  };
  for (int s = 0; s < kStations; ++s) start(s);

  int kills = 0, ended_by_themselves = 0;
  const auto began = std::chrono::steady_clock::now();
  const auto give_up = began + std::chrono::seconds(75);
  std::uniform_int_distribution<int> delay(kMinDelayMs, kMaxDelayMs), victim(0, kStations - 1);
  while (kills < kKills && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    for (int s = 0; s < kStations; ++s)
      if (!stations[s]->running()) {
        drain(s);
        ++ended_by_themselves;
        start(s);
      }
    const int s = victim(random);
    stations[s]->kill_hard();
    stations[s]->wait();
    drain(s);
    ++kills;
    start(s);
  }
  std::fclose(std::fopen("STOP", "w"));
  std::vector<std::string> not_stopped;
  for (int s = 0; s < kStations; ++s) {
    drain(s);
    // Its pipe closes a moment before the station has ended: give it that moment.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         stations[s]->running() && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int code = 0;
    if (stations[s]->running()) {
      not_stopped.push_back("station " + std::to_string(s));
      stations[s]->kill_hard();
      code = stations[s]->wait();
    } else {
      code = stations[s]->code();
    }
    if (code != 0 && code != 20) not_stopped.push_back("station " + std::to_string(s) + " ended with " + std::to_string(code));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::cout << "kill storm: " << kills << " kills, " << told.steps_done << " steps done, " << told.documents.size()
            << " documents told, " << told.odd.size() << " steps gone wrong, " << ended_by_themselves
            << " stations ended by themselves, " << seconds << " s\n";
  EXPECT_GE(kills, 300);
  EXPECT_TRUE(not_stopped.empty()) << not_stopped.front();

  for (KeyedFile* f : files::all()) ASSERT_EQ(f->share(), 0) << f->file_name();
  const std::vector<std::string> findings = books::check();
  for (std::size_t i = 0; i < findings.size() && i < 40; ++i) ADD_FAILURE() << "books: " << findings[i];
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings of the books check";

  for (KeyedFile* f : files::all())
    EXPECT_EQ(first_hold(f->file_name()), 0) << "a record of " << f->file_name() << " is still held";

  int lost = 0;
  for (const std::string& d : told.documents)
    if (std::string m = missing(d); !m.empty() && ++lost <= 40) ADD_FAILURE() << "told as written: " << m;
  EXPECT_EQ(lost, 0) << lost << " of " << told.documents.size() << " documents told as written are not on file";

  // Steps gone wrong, one example of each kind (the kind: the text without its numbers).
  std::map<std::string, std::pair<int, std::string>> kinds;
  for (const std::string& o : told.odd) {
    std::string kind = o.substr(0, 120);
    std::erase_if(kind, [](char c) { return c >= '0' && c <= '9'; });
    auto& k = kinds[kind];
    if (k.first++ == 0) k.second = o;
  }
  for (const auto& [kind, k] : kinds) ADD_FAILURE() << k.first << " steps gone wrong like: " << k.second;
  EXPECT_TRUE(told.odd.empty()) << told.odd.size() << " steps did not go as scripted";
}

}  // namespace
