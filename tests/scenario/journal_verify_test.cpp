// A run of documents, then the journal or the books changed with the SQL tools (the sqlite3
// program on the data files, psql on the server's shop): `tillmora-journal verify` names the
// entry where the chain breaks, and the records that no longer agree with the journal; the books
// check says the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "journal_fixture.h"
#include "maintenance/books_check.h"
#include "sales/invoices.h"
#include "sales/receipts.h"
#include "screen/keys.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// The invoices' journal as the run of documents left it.
std::vector<files::JournalEntry> invoice_entries() {
  std::vector<files::JournalEntry> out;
  files::INVOICE.journal(0, 0, [&](const files::JournalEntry& e) {
    out.push_back(e);
    return true;
  });
  return out;
}

struct Meddling {
  const char* name;
  const char* file;  // the data file the sqlite3 program opens
  // The SQL on the data file and on the server (its journal rows are those of file 'invoice').
  std::function<std::string(bool on_server, const std::vector<files::JournalEntry>&)> sql;
  // What verify says.
  std::function<std::string(const std::vector<files::JournalEntry>&)> told;
};
void PrintTo(const Meddling& m, std::ostream* os) { *os << m.name; }

std::string at_of(const std::vector<files::JournalEntry>& j, int64_t seq) { return j[seq - 1].at; }

const Meddling kMeddlings[] = {
    {"AnEntryChanged", "INVOICE.DAT",
     [](bool server, const auto&) {
       return server ? std::string("UPDATE tillmora_journal SET operation = 'RECTBL' WHERE file = 'invoice' AND seq = 3")
                     : std::string("UPDATE TILLMORA_JOURNAL SET OPERATION = 'RECTBL' WHERE SEQ = 3");
     },
     [](const auto& j) { return "INVOICE.DAT: journal entry 3 (" + at_of(j, 3) + ") was altered or put in afterwards\n"; }},
    {"AnEntryRemoved", "INVOICE.DAT",
     [](bool server, const auto&) {
       return server ? std::string("DELETE FROM tillmora_journal WHERE file = 'invoice' AND seq = 3")
                     : std::string("DELETE FROM TILLMORA_JOURNAL WHERE SEQ = 3");
     },
     [](const auto&) { return std::string("INVOICE.DAT: journal entry 3 is missing\n"); }},
    // The last change made once more, as though it had been.
    {"AnEntryPutIn", "INVOICE.DAT",
     [](bool server, const auto& j) {
       const std::string last = std::to_string(j.size()), next = std::to_string(j.size() + 1);
       return server ? "INSERT INTO tillmora_journal SELECT file, " + next +
                           ", unit, at, station, operation, files, recno, kind, data, hash FROM tillmora_journal "
                           "WHERE file = 'invoice' AND seq = " + last
                     : "INSERT INTO TILLMORA_JOURNAL SELECT " + next +
                           ", UNIT, AT, STATION, OPERATION, FILES, RECNO, KIND, DATA, HASH FROM TILLMORA_JOURNAL "
                           "WHERE SEQ = " + last;
     },
     [](const auto& j) {
       return "INVOICE.DAT: journal entry " + std::to_string(j.size() + 1) + " (" + j.back().at +
              ") was altered or put in afterwards\n";
     }},
    // The last invoice line's entry: its record is there without it, and the other files its unit
    // wrote have theirs.
    {"AUnitsEntryRemovedFromOneOfItsFiles", "INVITM.DAT",
     [](bool server, const auto&) {
       return server ? std::string("DELETE FROM tillmora_journal WHERE file = 'invitm' AND seq = "
                                   "(SELECT max(seq) FROM tillmora_journal WHERE file = 'invitm')")
                     : std::string("DELETE FROM TILLMORA_JOURNAL WHERE SEQ = (SELECT max(SEQ) FROM TILLMORA_JOURNAL)");
     },
     [](const auto& j) {
       // The unit: the last invoice entry that names the lines' file; its entry in the items'
       // file, which comes first among the files.
       std::string unit;
       for (const files::JournalEntry& e : j)
         if (e.files.find("INVITM") != std::string::npos) unit = e.unit;
       files::JournalEntry item;
       files::ITMMST.journal(0, 0, [&](const files::JournalEntry& e) {
         if (e.unit == unit) item = e;
         return item.seq == 0;
       });
       return "INVITM.DAT record 3 is not in the journal (added behind the program's back)\n"
              "ITMMST.DAT: journal entry " + std::to_string(item.seq) + " (" + item.at +
              ") belongs to a unit of work that also wrote INVITM.DAT, whose journal does not have it\n";
     }},
    // The record itself, behind the program's back: the same SQL on both.
    {"ARecordChanged", "INVOICE.DAT",
     [](bool, const auto&) { return std::string("UPDATE INVOICE SET REMARKS = 'paid in cash', SHPVIA = 'UPS' WHERE INVNO = 2"); },
     [](const auto&) {
       return std::string("INVOICE.DAT record 2: SHPVIA, REMARKS differ from the journal (changed behind the program's back)\n");
     }},
    {"ARecordAdded", "CSTMST.DAT",
     [](bool, const auto&) { return std::string("INSERT INTO CSTMST(RECNO, CD, TYPE, NAME) VALUES(40, 'C9', 'T', 'Walk In')"); },
     [](const auto&) { return std::string("CSTMST.DAT record 40 is not in the journal (added behind the program's back)\n"); }},
    {"ARecordDeleted", "RECD.DAT", [](bool, const auto&) { return std::string("DELETE FROM RECD WHERE RECDNO = 1"); },
     [](const auto&) {
       return std::string("RECD.DAT record 1 is in the journal but gone from the file (deleted behind the program's back)\n");
     }},
};

class Meddled : public JournalShop, public ::testing::WithParamInterface<std::tuple<Backend, Meddling>> {
 protected:
  Backend backend() const override { return std::get<0>(GetParam()); }
  const Meddling& meddling() const { return std::get<1>(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Backends, Meddled,
                         ::testing::Combine(::testing::Values(Backend::SQLITE, Backend::POSTGRESQL),
                                            ::testing::ValuesIn(kMeddlings)),
                         [](const auto& info) {
                           return std::string(std::get<1>(info.param).name) + "_" +
                                  backend_name(std::get<0>(info.param));
                         });

TEST_P(Meddled, IsNamedByVerifyAndByTheBooksCheck) {
  // Three invoices; a cheque against the second.
  sell("2", true);
  sell("1", false);
  sell("3", false);
  from_menu("RECTBL", RECTBL,
            {ENTER, "10", ENTER, ENTER, "K", ENTER, "77", ENTER, "C1", ENTER, "2", ENTER, ENTER, ESC});
  INV.INVNO = 3;
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0) << "the run of documents";
  int status = -1;
  EXPECT_EQ(journal_tool({"verify"}, status), "JOURNAL AGREES\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(joined(books::check()), "");

  const std::vector<files::JournalEntry> journal = invoice_entries();
  ASSERT_GE(journal.size(), 4u);
  ASSERT_NO_FATAL_FAILURE(intruder_sql(meddling().file, meddling().sql(on_server(), journal)));
  const std::string told = meddling().told(journal);
  const auto problems = std::count(told.begin(), told.end(), '\n');
  EXPECT_EQ(journal_tool({"verify"}, status), told + std::to_string(problems) + " PROBLEMS\n");
  EXPECT_EQ(status, 1);
  const std::string found = joined(books::check());
  EXPECT_NE(found.find(told), std::string::npos) << found;
}

}  // namespace
