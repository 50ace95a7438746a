// Document numbers and the company setup between stations (separate processes).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/records.h"
#include "files/unit.h"
#include "masters/company.h"
#include "masters/doc_numbers.h"
#include "screen/backend.h"
#include "screen/cells.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/station.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::Station;
using tillmora::testing::TempDir;

namespace {

KeyedFile* const kNumbered[] = {&files::PRMMST, &files::INVOICE, &files::RECD};

int open_numbered_files() {
  for (KeyedFile* f : kNumbered)
    if (int rc = f->share()) return rc;
  return 0;
}
void close_numbered_files() {
  for (KeyedFile* f : kNumbered)
    if (f->is_open()) f->close();
}

// Fresh files: the company record with every counter at 0, no invoices, no receipts; all closed.
void make_files() {
  close_numbered_files();
  for (KeyedFile* f : kNumbered) {
    REMOVE(f->file_name());
    ASSERT_EQ(f->create(), 0) << ERROR();
    ASSERT_EQ(f->share(), 0) << ERROR();
  }
  CLEAR(PRM);
  PRM.NAME = "Shop";
  ASSERT_EQ(files::PRMMST.add(), 0);
  close_numbered_files();
}

// A new invoice's header, saved as the invoice form saves it (in the form's unit of work),
// confirmed again as often as its number moves on. The number it was added under, 0 on failure.
int32_t save_invoice_header(const std::string& customer, int& renumbered) {
  CLEAR(INV);
  INV.INVNO = propose_number(Counter::INVNO);
  INV.CSTCD = customer;
  INV.INVAMT = 10.00;
  for (;;) {
    Numbered r;
    {
      files::Unit unit{files::INVOICE, files::PRMMST};
      r = add_numbered(files::INVOICE, INV.INVNO, Counter::INVNO);
      if (r != Numbered::FAILED && unit.commit() != 0) r = Numbered::FAILED;
    }
    if (r == Numbered::ADDED) return INV.INVNO;
    if (r == Numbered::FAILED) return 0;
    ++renumbered;
  }
}

// The cash payment of the invoice just added: its receipt, numbered by the program, and the
// invoice's amount paid in one unit of work. The receipt's number, 0 on failure.
int32_t take_cash_payment(double amount) {
  const int32_t position = files::INVOICE.pointer();
  files::Unit unit{files::INVOICE, files::PRMMST, files::RECD};
  CLEAR(REC);
  REC.INVNO = INV.INVNO.get();
  REC.CSTCD = INV.CSTCD;
  REC.CHK_CASH = "C";
  REC.CHQAMT = amount;
  REC.AMTRECD = amount;
  if (add_next_numbered(files::RECD, REC.RECDNO, Counter::RECDNO) != 0) return 0;
  files::INVOICE.hold();
  if (files::INVOICE.get(position) != 0) return 0;
  INV.AMTPAID = static_cast<double>(INV.AMTPAID) + amount;
  if (files::INVOICE.put() != 0) return 0;
  return unit.commit() == 0 ? REC.RECDNO.get() : 0;
}

// What the files hold, read back by the parent.
struct Books {
  std::map<int32_t, double> paid;                        // invoice number -> INV:AMTPAID
  std::map<int32_t, std::vector<int32_t>> receipts_of;   // invoice number -> its receipts
  std::map<int32_t, double> received;                    // invoice number -> sum of its receipts
  std::set<int32_t> receipts;
  int32_t invoice_counter = 0, receipt_counter = 0;
};

Books read_books() {
  Books b;
  files::INVOICE.set(INV_NOKEY);
  while (files::INVOICE.next() == 0) b.paid[INV.INVNO] = static_cast<double>(INV.AMTPAID);
  files::RECD.set(REC_KEY);
  while (files::RECD.next() == 0) {
    b.receipts.insert(REC.RECDNO);
    b.receipts_of[REC.INVNO].push_back(REC.RECDNO);
    b.received[REC.INVNO] += static_cast<double>(REC.AMTRECD);
  }
  EXPECT_EQ(files::PRMMST.get(1), 0);
  b.invoice_counter = PRM.INVNO;
  b.receipt_counter = PRM.RECDNO;
  return b;
}

// Every receipt belongs to an invoice whose amount paid is the sum of its receipts, and no
// counter is below the highest number of its documents.
void expect_balanced(const Books& b) {
  for (const auto& [invoice, sum] : b.received) {
    ASSERT_TRUE(b.paid.count(invoice)) << "receipt for missing invoice " << invoice;
    EXPECT_DOUBLE_EQ(b.paid.at(invoice), sum) << "invoice " << invoice;
  }
  for (const auto& [invoice, paid] : b.paid) {
    if (!b.received.count(invoice)) {
      EXPECT_EQ(paid, 0.0) << "invoice " << invoice << " paid without receipt";
    }
  }
  if (!b.paid.empty()) {
    EXPECT_GE(b.invoice_counter, b.paid.rbegin()->first);
  }
  if (!b.receipts.empty()) {
    EXPECT_GE(b.receipt_counter, *b.receipts.rbegin());
  }
}

class NumbersBetweenStations : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override { make_files(); }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  static void touch(const char* name) { std::fclose(std::fopen(name, "w")); }
};

