// The customer table and form as the operator uses them: keys in, screen and files out.
#include <gtest/gtest.h>

#include "masters/customers.h"
#include "masters_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// Drives the customer table, its form and the customer type table with scripted keys, then checks
// the memory screen and the files. Tests seed records through add, hand a procedure and its key
// script to run, and look at the screen from checks placed between the keys. The record buffers
// and REQUEST are globals shared with the procedures: a test sets REQUEST to REQ_PICK to choose a
// customer and reads the choice from CST afterwards. A script must also contain the keys that
// leave the table, because run fails on leftover keys as well as on missing ones.
class Customers : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    // The customer form looks the typed type up in this file. RET has to exist for the scripts to
    // pass that field; an unknown code such as ZZ opens the type table instead.
    CLEAR(CTP);
    CTP.TYPE = "RET";
    CTP.DESC = "Retail";
    ASSERT_EQ(files::CSTTYP.add(), 0);
  }
  void add(const std::string& cd, const std::string& name = "") {
    CLEAR(CST);
    CST.CD = cd;
    CST.TYPE = "RET";
    // Without a name the code supplies one: add("B2") stores "Name of B2", so a name on the screen
    // tells which record it came from.
    CST.NAME = name.empty() ? "Name of " + cd : name;
    ASSERT_EQ(files::CSTMST.add(), 0);
  }
  // The customer code shown on a row of the table (rows 1 to 6, two screen lines each).
  static std::string code_on_row(int r) { return at(7 + (r - 1) * 2, 3, 6); }
  static bool highlighted(int r) { return screen::attr_at(7 + (r - 1) * 2, 3) != screen::attr_at(3, 3); }
  static int highlighted_row() {
    for (int r = 1; r <= 6; ++r)
      if (highlighted(r)) return r;
    // Rows count from 1, so 0 can only mean that no row carries the bar.
    return 0;
  }
  std::string stored_name(const std::string& cd) {
    // The read goes through the shared CST buffer and replaces what a test had there.
    CST.CD = cd;
    return files::CSTMST.get(CST_KEY) == 0 ? CST.NAME.trimmed() : "(none)";
  }
};

TEST_F(Customers, FourCustomersFillFourRowsAndTheRestIsBlank) {
  for (const char* cd : {"D4", "A1", "C3", "B2"}) add(cd);
  run(CSTTBL, {[] {
                 EXPECT_EQ(code_on_row(1), "A1    ");
                 EXPECT_EQ(code_on_row(4), "D4    ");
                 EXPECT_EQ(at(8, 12, 10), "          ");  // company line of row 1 (blank here)
                 for (int r = 15; r <= 18; ++r) EXPECT_EQ(at(r, 3, 73), std::string(73, ' ')) << r;
                 EXPECT_EQ(at(9, 12, 10), "Name of B2");
                 EXPECT_EQ(highlighted_row(), 1);
                 EXPECT_NE(row(25).find("Ins -Add"), std::string::npos);
               },
               ESC});
}

TEST_F(Customers, TheLocatorHighlightsTheFirstCodeAtOrAfterTheTypedText) {
  for (const char* cd : {"AA", "AB1", "AC", "BA", "CA"}) add(cd);
  // Enter in pick mode ends the table with the record in CST and REQUEST at 0, so the request has
  // to be set again before each further pick.
  REQUEST = REQ_PICK;
  run(CSTTBL, {"ab", [] { EXPECT_EQ(at(3, 50, 6), "ab    "); }, ENTER});
  EXPECT_EQ(REQUEST, 0);
  EXPECT_EQ(CST.CD.trimmed(), "AB1");
  REQUEST = REQ_PICK;
  run(CSTTBL, {"ZZ", ENTER});  // beyond the last code: the last customer
  EXPECT_EQ(CST.CD.trimmed(), "CA");
  REQUEST = REQ_PICK;
  // The locator holds six characters, so the G is dropped. ABCDEF sorts after AB1 and before AC;
  // four backspaces leave AB, and the bar must then go back to AB1.
  run(CSTTBL, {"ABCDEFG", [] { EXPECT_EQ(at(3, 50, 7), "ABCDEF "); }, BACKSPACE, BACKSPACE, BACKSPACE,
               BACKSPACE, [] { EXPECT_EQ(at(3, 50, 6), "AB    "); }, ENTER});
  EXPECT_EQ(CST.CD.trimmed(), "AB1");
}

