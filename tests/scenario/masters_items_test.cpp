// The item table and form and the serial-number tables as the operator uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "masters/items.h"
#include "masters/serials.h"
#include "masters_fixture.h"
#include "screen/help.h"
#include "support/item_records.h"
#include "support/help_topics.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// Plays the item table and form, the serial table of one item, and the list of serial numbers
// received for an item. Scripts go in through run, and the results are read from fixed screen
// places and from the item and serial files. The screens are linked through shared record buffers:
// saving or deleting a serialised item leads on to its serial table, which works on the item in
// ITM, while the received list takes its item code from PRI. REQUEST says whether a table is run
// to maintain records or to pick one, and a completed pick sets it to 0.
constexpr const char* kSerialTitle = "I T E M   S E R I A L #";

class Items : public ProcedureTest {
 protected:
  // Reads the item back from the file through the cleared ITM buffer and returns a copy, so later
  // reads cannot change what the test compares. A missing item is reported as a failure, with its
  // code in the message.
  static ITMRecord stored_item(const std::string& code) {
    CLEAR(ITM);
    ITM.CDGRP = code;
    EXPECT_EQ(files::ITMMST.get(ITM_KEY), 0) << code;
    return ITM;
  }
  // Screen places: the item table's rows, the item form's fields, the serial table's rows.
  static std::string item_code_on_row(int r) { return at(7 + r - 1, 9, 12); }
  static std::string item_qty_on_row(int r) { return at(7 + r - 1, 49, 5); }
  static std::string form_qty() { return at(13, 44, 5); }
  static std::string serial_on_row(int r) { return at(8 + r - 1, 62, 15); }
  static std::string serial_item_on_row(int r) { return at(8 + r - 1, 49, 12); }
  static std::string received_serial_on_row(int r) { return at(8 + r - 1, 33, 15); }
};

TEST_F(Items, ABlankSerialisedFieldIsStoredAsNAndTheSerialTableStaysShut) {
  // The empty item file opens the add form directly, so the script starts with the code.
  // Ctrl-Enter on the name skips the serialised field, which still gets its N.
  run(ITMTBL, {"a100", ENTER, "Widget", CTRL_ENTER, [] {
                 EXPECT_FALSE(on_screen(kSerialTitle));
                 EXPECT_EQ(item_code_on_row(1), "A100        ");
               },
               ESC});
  const ITMRecord item = stored_item("A100");
  EXPECT_EQ(item.SERIAL.str(), "N");
  EXPECT_EQ(item.DESC1.trimmed(), "Widget");
}

TEST_F(Items, ASerialisedItemWithoutSerialNumbersOpensTheSerialFormAtOnce) {
  // The run of Enters finishes the name and passes the fields between it and the serialised flag.
  // Saving with Y opens the serial table, and since that is empty its add form comes up too.
  run(ITMTBL, {"A100", ENTER, "Widget", ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "Y", CTRL_ENTER,
               [] {
                 EXPECT_TRUE(on_screen(kSerialTitle));
                 EXPECT_NE(at(21, 47, 30).find("Record will be Added"), std::string::npos);
                 EXPECT_EQ(screen::cursor().row, 23);  // on the serial number
               },
               ESC,  // leaves the serial form with nothing added: the serial table closes
               [] {
                 EXPECT_FALSE(on_screen(kSerialTitle));
                 EXPECT_EQ(item_code_on_row(1), "A100        ");
               },
               ESC});
  EXPECT_EQ(stored_item("A100").SERIAL.str(), "Y");
  EXPECT_EQ(files::SRLMST.records(SRL_KEY1), 0);
}

