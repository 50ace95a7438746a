// The master files from the main menu of the real program in tmux: the first company setup with
// its header window, and a first customer with a customer type added through the type pick list;
// the records read back from the data files with the sqlite3 tool.
#include <gtest/gtest.h>

#include <string>

#include "terminal_driver.h"

namespace {

using namespace tillmora::testing;

class terminalMasters : public ShopTerminalTest {};

TEST_F(terminalMasters, TheFirstCompanySetupAndAFirstCustomerAreStored) {
  ASSERT_TRUE(start());

  // Company Setup on the empty PRMMST.DAT of a new installation: a new record.
  ASSERT_TRUE(choose(7, 7));
  ASSERT_TRUE(see_at(4, 23, " C O M P A N Y    S E T U P   F O R M "));
  ASSERT_TRUE(see_at(5, 31, "Record will be Added"));
  ASSERT_TRUE(cursor_at(7, 30)) << "the company name comes first";
  for (const char* f : {"Corner Hardware", "12 Main Street", "Springfield", "IL", "62701", "217-555-0100"}) field(f);
  for (int counter = 0; counter < 10; ++counter) field("");  // the ten counters as they are
  field("2");                                                 // the finance rate
  // The header window of a first setup: filled from the company and the standard footer.
  ASSERT_TRUE(see_at(6, 31, "INVOICE   HEADER"));
  Screen s = capture();
  EXPECT_EQ(at(s, 7, 3, 20), "Corner Hardware     ");
  EXPECT_EQ(at(s, 8, 3, 20), "12 Main Street      ");
  EXPECT_EQ(at(s, 9, 3, 25), "Springfield   IL 62701   ");
  EXPECT_EQ(at(s, 10, 3, 15), "217-555-0100   ");
  EXPECT_EQ(at(s, 14, 31, 16), "INVOICE   FOOTER");
  EXPECT_EQ(at(s, 15, 3, 61), "WARRANTY : Unless  otherwise  noted  all items carry a 90 day");
  EXPECT_EQ(at(s, 16, 3, 26), "carry-in service warranty.");
  EXPECT_EQ(at(s, 18, 3, 57), "A Finance Charge of 2% per month for balances outstanding");
  EXPECT_EQ(at(s, 20, 3, 76), std::string(75, '-') + " ");
  EXPECT_TRUE(cursor_at(7, 3)) << "on the first header line";
  // Completed line by line, the fifth header line typed in: the last footer line saves.
  for (int line = 1; line <= 4; ++line) field("");
  field("Open Monday to Saturday");
  for (int line = 1; line <= 6; ++line) field("");
  ASSERT_TRUE(see("the main menu after the setup", main_menu_shown));

  // Customers: on the empty file the table opens the form in add mode at once.
  ASSERT_TRUE(choose(10, 7));
  ASSERT_TRUE(see_at(2, 31, "Record will be Added"));
  ASSERT_TRUE(see_at(4, 9, "Cust. Code :"));
  ASSERT_TRUE(cursor_at(4, 22));
  field("ann1");
  // A type that does not exist opens the type table as a pick list; on the empty type file its
  // form opens in add mode.
  field("ret");
  ASSERT_TRUE(see_text("C U S T O M E R   T Y P E   U P D A T E   F O R M"));
  ASSERT_TRUE(see_text("[     Record will be Added     ]"));
  field("ret");
  field("Retail customers");
  // Back in the pick list with the new type highlighted: Enter chooses it.
  ASSERT_TRUE(see_at(9, 17, "RET    Retail customers"));
  ASSERT_TRUE(see_text("C U S T O M E R   T Y P E S"));
  keys({"Enter"});
  ASSERT_TRUE(see_at(4, 48, "RET"));
  ASSERT_TRUE(cursor_at(5, 22)) << "the customer form goes on with the name";
  for (const char* f : {"Ann Buyer", "Buyer Supplies", "1 Elm Road", "Flat 2", "Springfield", "il", "62701",
                        "217-555-0111", "217-555-0122", "NET 30"})
    field(f);
  ASSERT_TRUE(see_at(13, 22, "NET 30"));
  s = capture();
  EXPECT_EQ(at(s, 4, 22, 6), "ANN1  ") << "the code in upper case";
  EXPECT_EQ(at(s, 10, 22, 2), "IL");
  // Ctrl+Enter saves from the remarks (F10 stands in for it in a plain terminal).
  keys({"F10"});
  ASSERT_TRUE(see_at(2, 27, "C U S T O M E R   L I S T"));
  ASSERT_TRUE(see_at(7, 3, "ANN1     Ann Buyer"));
  s = capture();
  EXPECT_EQ(at(s, 7, 47, 12), "217-555-0111");
  EXPECT_EQ(at(s, 7, 63, 12), "217-555-0122");
  EXPECT_EQ(at(s, 8, 12, 14), "Buyer Supplies");
  EXPECT_EQ(at(s, 9, 3, 70), std::string(70, ' ')) << "one customer only";
  keys({"Escape"});
  ASSERT_TRUE(quit());

  EXPECT_EQ(sqlite("PRMMST.DAT", "SELECT COUNT(*) FROM PRMMST"), "1");
  EXPECT_EQ(sqlite("PRMMST.DAT", "SELECT RECNO, NAME, \"ADD\", CITY, STATE, ZIP, PHONE, FINRATE, INVNO FROM PRMMST"),
            "1|Corner Hardware|12 Main Street|Springfield|IL|62701|217-555-0100|2|0");
  EXPECT_EQ(sqlite("PRMMST.DAT", "SELECT HEAD1, HEAD2, HEAD3, HEAD4, HEAD5 FROM PRMMST"),
            "Corner Hardware|12 Main Street|Springfield   IL 62701|217-555-0100|Open Monday to Saturday");
  EXPECT_EQ(sqlite("PRMMST.DAT", "SELECT FOOT1, FOOT2, FOOT3, FOOT4, FOOT5, FOOT6 FROM PRMMST"),
            "WARRANTY : Unless  otherwise  noted  all items carry a 90 day|carry-in service warranty.||"
            "A Finance Charge of 2% per month for balances outstanding|over 30 days will be applied.|" +
                std::string(75, '-'));
  EXPECT_EQ(sqlite("CSTMST.DAT", "SELECT CD, TYPE, NAME, CONM, ADD1, ADD2, CITY, STATE, ZIP FROM CSTMST"),
            "ANN1|RET|Ann Buyer|Buyer Supplies|1 Elm Road|Flat 2|Springfield|IL|62701");
  EXPECT_EQ(sqlite("CSTMST.DAT", "SELECT WRKPHONE, HOMEPHONE, TERMS, REMARKS1, REMARKS2 FROM CSTMST"),
            "217-555-0111|217-555-0122|NET 30||");
  EXPECT_EQ(sqlite("CSTTYP.DAT", "SELECT TYPE, DESC FROM CSTTYP"), "RET|Retail customers");
}

}  // namespace