// A station that proposes an invoice number, waits until told, then saves the invoice the way
// the invoice form does (confirming again as often as the number moves on).
int invoicing_station(int out) {
  if (open_numbered_files() != 0) return 10;
  CLEAR(INV);
  INV.INVNO = propose_number(Counter::INVNO);
  Station::tell(out, "proposed " + std::to_string(INV.INVNO));
  while (access("GO", F_OK) != 0) usleep(1000);
  for (int tries = 0; tries < 20; ++tries) {
    switch (add_numbered(files::INVOICE, INV.INVNO, Counter::INVNO)) {
      case Numbered::ADDED: Station::tell(out, "added " + std::to_string(INV.INVNO)); return 0;
      case Numbered::RENUMBERED: continue;  // the operator confirms the new number
      case Numbered::FAILED: return 11;
    }
  }
  return 12;
}

TEST_F(NumbersBetweenStations, TwoStationsProposingTheSameNumberEndWithTwoNumbers) {
  for (int round = 0; round < 5; ++round) {
    std::remove("GO");
    Station a(invoicing_station), b(invoicing_station);
    const std::string pa = a.read_line(), pb = b.read_line();
    ASSERT_EQ(pa, pb) << "both stations propose the same number";
    touch("GO");
    const std::string da = a.read_line(), db = b.read_line();
    ASSERT_EQ(a.wait(), 0);
    ASSERT_EQ(b.wait(), 0);
    EXPECT_NE(da, db);
  }
  ASSERT_EQ(files::INVOICE.share(), 0);
  ASSERT_EQ(files::PRMMST.share(), 0);
  std::set<int> numbers;
  files::INVOICE.set(INV_NOKEY);
  while (files::INVOICE.next() == 0) numbers.insert(INV.INVNO);
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.INVNO, 10);
}

TEST_F(NumbersBetweenStations, ACompanySetupSavedAfterAnotherStationTookANumberIsRefusedOnce) {
  screen::use_memory_backend();
  reset_globals();
  ASSERT_EQ(files::PRMMST.share(), 0);
  ASSERT_EQ(files::INVOICE.share(), 0);
  bool seen_message = false;
  screen::clear_script();
  screen::type("Corner Shop");
  screen::push_action([] {
    // Another station issues invoice number 1 while the setup is open.
    Station other([](int) {
      if (files::PRMMST.share() != 0) return 10;
      return next_number(Counter::INVNO) == 1 ? 0 : 11;
    });
    EXPECT_EQ(other.wait(), 0);
  });
  screen::push_key(CTRL_ENTER);  // field 2 onwards: the header window opens from field 18
  screen::push_key(CTRL_ESC);    // close it without saving: the form saves on its field 19
  screen::push_action([&] {
    for (int r = 1; r <= 25; ++r)
      if (screen::row_text(r).find("CHANGED BY ANOTHER STATION") != std::string::npos) seen_message = true;
  });
  screen::type("Corner Shop");  // the stored values came back: type the change again
  screen::push_key(CTRL_ENTER);
  screen::push_key(CTRL_ESC);
  PRMFRM();
  EXPECT_TRUE(seen_message);
  EXPECT_EQ(screen::keys_left(), 0u);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.NAME.trimmed(), "Corner Shop");
  EXPECT_EQ(PRM.INVNO, 1);  // the other station's counter survives
}