// Three units are added to A100 out of order, then one is renumbered. Two presses of Down put the
// bar on the third row, C-3, and "0-0" covers that number completely because both have three
// characters. The renumbered unit must move from last to first place. A byte-wise sort would put
// a-1 after B-2; here case is ignored.
TEST_F(Items, SerialNumbersAddedThroughTheTableSortWithoutRegardToCase) {
  add_item("A100", 3, "Y");
  add_item("B200", 1, "Y");
  add_unit("B200", "A-0");  // another item's unit: not listed
  run(ITMTBL, {ENTER, CTRL_ENTER,                         // change the item: its serial table follows
               "B-2", CTRL_ENTER,                         // the empty list opened the form at once
               INS, "a-1", CTRL_ENTER, INS, "C-3", CTRL_ENTER, [] {
                 EXPECT_EQ(serial_on_row(1), "a-1            ");
                 EXPECT_EQ(serial_on_row(2), "B-2            ");
                 EXPECT_EQ(serial_on_row(3), "C-3            ");
                 EXPECT_EQ(serial_item_on_row(3), "A100        ");
                 EXPECT_EQ(serial_on_row(4), std::string(15, ' '));
               },
               DOWN, DOWN, CTRL_ENTER, "0-0", CTRL_ENTER, [] {  // a changed number moves to its place
                 EXPECT_EQ(serial_on_row(1), "0-0            ");
                 EXPECT_EQ(serial_on_row(2), "a-1            ");
                 EXPECT_EQ(serial_on_row(3), "B-2            ");
               },
               ESC, ESC});
  std::vector<std::string> units = units_on_file();
  // On file the units run by serial number across items, so B200's A-0 stands between two units of
  // A100.
  EXPECT_EQ(units, (std::vector<std::string>{"A100/0-0", "B200/A-0", "A100/a-1", "A100/B-2"}));
}

TEST_F(Items, ADuplicateItemCodeIsRefused) {
  add_item("A100");
  // The typed a100 meets the stored A100. The code is tested as soon as its field is completed,
  // before any other field can be filled in.
  run(ITMTBL, {INS, "a100", ENTER, [] {
                 EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY"));
                 EXPECT_EQ(screen::cursor().row, 10);  // still on the code
               },
               CTRL_ESC, ESC});
  EXPECT_EQ(files::ITMMST.records(ITM_KEY), 1);
}

TEST_F(Items, AChangeStartsOnTheItemName) {
  add_item("A100", 5);
  run(ITMTBL, {ENTER, [] {
                 EXPECT_TRUE(on_screen("Record will be Changed"));
                 EXPECT_EQ(screen::cursor().row, 11);
                 EXPECT_EQ(screen::cursor().col, 21);
               },
               "Renamed Item", CTRL_ENTER, ESC});
  // The rewrite stores the whole record, so the quantity, which the script never touched, must
  // come back as 5.
  const ITMRecord item = stored_item("A100");
  EXPECT_EQ(item.DESC1.trimmed(), "Renamed Item");
  EXPECT_EQ(item.QTYBAL, 5);
  EXPECT_EQ(item.SERIAL.str(), "N");  // blank before, stored as N by the rewrite
}

TEST_F(Items, ANegativeStockShowsItsMinusSign) {
  add_item("A100", -3);
  add_item("B200", 12);
  run(ITMTBL, {[] {
                 EXPECT_EQ(item_qty_on_row(1), "   -3");
                 EXPECT_EQ(item_qty_on_row(2), "   12");
               },
               ENTER, [] { EXPECT_EQ(form_qty(), "   -3"); }, CTRL_ESC, ESC});
  // A negative stock typed into the form is kept with its sign.
  run(ITMTBL, {DOWN, ENTER, ENTER, "-7", CTRL_ENTER, ESC});
  EXPECT_EQ(stored_item("B200").QTYBAL, -7);
}

// The delete removes the item record alone; the units stay on file under the code A100. Leaving
// the serial table returns to an item table with nothing to list, which opens its add form.
TEST_F(Items, DeletingAnItemLeavesItsSerialRecords) {
  add_item("A100", 2, "Y");
  add_unit("A100", "S-1");
  add_unit("A100", "S-2");
  run(ITMTBL, {DEL, ENTER, [] {
                 // The deleted item was serialised: its serial table opens once more.
                 EXPECT_TRUE(on_screen(kSerialTitle));
                 EXPECT_EQ(serial_on_row(1), "S-1            ");
                 EXPECT_EQ(serial_on_row(2), "S-2            ");
               },
               ESC,
               [] { EXPECT_TRUE(on_screen("Record will be Added")); },  // the item file is empty now
               CTRL_ESC});
  EXPECT_EQ(files::ITMMST.records(ITM_KEY), 0);
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"A100/S-1", "A100/S-2"}));
}

TEST_F(Items, DeletingAnItemThatIsNotSerialisedOpensNoSerialTable) {
  add_item("A100");
  add_item("B200");
  // The code on row 1 proves two things at once: A100 is gone and B200 has moved up, with no
  // serial table in between.
  run(ITMTBL, {DEL, ENTER, [] {
                 EXPECT_FALSE(on_screen(kSerialTitle));
                 EXPECT_EQ(item_code_on_row(1), "B200        ");
               },
               ESC});
}

