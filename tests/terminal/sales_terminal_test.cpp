// A whole sale from the main menu of the real program in tmux: a new invoice for a customer with
// two lines and a cash payment, checked afterwards in the invoice, line, receipt, item and
// company files with the sqlite3 tool. The master data is written by sqlite3 beforehand, so the
// program's start-up also rebuilds the keys of rows that another program wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files/dates.h"
#include "terminal_driver.h"

namespace {

using namespace tillmora::testing;

double cents(double v) { return std::round(v * 100) / 100; }

// An amount as the screens and the checks below show it: two decimals, right-aligned in `width`.
std::string amount(double v, int width = 0) {
  char b[32];
  std::snprintf(b, sizeof b, "%*.2f", width, cents(v));
  return b;
}

struct Line {
  std::string item, name;
  int stock;
  double rate, discount;  // the item's price and discount (the line takes them over)
  int quantity;
  double extended() const { return quantity * rate - quantity * rate * discount / 100; }
};

const std::vector<Line> kLines = {{"HW01HAMMER", "Claw hammer", 20, 12.50, 0, 3},
                                  {"HW02NAILS", "Box of nails", 100, 5.00, 10, 4}};
constexpr double kTaxRate = 8.25;

class terminalSales : public ShopTerminalTest {
 protected:
  // The company, a salesperson, a tax code, a customer and the items of kLines, written into the
  // files that the program's first run has made.
  void master_data() {
    ASSERT_TRUE(first_run());
    ASSERT_TRUE(insert("PRMMST.DAT",
                       "INSERT INTO PRMMST(RECNO, NAME, \"ADD\", CITY, STATE, ZIP, PHONE, HEAD1) VALUES(1, "
                       "'Corner Hardware', '12 Main Street', 'Springfield', 'IL', '62701', '217-555-0100', "
                       "'Corner Hardware')"));
    ASSERT_TRUE(insert("SLSMST.DAT", "INSERT INTO SLSMST(CD, NM, COMMISSION) VALUES('JS', 'Jo Seller', 5)"));
    ASSERT_TRUE(insert("TAXMST.DAT", "INSERT INTO TAXMST(CD, COUNTYNM, TAXRATE) VALUES('01', 'Sangamon County', " +
                                         std::to_string(kTaxRate) + ")"));
    ASSERT_TRUE(insert("CSTMST.DAT",
                       "INSERT INTO CSTMST(CD, TYPE, NAME, CONM, ADD1, ADD2, CITY, STATE, ZIP, TERMS) VALUES("
                       "'ANN1', '', 'Ann Buyer', 'Buyer Supplies', '1 Elm Road', 'Flat 2', 'Springfield', 'IL', "
                       "'62701', 'NET 30')"));
    for (const Line& l : kLines)
      ASSERT_TRUE(insert("ITMMST.DAT", "INSERT INTO ITMMST(PC, SC, CD, DESC1, QTYBAL, RATE, DISC, SERIAL) VALUES('" +
                                           l.item.substr(0, 2) + "', '" + l.item.substr(2, 2) + "', '" +
                                           l.item.substr(4) + "', '" + l.name + "', " + std::to_string(l.stock) +
                                           ", " + std::to_string(l.rate) + ", " + std::to_string(l.discount) +
                                           ", 'N')"));
    // Written behind the program's back: no keys yet, and the file says so.
    ASSERT_EQ(sqlite("ITMMST.DAT", "SELECT COUNT(*) FROM ITMMST WHERE K_KEY IS NULL"), "2");
    ASSERT_EQ(sqlite("ITMMST.DAT", "SELECT VALUE FROM TILLMORA_COUNTERS WHERE NAME='#STALE'"), "1");
  }