// Eight codes stand against six rows. One page key reaches the last or first page; the next has no
// page to go to and moves the bar to the end record instead.
TEST_F(Customers, PagingStopsAtTheEndsWithTheBarOnTheLastOrFirstRecord) {
  for (const char* cd : {"A", "B", "C", "D", "E", "F", "G", "H"}) add(cd);
  REQUEST = REQ_PICK;
  run(CSTTBL, {PGDN, [] {
                 // The page from the record after F would not be full: the last six are shown.
                 EXPECT_EQ(code_on_row(1), "C     ");
                 EXPECT_EQ(code_on_row(6), "H     ");
               },
               PGDN, ENTER});
  EXPECT_EQ(CST.CD.trimmed(), "H");
  REQUEST = REQ_PICK;
  run(CSTTBL, {CTRL_PGDN, PGUP, [] { EXPECT_EQ(code_on_row(1), "A     "); }, PGUP, ENTER});
  EXPECT_EQ(CST.CD.trimmed(), "A");
}

TEST_F(Customers, MovingPastTheBottomAndTopRowsScrollsByOneRecord) {
  for (const char* cd : {"A", "B", "C", "D", "E", "F", "G", "H"}) add(cd);
  // The last add left H in the buffer. It is blanked because the key counts below assume that the
  // bar starts on A in row 1.
  CLEAR(CST);
  REQUEST = REQ_PICK;
  // Five presses take the bar from A to F on row 6 and the sixth scrolls to B through G. Going up
  // mirrors this: from H on row 6, five presses reach C on row 1 and the sixth brings in B.
  run(CSTTBL, {DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, [] {
                 EXPECT_EQ(code_on_row(1), "B     ");
                 EXPECT_EQ(code_on_row(6), "G     ");
               },
               DOWN, DOWN, [] { EXPECT_EQ(code_on_row(6), "H     "); },  // nothing after H
               UP, UP, UP, UP, UP, UP, [] { EXPECT_EQ(code_on_row(1), "B     "); },
               UP, UP, [] { EXPECT_EQ(code_on_row(1), "A     "); }, ENTER});
  EXPECT_EQ(CST.CD.trimmed(), "A");
}

TEST_F(Customers, PickModeChangesWithCtrlEnterAndEscKeepsTheRequest) {
  add("A1");
  REQUEST = REQ_PICK;
  // Ctrl-Enter opens the change form without choosing. Ctrl-Esc leaves the form and Esc the table;
  // REQUEST still being REQ_PICK is how a caller learns that nothing was chosen.
  run(CSTTBL, {CTRL_ENTER, [] { EXPECT_TRUE(on_screen("Record will be Changed")); }, CTRL_ESC, ESC});
  EXPECT_EQ(REQUEST, REQ_PICK);
}

TEST_F(Customers, AnAddedCustomerIsShownHighlightedOnTheSecondRow) {
  for (const char* cd : {"B", "C", "D", "E", "F", "G", "H"}) add(cd);
  // After a save the page is rebuilt with the record before the new one on top, hence B above BB.
  // Nothing sorts before A, so the second add lands on row 1.
  run(CSTTBL, {INS, "BB", ENTER, "RET", CTRL_ENTER, [] {
                 EXPECT_EQ(code_on_row(1), "B     ");
                 EXPECT_EQ(code_on_row(2), "BB    ");
                 EXPECT_EQ(highlighted_row(), 2);
               },
               INS, "A", ENTER, "RET", CTRL_ENTER, [] {
                 // The first record of the file heads the page.
                 EXPECT_EQ(code_on_row(1), "A     ");
                 EXPECT_EQ(highlighted_row(), 1);
               },
               ESC});
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 9);
}

TEST_F(Customers, DeletingTheOnlyCustomerLeavesTheTableInAddMode) {
  add("A1");
  // An emptied file leaves no row to show, so the add form opens by itself. Ctrl-Esc then ends
  // form and table together, which is why no Esc follows.
  run(CSTTBL, {DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, ENTER,
               [] { EXPECT_TRUE(on_screen("Record will be Added")); }, CTRL_ESC});
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 0);
}

TEST_F(Customers, OnlyEnterOnTheConfirmationDeletes) {
  add("A1");
  add("B2");
  int beeps = screen::beep_count();
  // The x is refused with a beep and the confirmation stays open, so Ctrl-Esc is still needed to
  // leave it.
  run(CSTTBL, {DEL, "x", CTRL_ESC, [] { EXPECT_EQ(code_on_row(1), "A1    "); }, ESC});
  EXPECT_GT(screen::beep_count(), beeps);
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 2);
}

