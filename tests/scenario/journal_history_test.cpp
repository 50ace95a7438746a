// An invoice's life in the journal, on both places the records may live: added at the counter,
// a line changed, a receipt against it, a return, and finally deleted, each through its
// procedure driven by keys as the menu runs it. `tillmora-journal history` then tells every
// change of the invoice with the operation that made it; the invoice form's history key shows
// the same on the screen and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/dates.h"
#include "journal_fixture.h"
#include "maintenance/books_check.h"
#include "sales/invoices.h"
#include "sales/receipts.h"
#include "sales/returns.h"
#include "screen/keys.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// Today as the journal's times begin: "YYYY-MM-DD " (the test does not run over midnight).
std::string today_iso() {
  Civil c{};
  civil_date(today(), c);
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d ", c.year, c.month, c.day);
  return b;
}

// The lines of `text` that start with `prefix`, after it.
std::vector<std::string> lines_after(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

class AnInvoicesLife : public JournalShop, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Backends, AnInvoicesLife, ::testing::Values(Backend::SQLITE, Backend::POSTGRESQL),
                         backend_param_name<::testing::TestParamInfo<Backend>>);

TEST_P(AnInvoicesLife, IsToldChangeByChangeByTheJournalAndInItsForm) {
  const std::string today_shown = format_mmddyy(today());
  // The sale: one line of 3 IT1 at 10.00.
  sell("3", true);
  INV.INVNO = 1;
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
  const int32_t recno = files::INVOICE.pointer();
  ASSERT_DOUBLE_EQ(INV.INVAMT, 32.48);  // 30.00 + 8.25 %

  // Its line changed to 5: the invoice's amount follows.
  INI.INVNO = 1;
  ASSERT_EQ(files::INVITM.get(INI_INVNOKEY), 0);
  files::set_operation("INVTBL");
  REQUEST = REQ_CHANGE;
  run(INVITMFRM, {"5", CTRL_ENTER});
  ASSERT_EQ(files::INVOICE.get(recno), 0);
  ASSERT_DOUBLE_EQ(INV.INVAMT, 54.13);

  // A cheque of 20.00 against it.
  from_menu("RECTBL", RECTBL,
            {ENTER, "20", ENTER, ENTER, "K", ENTER, "1234", ENTER, "C1", ENTER, "1", ENTER, ENTER, ESC});
  // The history key in the invoice's form: the window with the changes, which Esc closes; the
  // form is left without a change.
  ASSERT_EQ(files::INVOICE.get(recno), 0);
  const INVRecord before_window = INV;
  int64_t entries = 0;
  files::INVOICE.journal(0, 0, [&](const files::JournalEntry&) { return ++entries > 0; });
  from_menu("INVTBL", INVTBL,
            {ENTER,  // the table in invoice-number order
             ENTER, ALT_H,
             [&] {
               EXPECT_TRUE(on_screen(" History ")) << screen_now();
               EXPECT_TRUE(on_screen("INVOICE.DAT record " + std::to_string(recno))) << screen_now();
               EXPECT_TRUE(on_screen("ADDED  INVTBL")) << screen_now();
               EXPECT_TRUE(on_screen("AMTPAID: 0.00 -> 20.00")) << screen_now();
               EXPECT_TRUE(on_screen("Esc, Enter - Close")) << screen_now();
             },
             ESC,
             [] { EXPECT_FALSE(on_screen(" History ")) << screen_now(); },
             CTRL_ESC, ESC});
  ASSERT_EQ(files::INVOICE.get(recno), 0);
  EXPECT_TRUE(INV == before_window);
  int64_t entries_after = 0;
  files::INVOICE.journal(0, 0, [&](const files::JournalEntry&) { return ++entries_after > 0; });
  EXPECT_EQ(entries_after, entries);

  // Its goods returned: the return takes the invoice's lines over and credits its amount.
  from_menu("SLSRTNTBL", SLSRTNTBL, {ENTER, ENTER, "1", ENTER, ENTER, ENTER, ENTER, ENTER, ESC, ESC});
  ASSERT_EQ(files::INVOICE.get(recno), 0);
  ASSERT_GT(INV.AMTRET, 0);
  char returned[32];
  std::snprintf(returned, sizeof returned, "%.2f", static_cast<double>(INV.AMTRET));

  // Deleted from the table; the table of an empty file opens the form to add, which is left.
  from_menu("INVTBL", INVTBL, {ENTER, DEL, ENTER, CTRL_ESC, ENTER});  // in number order
  ASSERT_NE(files::INVOICE.get(recno), 0);
  EXPECT_EQ(joined(books::check()), "");

  int status = -1;
  const std::string told = journal_tool({"history", "INVOICE.DAT", std::to_string(recno)}, status);
  EXPECT_EQ(status, 0) << told;
  // Each change with its operation and station, in order.
  std::vector<std::string> heads;
  for (const std::string& h : lines_after(told, today_iso())) heads.push_back(h.substr(8));  // after HH:MM:SS
  const std::string station = files::journal::station();
  EXPECT_EQ(joined(heads), "  ADDED  INVTBL  " + station + "\n" +     // at the counter,
                               "  CHANGED  INVTBL  " + station + "\n" +  // with its line's amount
                               "  CHANGED  INVTBL  " + station + "\n" +  // the line's new amount
                               "  CHANGED  RECTBL  " + station + "\n" +  // paid
                               "  CHANGED  SLSRTNTBL  " + station + "\n" +  // returned
                               "  DELETED  INVTBL  " + station + "\n")
      << told;
  // What each changed, as the program shows it.
  const std::vector<std::string> fields = lines_after(told, "    ");
  auto has = [&](const std::string& line) {
    return std::find(fields.begin(), fields.end(), line) != fields.end();
  };
  EXPECT_TRUE(has("INVNO: 1")) << told;
  EXPECT_TRUE(has("DATE: " + std::string(rtrim(today_shown)))) << told;
  EXPECT_TRUE(has("CSTCD: C1")) << told;
  EXPECT_TRUE(has("INVAMT: 0.00 -> 32.48")) << told;
  EXPECT_TRUE(has("CHQNO: (blank) -> 1234")) << told;
  EXPECT_TRUE(has("AMTRET: 0.00 -> 54.13")) << told;  // returned whole
  EXPECT_TRUE(has("INVAMT: 32.48 -> 54.13")) << told;
  EXPECT_TRUE(has("AMTPAID: 0.00 -> 20.00")) << told;
  EXPECT_TRUE(has(std::string("AMTRET: 0.00 -> ") + returned)) << told;
  EXPECT_FALSE(has("REMARKS: (blank)")) << "blank fields are left out of an added record\n" << told;

}

}  // namespace