  // The line form, opened by the line table: the item and its quantity.
  void line(const Line& l, bool save_with_ctrl_enter) {
    ASSERT_TRUE(see_text("Item Code     Item Name/Serial No    Available   Sold  Rate  Disc%"));
    field(l.item);
    ASSERT_TRUE(see_text(l.name)) << "the item is found";
    if (save_with_ctrl_enter) {
      type(std::to_string(l.quantity));
      keys({"F10"});
    } else {
      field(std::to_string(l.quantity));
      field("");  // rate and discount as the item has them
      field("");
      field("");  // the note: the end of the form saves
    }
  }
};

TEST_F(terminalSales, ACashSaleOfTwoLinesIsStoredWithItsReceiptAndStock) {
  ASSERT_NO_FATAL_FAILURE(master_data());
  ASSERT_TRUE(start());

  // Invoice, in the order of the invoice number; the empty invoice file opens the form at once.
  ASSERT_TRUE(invoices_by_number());
  ASSERT_TRUE(see_at(2, 30, "I N V O I C E    F O R M"));
  ASSERT_TRUE(see_text("Record will be Added"));
  Screen s = capture();
  EXPECT_EQ(at(s, 4, 22, 6), "1     ") << "the next number is proposed";
  const int32_t today = tillmora::today();
  const std::string date = at(s, 4, 55, 8);
  EXPECT_TRUE(date == tillmora::format_mmddyy(today) || date == tillmora::format_mmddyy(today - 1)) << date;
  // Number, date, sales order and P.O. as proposed; salesperson, ship via, shipping, tax code,
  // deposit, customer.
  for (const char* f : {"", "", "", "", "js", "", "", "01", "", "ann1"}) field(f);
  ASSERT_TRUE(see_at(10, 32, "Ann Buyer"));
  s = capture();
  EXPECT_EQ(at(s, 6, 27, 9), "Jo Seller");
  EXPECT_EQ(at(s, 8, 55, 5), " 8.25");
  EXPECT_EQ(at(s, 9, 22, 15), "Sangamon County");
  // Ctrl+Enter (Ctrl+J in a plain terminal) saves the header: the line table opens its form.
  keys({"C-j"});
  ASSERT_NO_FATAL_FAILURE(line(kLines[0], false));
  ASSERT_TRUE(see_at(4, 2, "HW01HAMMER   Claw hammer"));
  ASSERT_TRUE(see_at(4, 71, amount(kLines[0].extended(), 9)));
  keys({"IC"});
  ASSERT_NO_FATAL_FAILURE(line(kLines[1], true));
  ASSERT_TRUE(see_at(5, 2, "HW02NAILS    Box of nails"));

  double subtotal = 0;
  for (const Line& l : kLines) subtotal += l.extended();
  const double tax = subtotal * kTaxRate / 100;
  const double total = cents(subtotal + tax);
  ASSERT_TRUE(see_at(14, 67, amount(total, 10)));
  s = capture();
  EXPECT_EQ(at(s, 5, 50, 30), "   4.00   5.00 10.00 " + amount(kLines[1].extended(), 9));
  EXPECT_EQ(at(s, 11, 67, 10), amount(subtotal, 10));
  EXPECT_EQ(at(s, 12, 68, 9), amount(tax, 9));
  EXPECT_EQ(at(s, 13, 68, 9), amount(0, 9));

  // Esc leaves the lines: the payment window proposes the invoice amount.
  keys({"Escape"});
  ASSERT_TRUE(see_text("Payment mode :"));
  ASSERT_TRUE(see_at(10, 34, amount(total, 10)));
  field("c");
  ASSERT_TRUE(see_at(9, 34, "CASH"));
  keys({"Enter"});
  ASSERT_TRUE(see_at(2, 13, "I N V O I C E S    B Y     I N V O I C E  N U M B E R"));
  ASSERT_TRUE(see_at(9, 3, "     1"));
  s = capture();
  EXPECT_EQ(at(s, 9, 19, 9), "Ann Buyer");
  EXPECT_EQ(at(s, 9, 42, 9), amount(total, 9));
  EXPECT_EQ(at(s, 9, 52, 8), amount(0, 8)) << "no deposit";
  EXPECT_EQ(at(s, 9, 60, 9), amount(total, 9)) << "received";
  EXPECT_EQ(at(s, 9, 70, 10), amount(0, 10)) << "nothing due";
  keys({"Escape"});
  ASSERT_TRUE(quit());

  const std::string day = sqlite("INVOICE.DAT", "SELECT DATE FROM INVOICE");
  EXPECT_TRUE(day == std::to_string(today) || day == std::to_string(today - 1)) << day;
  EXPECT_EQ(sqlite("INVOICE.DAT",
                   "SELECT INVNO, CSTCD, SALEPERSON, TAXCD, TERMS, printf('%.2f', INVAMT), printf('%.2f', AMTPAID), "
                   "printf('%.2f', DEPOSIT), CHQNO FROM INVOICE"),
            "1|ANN1|JS|01|NET 30|" + amount(total) + "|" + amount(total) + "|0.00|CASH");
  EXPECT_EQ(sqlite("INVITM.DAT",
                   "SELECT INVNO, PC || SC || ITMCD, printf('%.2f', QTY), printf('%.2f', RATE), printf('%.2f', DISC) "
                   "FROM INVITM ORDER BY RECNO"),
            "1|HW01HAMMER|3.00|12.50|0.00\n1|HW02NAILS|4.00|5.00|10.00");
  EXPECT_EQ(sqlite("RECD.DAT",
                   "SELECT RECDNO, INVNO, CSTCD, DT, CHK_CASH, CHQNO, printf('%.2f', AMTRECD), printf('%.2f', CHQAMT) "
                   "FROM RECD"),
            "1|1|ANN1|" + day + "|C|CASH|" + amount(total) + "|" + amount(total));
  std::string stock;
  for (const Line& l : kLines)
    stock += (stock.empty() ? "" : "\n") + l.item + "|" + std::to_string(l.stock - l.quantity) + "|" +
             std::to_string(l.quantity) + "|" + day;
  EXPECT_EQ(sqlite("ITMMST.DAT", "SELECT PC || SC || CD, QTYBAL, LASTMOVEDQTY, LASTMOVEDON FROM ITMMST ORDER BY PC, SC, CD"),
            stock);
  EXPECT_EQ(sqlite("PRMMST.DAT", "SELECT INVNO, RECDNO FROM PRMMST"), "1|1");
  // The start-up rebuilt the keys of the rows written by sqlite3.
  EXPECT_EQ(sqlite("ITMMST.DAT", "SELECT COUNT(*) FROM ITMMST WHERE K_KEY IS NULL"), "0");
  EXPECT_EQ(sqlite("ITMMST.DAT", "SELECT VALUE FROM TILLMORA_COUNTERS WHERE NAME='#STALE'"), "0");
}

}  // namespace