// Another station adds `count` invoices through the invoice form's steps.
int other_station_adds(int count) {
  Station other([count](int) {
    files::testing::close_unit_connection();
    if (open_numbered_files() != 0) return 10;
    int renumbered = 0;
    for (int i = 0; i < count; ++i)
      if (save_invoice_header("C2", renumbered) == 0) return 11;
    return 0;
  });
  return other.wait();
}

TEST_F(NumbersBetweenStations, ConfirmingARenumberedInvoiceAfterAnotherStationTookHigherNumbersKeepsTheCounter) {
  ASSERT_EQ(open_numbered_files(), 0);
  CLEAR(INV);
  INV.INVNO = propose_number(Counter::INVNO);
  ASSERT_EQ(INV.INVNO, 1);
  ASSERT_EQ(other_station_adds(1), 0);
  ASSERT_EQ(add_numbered(files::INVOICE, INV.INVNO, Counter::INVNO), Numbered::RENUMBERED);
  EXPECT_EQ(INV.INVNO, 2);
  // While the operator looks at number 2, the other station goes on to 3, 4 and 5.
  ASSERT_EQ(other_station_adds(3), 0);
  ASSERT_EQ(add_numbered(files::INVOICE, INV.INVNO, Counter::INVNO), Numbered::ADDED);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.INVNO, 5);
  // So the next invoice proposes a free number and is added at the first try.
  CLEAR(INV);
  INV.INVNO = propose_number(Counter::INVNO);
  EXPECT_EQ(INV.INVNO, 6);
  EXPECT_EQ(add_numbered(files::INVOICE, INV.INVNO, Counter::INVNO), Numbered::ADDED);
  const Books b = read_books();
  EXPECT_EQ(b.paid.size(), 6u);
  EXPECT_EQ(b.invoice_counter, 6);
}

TEST_F(NumbersBetweenStations, AReceiptTheProgramNumbersMovesPastNumbersAlreadyTaken) {
  ASSERT_EQ(open_numbered_files(), 0);
  // Receipts 1, 2 and 4 exist while the counter still says 0 (another station's receipts
  // behind a counter set back).
  for (int no : {1, 2, 4}) {
    CLEAR(REC);
    REC.RECDNO = no;
    ASSERT_EQ(files::RECD.add(), 0);
  }
  CLEAR(INV);
  INV.INVNO = 1;
  ASSERT_EQ(files::INVOICE.add(), 0);
  EXPECT_EQ(take_cash_payment(5.00), 3);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.RECDNO, 3);
  EXPECT_EQ(take_cash_payment(5.00), 5);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.RECDNO, 5);
  Books b = read_books();
  EXPECT_EQ(b.receipts_of[1], (std::vector<int32_t>{3, 5}));
  EXPECT_DOUBLE_EQ(b.paid[1], 10.00);
}

TEST_F(NumbersBetweenStations, AReceiptNumberedInsideAUnitLeftWithoutCommitTakesNoNumber) {
  ASSERT_EQ(open_numbered_files(), 0);
  {
    files::Unit unit{files::RECD, files::PRMMST};
    CLEAR(REC);
    ASSERT_EQ(add_next_numbered(files::RECD, REC.RECDNO, Counter::RECDNO), 0) << ERROR();
    EXPECT_EQ(REC.RECDNO, 1);
  }
  const Books b = read_books();
  EXPECT_TRUE(b.receipts.empty());
  EXPECT_EQ(b.receipt_counter, 0);
}

// A station killed at each commit point of a sale in turn (header with its number, then the
// cash payment with its receipt): each document is there with its counter, or neither is.
TEST_F(NumbersBetweenStations, AStationKilledAtAnyCommitPointLeavesEveryNumberWithItsDocument) {
  for (int kill_at = 1;; ++kill_at) {
    ASSERT_LT(kill_at, 500) << "the sale never completed";
    make_files();
    Station sale([kill_at](int) {
      if (open_numbered_files() != 0) return 10;
      int calls = 0;
      files::testing::set_commit_point_hook([&] {
        if (++calls == kill_at) kill(getpid(), SIGKILL);
      });
      int renumbered = 0;
      if (save_invoice_header("C1", renumbered) != 1) return 11;
      return take_cash_payment(10.00) == 1 ? 0 : 12;
    });
    const int rc = sale.wait();
    ASSERT_EQ(open_numbered_files(), 0) << ERROR();
    const Books b = read_books();
    const bool invoiced = !b.paid.empty(), received = !b.receipts.empty();
    EXPECT_EQ(b.invoice_counter, invoiced ? 1 : 0) << "after point " << kill_at;
    EXPECT_EQ(b.receipt_counter, received ? 1 : 0) << "after point " << kill_at;
    if (received) {
      EXPECT_DOUBLE_EQ(b.paid.at(1), 10.00);
    }
    expect_balanced(b);
    close_numbered_files();
    if (rc == 0) break;
    ASSERT_EQ(rc, -SIGKILL) << "after point " << kill_at;
  }
}

