// An invoice's mailing label from the invoice table of the real program in tmux: routed to the
// screen viewer and scrolled, then copied to a disk file whose bytes are checked; the station's
// report file is gone once the routing menu is left.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "files/dates.h"
#include "terminal_driver.h"

namespace {

using namespace tillmora::testing;

std::string padded(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class terminalReports : public ShopTerminalTest {
 protected:
  const int32_t day = tillmora::day_number(2025, 3, 14);

  // Invoice 7 of customer ANN1, written into the files that the program's first run has made.
  void an_invoice() {
    ASSERT_TRUE(first_run());
    ASSERT_TRUE(insert("PRMMST.DAT", "INSERT INTO PRMMST(RECNO, NAME, INVNO) VALUES(1, 'Corner Hardware', 7)"));
    ASSERT_TRUE(insert("CSTMST.DAT",
                       "INSERT INTO CSTMST(CD, NAME, CONM, ADD1, ADD2, CITY, STATE, ZIP) VALUES('ANN1', 'Ann Buyer', "
                       "'Buyer Supplies', '1 Elm Road', 'Flat 2', 'Springfield', 'IL', '62701')"));
    ASSERT_TRUE(insert("INVOICE.DAT", "INSERT INTO INVOICE(INVNO, DATE, CSTCD, TERMS, INVAMT) VALUES(7, " +
                                          std::to_string(day) + ", 'ANN1', 'NET 30', 40.59)"));
  }
};

TEST_F(terminalReports, TheMailingLabelIsViewedCopiedToDiskAndItsReportFileRemoved) {
  ASSERT_NO_FATAL_FAILURE(an_invoice());
  ASSERT_TRUE(start());
  ASSERT_TRUE(invoices_by_number());
  ASSERT_TRUE(see_at(2, 13, "I N V O I C E S    B Y     I N V O I C E  N U M B E R"));
  ASSERT_TRUE(see_at(9, 3, "     7 03/14/25 Ann Buyer"));

  // F4: the label is built into the station's report file and the routing menu opens, since the
  // main menu turned print to screen on.
  keys({"F4"});
  ASSERT_TRUE(see_at(12, 23, "Send report to:  Screen, Printer, Disk"));
  ASSERT_TRUE(see_text("Send Report to Screen for Viewing"));
  ASSERT_EQ(report_files().size(), 1u) << "the report file while the routing menu is open";
  keys({"Enter"});
  const std::string slip = "Packing Slip # :      7";
  ASSERT_TRUE(see_at(1, 29, slip));
  const auto label_shown = [&](const Screen& x) {
    return at(x, 1, 29, 23) == slip && at(x, 2, 29, 25) == "Packing Date   : 03/14/25" &&
           at(x, 3, 26, 8) == "Ship To:" && at(x, 4, 26, 9) == "Ann Buyer" && at(x, 5, 26, 10) == "1 Elm Road" &&
           at(x, 6, 26, 6) == "Flat 2" && at(x, 7, 26, 24) == "Springfield     IL 62701" &&
           at(x, 8, 1, 80) == std::string(80, ' ') && at(x, 9, 1, 80) == std::string(80, ' ') &&
           at(x, 10, 1, 13) == " End of File " && at(x, 11, 1, 80) == std::string(80, ' ');
  };
  EXPECT_TRUE(see("the label, then the end of the file", label_shown));
  EXPECT_TRUE(see_at(25, 2, "????"));  // the arrow symbols of the key legend
  EXPECT_TRUE(see_at(25, 7, "Scroll  PGUP Page up  PGDN Page down  END bottom  HOME top  ESC Quit"));
  // The label fits the viewer's 24 rows: the movement keys keep it where it is, the end of the
  // file in view.
  for (const char* key : {"Down", "Up", "NPage", "End", "Right", "Home"}) {
    keys({key});
    EXPECT_TRUE(see(std::string("the label after ") + key, label_shown));
  }
  keys({"Escape"});
  ASSERT_TRUE(see_at(12, 23, "Send report to:"));

  // Disk: the file name window, the name, Enter on the pause prompt; the copy is made and the
  // routing menu comes back.
  keys({"Right"});
  ASSERT_TRUE(see_text("Print the Report on the Printer"));
  keys({"Right"});
  ASSERT_TRUE(see_text("Print the report to a file"));
  keys({"Enter"});
  ASSERT_TRUE(see_at(16, 13, "File Name  :"));
  ASSERT_TRUE(see_at(18, 24, "Press ENTER to Continue"));
  ASSERT_TRUE(cursor_at(16, 27));
  field("label.txt");
  keys({"Enter"});
  ASSERT_TRUE(see("the routing menu again", [](const Screen& x) {
    return at(x, 12, 23, 15) == "Send report to:" && at(x, 16, 13, 12) != "File Name  :";
  }));
  EXPECT_EQ(report_files().size(), 1u) << "the report file stays while the routing menu is open";

  // Esc on the routing menu ends the routing: back in the invoice table, the report file gone.
  keys({"Escape"});
  ASSERT_TRUE(see("the invoice table without the routing menu", [](const Screen& x) {
    return at(x, 12, 23, 15) != "Send report to:" && at(x, 9, 3, 6) == "     7";
  }));
  EXPECT_TRUE(eventually([&] { return report_files().empty(); }, kPatience))
      << "DEVICE.PRN remains: " << (report_files().empty() ? "" : report_files().front());

  const std::string margin(25, ' ');
  const std::string want = std::string(28, ' ') + "Packing Slip # :      7\r\n" + std::string(28, ' ') +
                           "Packing Date   : 03/14/25\r\n" + margin + "Ship To:\r\n" + margin +
                           padded("Ann Buyer", 30) + "\r\n" + margin + padded("1 Elm Road", 30) + "\r\n" + margin +
                           padded("Flat 2", 30) + "\r\n" + margin + padded("Springfield", 15) + " IL " +
                           padded("62701", 10) + "\r\n\r\n\r\n";  // the label's two empty rows
  EXPECT_EQ(file_bytes(data + "/label.txt"), want);

  keys({"Escape"});
  ASSERT_TRUE(quit());
  EXPECT_TRUE(report_files().empty());
  EXPECT_EQ(file_bytes(data + "/label.txt"), want);
}

}  // namespace
