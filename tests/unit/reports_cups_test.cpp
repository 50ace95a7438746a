// Printing through a real spooler: a private CUPS scheduler with a cups-pdf queue behind a port;
// the report goes through the routing menu and the PDF that arrives is read back with pdftotext.
#include "scenario/printing_cups_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

class reportsCups : public CupsTest {
 protected:
  void SetUp() override {
    CupsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    CLEAR(PRN);
    PRN.ID = "PLAIN TEXT";  // no control strings: jobs go through the spooler's text filter
    ASSERT_EQ(files::RP3PNTR.add(), 0) << ERROR();
    CURPRINTER = "PLAIN TEXT";
    CURPORT = "LPT2";
    write_file("PORTS.CFG", std::string("LPT2 = queue:") + kQueue + "\n");
  }
};

TEST_F(reportsCups, TwoCopiesThroughTheRoutingMenuArriveAsAPdf) {
  // The escapes stand for control strings the plain-text printer does not have: nothing of
  // them may reach the paper. "Café" is written in code page 437 (0x82).
  write_report("Tillmora spooler test" + control_code(1) + "\r\n" + control_code(3) +
               "Caf\x82 au lait      12.50\r\n" + control_code(36) + "End of page\r\n\f");
  run([] { ROUTE_FILE("DEVICE.PRN"); }, {'P', ENTER, "2", ENTER, ENTER, ESC});
  const std::vector<std::string> pdfs = arrived_pdfs();
  ASSERT_EQ(pdfs.size(), 1u) << "one job with both copies";
  const std::string& text = pdfs[0];
  EXPECT_EQ(count(text, "Tillmora spooler test"), 2u) << text;
  EXPECT_EQ(count(text, "Caf\xC3\xA9 au lait      12.50"), 2u) << text;
  EXPECT_EQ(count(text, "End of page"), 2u) << text;
  EXPECT_EQ(count(text, "\f"), 2u) << "one page per copy:\n" << text;
  for (unsigned char c : text)
    EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\f') << "control byte " << int(c) << " in\n" << text;
  for (const char* garbage : {"\xE2\x80\xA2", "\xE2\x98\xBA", "\xE2\x99\xA5", "[SET]"})
    EXPECT_EQ(count(text, garbage), 0u) << "garbage '" << garbage << "' in\n" << text;
  EXPECT_FALSE(fs::exists(report()));
  EXPECT_FALSE(fs::exists(kSpoolDirectory)) << "the spooler took the job: no spool file kept";
}

TEST_F(reportsCups, AStoppedQueueIsNotReadyUntilItIsStartedAgain) {
  ASSERT_EQ(client({"cupsdisable", kQueue}).code, 0);
  write_report("After the retry\r\n\f");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, ENTER, ENTER,
       [&] {
         EXPECT_TRUE(on_screen("READY"));
         EXPECT_TRUE(on_screen("is stopped")) << "the window says why";
         EXPECT_EQ(client({"cupsenable", kQueue}).code, 0);
       },
       ENTER,  // Retry
       ESC});
  const std::vector<std::string> pdfs = arrived_pdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(count(pdfs[0], "After the retry"), 1u) << pdfs[0];
}
