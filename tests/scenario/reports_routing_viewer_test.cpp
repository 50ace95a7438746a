// The text viewer: how a report file's bytes become lines, the scrolling keys, the end texts,
// the limit of lines it holds, the two window modes and the error window.
#include <gtest/gtest.h>

#include "reports/viewer.h"
#include "scenario/reports_routing_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// Pads the number to five digits, so up to 99999 each line is exactly 10 characters before its CR
// LF, and a check can read a whole line as 10 columns.
std::string numbered_lines(int n) {
  std::string s;
  char buf[32];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, "line %05d\r\n", i);
    s += buf;
  }
  return s;
}

// Must keep the same format as numbered_lines, without the line end, since the checks compare the
// two through the screen.
std::string line_text(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "line %05d", i);
  return buf;
}

// The name becomes the test's suffix, so it must be unique and made of letters and digits.
struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

}  // namespace

class reportsViewerLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(reportsViewerLines, ShowTheBytesSensibly) {
  ViewerText t = viewer_lines(GetParam().bytes);
  EXPECT_TRUE(t.complete);
  EXPECT_EQ(t.lines, GetParam().lines);
}

// A line end closes a line and opens none: "a\r\nb\r\n" gives two lines, while the doubled CR LF
// in EmptyLine gives an empty one between. A tab fills up to the next multiple of eight, so after
// "a" it becomes seven spaces. The literal is split before "c" because C++ would otherwise read c
// as another hex digit of \x0A.
INSTANTIATE_TEST_SUITE_P(
    Bytes, reportsViewerLines,
    ::testing::Values(
        LinesCase{"CrLf", "a\r\nb\r\n", {"a", "b"}}, LinesCase{"Lf", "a\nb", {"a", "b"}},
        LinesCase{"CrAlone", "a\rb\r", {"a", "b"}}, LinesCase{"EmptyLine", "a\r\n\r\nb", {"a", "", "b"}},
        LinesCase{"FormFeedAfterLine", "end\r\n\fHEAD\r\n", {"end", page_break_line(), "HEAD"}},
        LinesCase{"FormFeedInsideLine", "x\fy", {"x", page_break_line(), "y"}},
        LinesCase{"Tab", "a\tb", {"a       b"}},
        // The escape pair shows as it stands, its code byte too (10 is no line end here).
        LinesCase{"EscapePair", "ab\x07\x0A" "c\r\n", {"ab\x07\x0A" "c"}},
        LinesCase{"LongLine", std::string(kViewerLineWidth + 6, 'w'),
                  {std::string(kViewerLineWidth, 'w'), std::string(6, 'w')}},
        LinesCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reaching the limit is not enough to be incomplete; text must remain after it. With a limit of 3,
// the fourth line "4" is dropped and clears the flag, whereas three lines that end in CR LF fit
// exactly.
TEST(reportsViewerLimit, StopsAtTheLinesItHolds) {
  ViewerText over = viewer_lines("1\r\n2\r\n3\r\n4", 3);
  EXPECT_FALSE(over.complete);
  EXPECT_EQ(over.lines, (std::vector<std::string>{"1", "2", "3"}));
  ViewerText exact = viewer_lines("1\r\n2\r\n3\r\n", 3);
  EXPECT_TRUE(exact.complete);
  EXPECT_EQ(exact.lines.size(), 3u);
}

class reportsViewer : public RoutingTest {};

TEST_F(reportsViewer, ScrollsWithTheKeysAndEndsWithEndOfFile) {
  write_report(numbered_lines(30));
  // Copies the cells rather than keeping the pointer, because the viewer draws over the same
  // screen.
  const auto before = std::vector<screen::Cell>(screen::cells(), screen::cells() + 25 * 80);
  // Keys and checks are played in the order listed, so each check sees the screen left by the keys
  // before it.
  run([] { SHOW_FILE(1, "DEVICE.PRN"); },
      {[&] {
         EXPECT_EQ(at(1, 1, 10), line_text(1));
         EXPECT_EQ(at(24, 1, 10), line_text(24));
         EXPECT_EQ(screen::attr_at(1, 1), 0x1B);
         EXPECT_NE(screen::row_text(25).find("Scroll"), std::string::npos);
         EXPECT_NE(screen::row_text(25).find("Page down"), std::string::npos);
         EXPECT_EQ(screen::char_at(25, 2), 0x18);  // the arrows
         EXPECT_EQ(screen::attr_at(25, 15), 0x1E);  // PGUP in yellow
       },
       DOWN, [&] { EXPECT_EQ(at(1, 1, 10), line_text(2)); },
       UP, UP, [&] { EXPECT_EQ(at(1, 1, 10), line_text(1)); },
       PGDN,  // 30 lines and the end text: the last page starts at line 8
       [&] {
         EXPECT_EQ(at(1, 1, 10), line_text(8));
         EXPECT_EQ(at(23, 1, 10), line_text(30));
         EXPECT_EQ(at(24, 1, 13), " End of File ");
       },
       DOWN, [&] { EXPECT_EQ(at(1, 1, 10), line_text(8)); },
       HOME, [&] { EXPECT_EQ(at(1, 1, 10), line_text(1)); },
       END, [&] { EXPECT_EQ(at(24, 1, 13), " End of File "); },
       PGUP, [&] { EXPECT_EQ(at(1, 1, 10), line_text(1)); },
       ESC});
  // Leaving with ESC must put back all 25 rows of 80 cells, colours included.
  EXPECT_EQ(std::vector<screen::Cell>(screen::cells(), screen::cells() + 25 * 80), before);
}

// The form feed comes right after a line end, so it adds only the page break line, with no blank
// line before it or after it.
TEST_F(reportsViewer, AShortFileShowsEndOfFileRightAfterItsLastLine) {
  write_report("only\r\n\f");
  run([] { SHOW_FILE(1, "DEVICE.PRN"); },
      {[&] {
         EXPECT_EQ(at(1, 1, 4), "only");
         EXPECT_NE(screen::row_text(2).find("page break"), std::string::npos);
         EXPECT_EQ(at(3, 1, 13), " End of File ");
         EXPECT_EQ(at(4, 1, 20), std::string(20, ' '));
       },
       ESC});
}

TEST_F(reportsViewer, AFileLongerThanTheViewerHoldsEndsWithThePrematureEndText) {
  // Five lines more than the viewer holds, so the last held line is followed by the premature end
  // text instead of the usual one.
  write_report(numbered_lines(static_cast<int>(kViewerMaxLines) + 5));
  run([] { SHOW_FILE(1, "DEVICE.PRN"); },
      {END,
       [&] {
         EXPECT_EQ(at(23, 1, 10), line_text(static_cast<int>(kViewerMaxLines)));
         EXPECT_EQ(at(24, 1, 53), " PREMATURE END -- File is to large to show on screen ");
       },
       ESC});
}

TEST_F(reportsViewer, RoutedToTheScreenTheEscapesShowUnchanged) {
  write_report("ab" + control_code(1) + "c\r\n");
  // The first ESC closes the viewer and returns to the routing menu; the second leaves the menu,
  // after which the report file must be gone.
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {ENTER, [&] { EXPECT_EQ(at(1, 1, 5), "ab\x07\x01" "c"); }, ESC,
       [&] { EXPECT_TRUE(on_screen("Send report to:")); }, ESC});
  EXPECT_FALSE(fs::exists(report()));
}

TEST_F(reportsViewer, FramedModeShowsInsideTheFrameInTheWindowsColours) {
  write_report(numbered_lines(30));
  run([] { SHOW_FILE(2, "DEVICE.PRN"); },
      {[&] {
         EXPECT_EQ(at(6, 6, 1), "\xDA");
         EXPECT_EQ(at(7, 8, 10), line_text(1));
         EXPECT_EQ(screen::attr_at(7, 8), 0x30);
         EXPECT_EQ(at(19, 8, 10), line_text(13));  // 13 rows
         EXPECT_EQ(at(20, 8, 14), "Movement Keys:");
         EXPECT_EQ(at(7, 7, 1), " ");  // two columns in from the frame
       },
       PGDN, [&] { EXPECT_EQ(at(7, 8, 10), line_text(14)); }, ESC});
}

TEST_F(reportsViewer, AFileThatCannotBeShownGetsTheErrorWindow) {
  // No report is written first. The error window appears while the waiting message is still on
  // screen, and an ordinary key such as q closes it.
  run([] { SHOW_FILE(1, "NOSUCH.PRN"); },
      {[&] {
         EXPECT_EQ(at(14, 35, 11), "** Error **");
         EXPECT_EQ(screen::attr_at(14, 35), 0x4E);
         EXPECT_EQ(at(15, 20, 40), centre("FILE NOT FOUND", 40));
         EXPECT_EQ(at(16, 26, 28), "Press any key to continue...");
         EXPECT_EQ(screen::attr_at(16, 26), 0x4F);
         EXPECT_TRUE(on_screen("Please Wait"));
         EXPECT_TRUE(on_screen("Reading File..."));
       },
       'q'});
  EXPECT_FALSE(on_screen("Error"));
  // The message outlasts the window, so a caller can still read why nothing was shown.
  EXPECT_EQ(SHOWTEXT_ERROR(), "FILE NOT FOUND");
}
