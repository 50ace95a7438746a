// The report layer: sections laid out like the layouts, and the paging rules with the line and
// page counters the report procedures read.
#include <gtest/gtest.h>

#include <stdexcept>

#include "files/fields.h"
#include "reports/report_layer.h"
#include "reports_test_support.h"

using namespace tillmora;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

namespace {

TEST(reports_section, PlacesTextsAndFieldsAtTheirColumns) {
  Text<6> code;
  code = "C001";
  Long invno;
  invno = 4711;
  Decimal<7, 2> amount;
  amount = -1234.5;
  Real rate;
  rate = 8.25;
  std::string name = "SMITH";
  int16_t page = 3;
  Section s{3,
            {{0, 1, "Invoice#"},
             {0, 10, "N7", invno},
             {0, 20, "S", code},
             {1, 5, "N-10.2g", amount},
             {1, 16, "N7.4", rate},
             {1, 24, "S8", name},
             {2, 3, "N3", page},
             {2, 8, "S4", [] { return "LAMBDA"; }},
             {2, 13, "N5", [&] { return page * 10; }}}};
  EXPECT_EQ(s.lines(), 3);
  EXPECT_EQ(s.render(),
            "Invoice#    4711   C001  \r\n"
            "     -1,234.50  8.2500 SMITH   \r\n"
            "    3  LAMB    30\r\n");
  // Values are read when the section prints, not when it was declared.
  code = "C002";
  page = 4;
  EXPECT_EQ(s.render().substr(19, 4), "C002");
  EXPECT_NE(s.render().find("   40\r\n"), std::string::npos);
}

TEST(reports_section, EmptyRowsFormFeedsAndHiddenRows) {
  Section footer{.rows = 2, .items = {{1, 3, "Page"}}, .form_feed = true};
  EXPECT_EQ(footer.render(), "\r\n  Page\r\n\f");
  EXPECT_EQ(footer.lines(), 2);

  Section feed_only{.rows = 0, .form_feed = true};
  EXPECT_EQ(feed_only.render(), "\f");
  EXPECT_EQ(feed_only.lines(), 0);

  std::string foot2;
  Section company{3, {{0, 1, "HEAD"}, {1, 1, "S", foot2}, {2, 1, "TAIL"}}};
  company.row_shown = [&](int row) { return row != 1 || !rtrim(foot2).empty(); };
  EXPECT_EQ(company.render(), "HEAD\r\nTAIL\r\n");
  EXPECT_EQ(company.lines(), 2);
  foot2 = "MIDDLE";
  EXPECT_EQ(company.render(), "HEAD\r\nMIDDLE\r\nTAIL\r\n");
  EXPECT_EQ(company.lines(), 3);
}

TEST(reports_section, FieldsCarryAnyBytesIncludingControlCodes) {
  std::string boxed = std::string("\xC9\xCD\xBB", 3);
  Section s{1, {{0, 1, control_code(15) + "BOLD" + control_code(16)}, {0, 12, "S3", boxed}}};
  EXPECT_EQ(s.render(), std::string("\x07\x0F"
                                    "BOLD\x07\x10   \xC9\xCD\xBB\r\n",
                                    16));
}

TEST(reports_section, LayoutMistakesAreCaught) {
  EXPECT_THROW((SectionItem{0, 5, "N9.9", [] { return 1; }}), std::invalid_argument);
  EXPECT_THROW((SectionItem{0, 0, "TEXT"}), std::invalid_argument);
  Section s{1, {{1, 1, "beyond the rows"}}};
  EXPECT_THROW(s.render(), std::logic_error);
}

// The report owns (and drops at close) its destination: this one writes into the test's memory.
class Into final : public Destination {
 public:
  explicit Into(MemoryDestination& m) : m_(m) {}
  bool write(std::string_view b) override { return m_.write(b); }
  bool close() override { return true; }
  std::string where() const override { return "test memory"; }

 private:
  MemoryDestination& m_;
};

// A report whose sections say where they are: the header shows the page, each detail its own
// number and size. The transcript reads like "H1 D1 D2 F1 H2 D3 F2".
class PagingReport {
 public:
  PagingReport(int body, int header_rows, bool with_footer)
      : header_{header_rows, {{0, 1, "H"}, {0, 2, "N-1", rptpage}}},
        footer_{1, {{0, 1, "F"}, {0, 2, "N-1", rptpage}}},
        report_({&header_, with_footer ? &footer_ : nullptr, body}, rptline, rptpage) {
    report_.open(std::make_unique<Into>(out_));
  }
  void detail(int rows) {
    ++count_;
    Section d{rows, {{0, 1, "D"}, {0, 2, "N-1", count_}}};
    report_.print(d);
  }
  std::string transcript() const {
    std::string t;
    for (std::size_t i = 0; i < out_.bytes.size();) {
      auto nl = out_.bytes.find("\r\n", i);
      std::string line = out_.bytes.substr(i, nl - i);
      i = nl + 2;
      if (line.empty()) continue;
      if (!t.empty()) t += ' ';
      t += line;
    }
    return t;
  }
  int16_t rptline = 99, rptpage = 99;
  Report& report() { return report_; }