TEST_F(Customers, EscOnTheConfirmationLeavesWithoutDeleting) {
  add("A1");
  add("B2");
  // Going back from the confirmation leaves the form: an Enter that follows is the table's (it
  // opens the record for a change), never a run forward into the delete.
  for (int back : {ESC, UP}) {
    // Names the key of the failing pass. Both passes can use the same two customers because
    // neither deletes anything.
    SCOPED_TRACE(back);
    run(CSTTBL, {DEL, back,
                 [] {
                   EXPECT_FALSE(on_screen("Press Enter to Delete"));
                   EXPECT_EQ(code_on_row(1), "A1    ");
                 },
                 ENTER, [] { EXPECT_TRUE(on_screen("Record will be Changed")); }, CTRL_ESC, ESC});
    EXPECT_EQ(files::CSTMST.records(CST_KEY), 2);
    EXPECT_EQ(stored_name("A1"), "Name of A1");
  }
}

TEST_F(Customers, CtrlEnterOnTheFifthFieldWritesAtOnce) {
  add("A1", "Old Name");
  // The first Enter opens the change form on the code; the next three pass code, type and name, so
  // the text lands in CONM. Ctrl-Enter writes without visiting the remaining fields.
  run(CSTTBL, {ENTER, ENTER, ENTER, ENTER, "New Company", CTRL_ENTER, ESC});
  CST.CD = "A1";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  EXPECT_EQ(CST.CONM.trimmed(), "New Company");
  EXPECT_EQ(CST.NAME.trimmed(), "Old Name");
}

TEST_F(Customers, ADuplicateCodeIsRefusedAndTheTypedValuesStay) {
  add("A1");
  add("B2");
  // Three times Up leads from the company field back to the code. B2 covers X9 completely because
  // typing overwrites and both have two characters.
  run(CSTTBL, {INS, "X9", ENTER, "RET", ENTER, "Typed Name", ENTER, UP, UP, UP, "B2", ENTER, [] {
                 EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY"));
                 EXPECT_EQ(at(5, 22, 10), "Typed Name");
               },
               CTRL_ESC, ESC});
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 2);
  // The customer's own code passes the test on a change.
  run(CSTTBL, {ENTER, ENTER, CTRL_ENTER, ESC});
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 2);
}

TEST_F(Customers, ABlankCodeIsRefused) {
  int beeps = screen::beep_count();
  // With no customers the table goes straight to the add form. Enter on the empty code beeps and
  // stays there, so nothing is written.
  run(CSTTBL, {ENTER, [] { EXPECT_TRUE(on_screen("Record will be Added")); }, CTRL_ESC});
  EXPECT_GT(screen::beep_count(), beeps);
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 0);
}

// Lower-case "ret" collides with the seeded RET. Once the message is acknowledged the form still
// holds "Again"; only the code is retyped, and the record stored under WHO shows that the
// description survived.
TEST_F(Customers, AWriteTheFileRefusesIsShownAndTheFormStaysOpen) {
  // The type form has no key test of its own: the file refuses the second "RET".
  run(CSTTYPETBL, {INS, "ret", ENTER, "Again", ENTER, [] { EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY")); },
                   ENTER,  // the stop message: Enter goes on
                   [] {
                     EXPECT_TRUE(on_screen("Record will be Added"));  // still adding, the values kept
                     EXPECT_EQ(REQUEST, REQ_ADD);
                   },
                   UP, "WHO", CTRL_ENTER, ESC});
  EXPECT_EQ(files::CSTTYP.records(CTP_TYPEKEY), 2);
  CTP.TYPE = "WHO";
  ASSERT_EQ(files::CSTTYP.get(CTP_TYPEKEY), 0);
  EXPECT_EQ(CTP.DESC.trimmed(), "Again");
}

TEST_F(Customers, AnUnknownTypeOpensTheTypeTableAndChoosingNothingStaysOnTheField) {
  // Esc in the type table leaves ZZ in the field, so Enter looks it up and opens the table again.
  // The second time Enter takes RET, the one type on file.
  run(CSTTBL, {"C1", ENTER, "ZZ", ENTER, [] { EXPECT_TRUE(on_screen("C U S T O M E R   T Y P E S")); }, ESC,
               [] { EXPECT_FALSE(on_screen("C U S T O M E R   T Y P E S")); }, ENTER,
               [] { EXPECT_TRUE(on_screen("C U S T O M E R   T Y P E S")); }, ENTER, CTRL_ENTER, ESC});
  CST.CD = "C1";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  EXPECT_EQ(CST.TYPE.trimmed(), "RET");
}

}  // namespace