// The storm: stations selling with cash payments as fast as they can. A run of three minutes
// was done by hand with the same checks; the test keeps to a shorter one.
constexpr int kStormStations = 6;
constexpr int kStormSeconds = 20;

// Tells "sold INVOICE RECEIPT" per sale, "lost INVOICE why" per payment not taken, and at the
// end "renumbered N" (how often a proposed invoice number was found taken).
int selling_station(int out, int id) {
  files::testing::close_unit_connection();
  if (open_numbered_files() != 0) return 10;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kStormSeconds);
  const std::string customer = "C" + std::to_string(id);
  int renumbered = 0;
  while (std::chrono::steady_clock::now() < end) {
    const int32_t invoice = save_invoice_header(customer, renumbered);
    if (invoice == 0) {
      Station::tell(out, "failed " + ERROR());
      return 11;
    }
    const int32_t receipt = take_cash_payment(10.00);
    if (receipt == 0)
      Station::tell(out, "lost " + std::to_string(invoice) + " " + ERROR());
    else
      Station::tell(out, "sold " + std::to_string(invoice) + " " + std::to_string(receipt));
  }
  Station::tell(out, "renumbered " + std::to_string(renumbered));
  return 0;
}

TEST_F(NumbersBetweenStations, SixStationsSellingWithCashPaymentsUseEachNumberOnceAndLoseNoPayment) {
  std::vector<std::unique_ptr<Station>> stations;
  for (int id = 1; id <= kStormStations; ++id)
    stations.push_back(std::make_unique<Station>([id](int out) { return selling_station(out, id); }));
  std::map<int32_t, int32_t> sold;  // invoice -> receipt, as the stations reported them
  std::set<int32_t> receipts_reported;
  std::vector<std::string> failures;
  int renumbered = 0;
  auto take = [&](const std::string& line) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    if (what == "sold") {
      int32_t invoice = 0, receipt = 0;
      in >> invoice >> receipt;
      EXPECT_TRUE(sold.emplace(invoice, receipt).second) << "invoice " << invoice << " reported twice";
      EXPECT_TRUE(receipts_reported.insert(receipt).second) << "receipt " << receipt << " reported twice";
    } else if (what == "renumbered") {
      int n = 0;
      in >> n;
      renumbered += n;
    } else {
      failures.push_back(line);
    }
  };
  std::vector<bool> ended(stations.size(), false);
  while (std::count(ended.begin(), ended.end(), true) < static_cast<long>(stations.size())) {
    for (std::size_t i = 0; i < stations.size(); ++i) {
      if (ended[i]) continue;
      if (std::string line = stations[i]->read_line(20); !line.empty()) {
        take(line);
      } else if (!stations[i]->running()) {
        for (std::string rest; !(rest = stations[i]->read_line(1000)).empty();) take(rest);
        ended[i] = true;
        EXPECT_EQ(stations[i]->code(), 0) << "station " << i + 1;
      }
    }
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
  ASSERT_EQ(open_numbered_files(), 0);
  const Books b = read_books();
  expect_balanced(b);
  for (const auto& [invoice, receipt] : sold) {
    ASSERT_TRUE(b.paid.count(invoice)) << "invoice " << invoice << " reported written is missing";
    EXPECT_EQ(b.receipts_of.at(invoice), std::vector<int32_t>{receipt}) << "invoice " << invoice;
  }
  EXPECT_EQ(b.paid.size(), sold.size());  // no invoice the stations did not report
  EXPECT_EQ(b.receipts.size(), sold.size());
  std::cout << kStormStations << " stations, " << kStormSeconds << " s: " << sold.size() << " invoices with "
            << b.receipts.size() << " receipts, " << failures.size() << " payments lost, " << renumbered
            << " proposed numbers found taken; counters " << b.invoice_counter << " and " << b.receipt_counter
            << "\n";
}

}  // namespace