 private:
  int count_ = 0;
  Section header_, footer_;
  MemoryDestination out_;
  Report report_;
};

struct PagingCase {
  const char* name;
  int body;
  std::vector<int> details;  // rows of each detail section
  const char* transcript;    // after close
  int pages;
};

class reports_paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(reports_paging, FollowsTheBodyLength) {
  const auto& c = GetParam();
  PagingReport r(c.body, 1, true);
  for (int rows : c.details) r.detail(rows);
  r.report().close();
  EXPECT_EQ(r.transcript(), c.transcript);
  EXPECT_EQ(r.rptpage, c.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, reports_paging,
    ::testing::Values(
        // The footer comes before the break, when the next detail would pass the body.
        PagingCase{"FooterBeforeBreak", 5, {2, 2, 2}, "H1 D1 D2 F1 H2 D3 F2", 2},
        // Exactly filling the body is no break; one more line is.
        PagingCase{"ExactFit", 4, {2, 2, 1}, "H1 D1 D2 F1 H2 D3 F2", 2},
        PagingCase{"ExactFitAtClose", 4, {2, 2}, "H1 D1 D2 F1", 1},
        // Body length 0: one page whatever is printed.
        PagingCase{"NoPaging", 0, {30, 30, 30}, "H1 D1 D2 D3 F1", 1},
        // A detail larger than the body: the page is closed with its footer first; once the
        // detail lines on a page exceed the body, the next break comes without a footer.
        PagingCase{"AlreadyExceeding", 3, {5, 1}, "H1 F1 H2 D1 H3 D2 F3", 3},
        PagingCase{"ExceedingThenNormal",
                   3,
                   {1, 5, 1, 1, 1, 1},
                   "H1 D1 F1 H2 D2 H3 D3 D4 D5 F3 H4 D6 F4",
                   4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(reports_paging_counters, LineAndPageCountersFollowTheRules) {
  PagingReport r(6, 3, true);
  EXPECT_EQ(r.rptpage, 1);
  EXPECT_EQ(r.rptline, 4);  // 1 + the header's 3 lines
  r.detail(2);
  EXPECT_EQ(r.rptline, 6);
  EXPECT_EQ(r.report().detail_lines(), 2);
  // The procedure may set RPTLINE itself; the layer goes on from there, and pages by its own
  // count of detail lines.
  r.rptline = 0;
  r.detail(4);
  EXPECT_EQ(r.rptline, 4);
  EXPECT_EQ(r.report().detail_lines(), 6);
  EXPECT_EQ(r.rptpage, 1);
  r.detail(1);
  EXPECT_EQ(r.rptpage, 2);
  EXPECT_EQ(r.rptline, 5);  // 1 + 3 header lines + the detail
  EXPECT_EQ(r.report().detail_lines(), 1);
}

TEST(reports_paging_counters, ForcedPageBreakAndRenumbering) {
  PagingReport r(0, 1, true);
  r.detail(1);
  r.report().new_page();
  r.detail(1);
  // A statement of the next customer starts again at page 1.
  r.report().end_page();
  r.rptpage = 0;
  r.report().start_page();
  r.detail(1);
  r.report().close();
  EXPECT_EQ(r.transcript(), "H1 D1 F1 H2 D2 F2 H1 D3 F1");
}

TEST(reports_paging_counters, PageHeadingRepeatsOnLaterPages) {
  int16_t line = 0, page = 0;
  Section header{1, {{0, 1, "HEADER"}}};
  Section heading{1, {{0, 1, "COLUMNS"}}};
  Section row{1, {{0, 1, "ROW"}}};
  Report report({&header, nullptr, 3}, line, page);
  MemoryDestination out;
  report.open(std::make_unique<Into>(out));
  report.print(heading);
  report.set_page_heading(&heading);
  for (int i = 0; i < 4; ++i) report.print(row);
  report.close();
  EXPECT_EQ(out.bytes,
            "HEADER\r\nCOLUMNS\r\nROW\r\nROW\r\n"
            "HEADER\r\nCOLUMNS\r\nROW\r\nROW\r\n");
  EXPECT_EQ(report.detail_lines(), 3);  // the heading counts as detail lines
}

TEST(reports_paging_counters, NoFooterNoHeaderNoFormFeedOfItsOwn) {
  int16_t line = 0, page = 0;
  Section label{7, {{2, 8, "LABEL"}}};
  Report report({nullptr, nullptr, 14}, line, page);
  MemoryDestination out;
  report.open(std::make_unique<Into>(out));
  for (int i = 0; i < 5; ++i) report.print(label);
  report.close();
  EXPECT_EQ(page, 3);
  EXPECT_EQ(out.bytes.find('\f'), std::string::npos);
  EXPECT_EQ(out.bytes.size(), 5 * label.render().size());
}

// Lines are handed to the destination a few KB at a time, not one write each; the bytes are the
// same, and a destination that fails on the way still fails the report.
TEST(reports_paging_counters, WritesGoOutInFewLargePieces) {
  int16_t line = 0, page = 0;
  int n = 0;
  Section row{1, {{0, 1, "ROW"}, {0, 5, "N6", n}}};
  Report report({nullptr, nullptr, 0}, line, page);
  MemoryDestination out;
  report.open(std::make_unique<Into>(out));
  std::string want;
  for (n = 0; n < 2000; ++n) {
    report.print(row);
    want += row.render();
  }
  EXPECT_TRUE(report.close());
  EXPECT_EQ(out.bytes, want);
  EXPECT_LT(out.writes, 2000u / 20) << "not a write per line";

  class FailsAfter final : public Destination {
   public:
    bool write(std::string_view) override {
      if (++writes_ > 1) error_ = "Cannot write to test device: No space left on device";
      return !failed();
    }
    bool close() override { return !failed(); }
    std::string where() const override { return "test device"; }

   private:
    int writes_ = 0;
  };
  Report failing({nullptr, nullptr, 0}, line, page);
  failing.open(std::make_unique<FailsAfter>());
  for (n = 0; n < 2000; ++n) failing.print(row);
  EXPECT_FALSE(failing.close());
  EXPECT_EQ(failing.error(), "Cannot write to test device: No space left on device");
}

class reports_devices : public ::testing::Test {
 protected:
  TempDir data;
  PrintEnvironment env{
      .data_dir = data.path, .lp = "/nonexistent/lp", .lpstat = "/nonexistent/lpstat"};
  StationDirectory station{data.path};
  Section row{1, {{0, 1, "S", text}}};
  std::string text;

  bool run(const std::string& device, const std::string& content,
           const ControlStrings& control = {}) {
    int16_t line = 0, page = 0;
    Report report({nullptr, nullptr, 0}, line, page);
    if (!report.open(device, report_devices(env, station, {}, control))) return false;
    text = content;
    report.print(row);
    return report.close();
  }
};

TEST_F(reports_devices, PlusAppendsWithoutItReplaces) {
  ASSERT_TRUE(run("+OUT.TXT", "ONE"));
  ASSERT_TRUE(run("+OUT.TXT", "TWO"));
  EXPECT_EQ(read_bytes(data / "OUT.TXT"), "ONE\r\nTWO\r\n");
  ASSERT_TRUE(run("OUT.TXT", "THREE"));
  EXPECT_EQ(read_bytes(data / "OUT.TXT"), "THREE\r\n");
}

TEST_F(reports_devices, DevicePrnLivesInTheStationDirectory) {
  ASSERT_TRUE(run("+DEVICE.PRN", "FIRST" + control_code(15)));
  ASSERT_TRUE(run("+device.prn", "SECOND"));
  EXPECT_FALSE(std::filesystem::exists(data / "DEVICE.PRN"));
  auto file = station.report_path("DEVICE.PRN");
  EXPECT_EQ(file.parent_path().parent_path(), data.path / ".stations");
  // The report file holds the escapes as they were written.
  EXPECT_EQ(read_bytes(file), "FIRST\x07\x0F\r\nSECOND\r\n");
}

TEST_F(reports_devices, StraightToAPortExpandsControlCodes) {
  write_bytes(data / "PORTS.CFG", "LPT1 = lpt1.out\n");
  auto control = [](int code) {
    return code == 15 ? std::string(
                            "\x1b"
                            "E  ")
                      : std::string();
  };
  ASSERT_TRUE(run("+LPT1", control_code(15) + "BOLD" + control_code(16), control));
  EXPECT_EQ(read_bytes(data / "lpt1.out"),
            "\x1b"
            "EBOLD\r\n");
}

TEST_F(reports_devices, FailuresAreReportedNeverSwallowed) {
  int16_t line = 0, page = 0;
  Report missing({nullptr, nullptr, 0}, line, page);
  EXPECT_FALSE(missing.open("NO/SUCH/DIR/X.TXT", report_devices(env, station)));
  EXPECT_NE(missing.error().find("X.TXT"), std::string::npos);

  Report full({nullptr, nullptr, 0}, line, page);
  ASSERT_TRUE(full.open("/dev/full", report_devices(env, station)));
  text = "X";
  full.print(row);
  EXPECT_FALSE(full.close());
  EXPECT_NE(full.error().find("/dev/full"), std::string::npos);
}

}  // namespace