// The serial table is called directly here and takes its item from ITM. A lower-case y counts as
// serialised. S-1 sorts first although it was added last, so Down leads to S-2.
TEST_F(Items, TheSerialTableInPickModeChoosesAUnit) {
  add_item("A100", 2, "y");
  add_unit("A100", "S-2");
  add_unit("A100", "S-1");
  REQUEST = REQ_PICK;
  run(SERIALTBL, {[] { EXPECT_NE(row(25).find("Enter -Choose"), std::string::npos); }, DOWN, ENTER});
  EXPECT_EQ(REQUEST, 0);
  EXPECT_EQ(SRL.SERIALNO.trimmed(), "S-2");
  // An item that is not serialised: the table returns at once, the request unchanged.
  ITM.SERIAL = "n";
  REQUEST = REQ_PICK;
  // An empty script proves that the table asks for no key: waiting for one would exhaust the
  // script and fail the test.
  run(SERIALTBL, {});
  EXPECT_EQ(REQUEST, REQ_PICK);
}

class ReceivedSerials : public Items {
 protected:
  // Stores one received unit as a purchase line. It goes through PRI, the buffer that also carries
  // the list's input, so tests set PRI.ITMCDGRP after the last call.
  static void add_purchase_line(int32_t purno, const std::string& item, const std::string& serial) {
    CLEAR(PRI);
    PRI.PURNO = purno;
    PRI.ITMCDGRP = item;
    PRI.SERIALNO = serial;
    PRI.QTY = 1.0;
    ASSERT_EQ(files::PURITM.add(), 0);
  }
};

TEST_F(ReceivedSerials, AnItemNeverPurchasedReturnsAtOnceWithNothingChosen) {
  // The file is not empty, so returning at once must come from A100 having no lines of its own.
  add_purchase_line(1, "B200", "X-1");
  CLEAR(PRI);
  PRI.ITMCDGRP = "A100";
  REQUEST = REQ_PICK;
  run(ITMSRLTBL, {});
  EXPECT_EQ(REQUEST, REQ_PICK);
  EXPECT_FALSE(on_screen("S E R I A L #   O F"));
}

TEST_F(ReceivedSerials, ThePurchasedSerialNumbersAreListedSortedAndOneIsChosen) {
  add_purchase_line(1, "A100", "S-3");
  add_purchase_line(1, "B200", "S-0");
  add_purchase_line(2, "A100", "s-1");
  add_purchase_line(3, "A100", "S-2");
  // A1000 begins with A100 but is another item; S-9 must not appear in the list.
  add_purchase_line(3, "A1000", "S-9");
  CLEAR(PRI);
  PRI.ITMCDGRP = "A100";
  REQUEST = REQ_PICK;
  run(ITMSRLTBL, {[] {
                    EXPECT_EQ(at(5, 40, 12), "A100        ");
                    EXPECT_EQ(received_serial_on_row(1), "s-1            ");
                    EXPECT_EQ(received_serial_on_row(2), "S-2            ");
                    EXPECT_EQ(received_serial_on_row(3), "S-3            ");
                    EXPECT_EQ(received_serial_on_row(4), std::string(15, ' '));
                  },
                  INS, DEL, DOWN, ENTER});  // Ins and Del do nothing in this list
  EXPECT_EQ(REQUEST, 0);
  // Down from s-1 leads to S-2. The choice loads its whole purchase line: the number 3 is that of
  // the purchase which brought the unit in.
  EXPECT_EQ(PRI.SERIALNO.trimmed(), "S-2");
  EXPECT_EQ(PRI.PURNO, 3);
}

// Every help topic these screens name has a text that fits the help window.
TEST(ItemsHelp, EveryTopicTheseScreensNameHasText) {
  // The check of each topic is shared with other tests; a name listed here without a text would
  // leave the operator's help key with nothing to show.
  for (const char* topic : {"ITMTBL", "ITMCDGRP", "ITMDESC", "ITMQTYBA", "ITMRCOST", "ITMRATE", "ITMROL", "ITMACOST",
                            "ITMDISC", "ITMMAXST", "ITMLMON", "ITMSERIA", "ITMEOQ", "ITMLMQTY", "SERIALTBL", "SRLSRLNO",
                            "ITMSRLTBL"})
    tillmora::testing::expect_help_topic_fits(topic);
}

}  // namespace
