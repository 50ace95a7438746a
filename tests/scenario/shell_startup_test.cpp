// Start-up: the welcome screen, the file check (creating, rebuilding keys, the company and
// printer files' own rules) and the current printer.
#include <filesystem>
#include <fstream>

#include "masters/customers.h"
#include "scenario/shell_fixture.h"
#include "screen/screen.h"
#include "shell/startup.h"

namespace tillmora::testing {
namespace {

namespace fs = std::filesystem;
using screen::attr_at;
using screen::text_at;

class shellStartup : public ShellTest {
 protected:
  // Reads the whole file as raw bytes, so that two readings can be compared exactly.
  static std::string contents_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs start-up with `check` done when the main menu first waits, then leaves the program.
  void start(const std::function<void()>& at_menu = [] {}) {
    // This Enter ends the welcome screen, unless the test has already fed a key for it; then it
    // ends the message about files that could not be opened. The action follows it, and the exit
    // keys come last.
    feed({ENTER});
    screen::push_action(at_menu);
    then_quit();
    ZEB();
    EXPECT_EQ(screen::keys_left(), 0u);
  }
};

TEST_F(shellStartup, TheWelcomeScreenShowsItsTextsUntilAKeyIsPressed) {
  // Without the company file ZEB refuses the directory before it shows anything.
  files::PRMMST.create();
  screen::push_action([] {
    EXPECT_EQ(text_at(3, 40, 19), "W E L C O M E   T O");
    EXPECT_EQ(text_at(5, 32, 22), "T H E  T I L L M O R A");
    EXPECT_EQ(screen::char_at(4, 28), 0xDA) << "the title's box starts at row 4, column 28";
    EXPECT_EQ(text_at(6, 44, 12), "Version 1.41");
    EXPECT_EQ(screen::char_at(10, 4), 0xC9) << "the description's box starts at row 10";
    for (int r = 11; r <= 14; ++r) EXPECT_NE(text_at(r, 6, 10), std::string(10, ' ')) << "row " << r;
    EXPECT_NE(screen::row_text(11).find("retail and"), std::string::npos);
    EXPECT_NE(screen::row_text(14).find("customer and supplier"), std::string::npos);
    EXPECT_EQ(text_at(25, 28, 5), "Press");
    EXPECT_EQ(text_at(25, 35, 7), ">Enter<");
    EXPECT_EQ(text_at(25, 44, 11), "to Continue");
    EXPECT_NE(attr_at(25, 36), 0x1B) << "Enter is highlighted";
    EXPECT_EQ(attr_at(1, 1), 0x1B);
    EXPECT_EQ(attr_at(24, 80), 0x1B) << "light cyan on blue over the whole screen";
    EXPECT_FALSE(files::TAXMST.is_open()) << "the files are checked after the key";
  });
  // The check window waits for no key, so no action can catch it; it has to be found afterwards
  // among the recorded screens.
  record();
  feed({'x'});  // any key continues
  screen::push_action([] { EXPECT_FALSE(on_screen("W E L C O M E")); });
  then_quit();
  ZEB();
  bool check_window = false;
  // The cells count from 0, so 4 * 80 + 23 is row 5, column 24, the corner of the window's box.
  for (const Cells& c : frames)
    if (text_of(c, 6, 28, 27) == "Wait... Checking Data Files" && c[4 * 80 + 23].ch == 0xC9) check_window = true;
  EXPECT_TRUE(check_window) << "the check window (double box at row 5, column 24) was shown";
}

TEST_F(shellStartup, AFirstRunWithOnlyTheCompanyFileCreatesTheOtherFilesAndOpensTheMenu) {
  ASSERT_EQ(files::PRMMST.create(), 0);
  start([] {
    for (KeyedFile* f : files::all()) {
      EXPECT_TRUE(fs::exists(f->file_name())) << f->file_name();
      EXPECT_TRUE(f->is_open()) << f->file_name();
    }
    CFGRecord blank;
    CLEAR(blank);
    // get fills CFG with record 1, which is then compared with a cleared record.
    EXPECT_EQ(files::RP3CNFG.get(1), 0);
    EXPECT_TRUE(CFG == blank) << "the configuration record is added blank";
    EXPECT_NE(files::RP3CNFG.get(2), 0) << "and it is the only one";
    // No slot names a printer: plain text, which prints on any queue.
    EXPECT_EQ(CURPRINTER.trimmed(), "PLAIN TEXT");
    EXPECT_EQ(CURPORT.trimmed(), "LPT1");
    // Start-up leaves the name in small letters; the menu sets DEVICE.PRN in capitals when a
    // procedure is chosen.
    EXPECT_EQ(REPORTDEVICE.trimmed(), "device.prn");
    EXPECT_EQ(PRINTTOSCREEN.trimmed(), "Y");
    EXPECT_EQ(text_at(2, 22, 15), "T I L L M O R A") << "the main menu is open";
    EXPECT_FALSE(on_screen("Wait... Checking")) << "the check window is closed";
  });
}

TEST_F(shellStartup, ADirectoryWithoutTheCompanyFileIsRefusedBeforeAnythingIsCreated) {
  // This key must still be in the queue at the end, which proves that the refusal came before the
  // welcome screen asked for one.
  feed({ENTER});
  try {
    ZEB();
    ADD_FAILURE() << "start-up went on without the company file";
  } catch (const NotADataDirectory& e) {
    const std::string said = e.what();
    EXPECT_NE(said.find(fs::current_path().string()), std::string::npos) << said;
    EXPECT_NE(said.find("not a shop's data directory"), std::string::npos) << said;
    EXPECT_NE(said.find("tillmora-setup DIR"), std::string::npos) << said;
  }
  EXPECT_TRUE(fs::is_empty(".")) << "no data file is created";
  for (KeyedFile* f : files::all()) EXPECT_FALSE(f->is_open()) << f->file_name();
  EXPECT_FALSE(on_screen("W E L C O M E")) << "nothing is shown";
  EXPECT_EQ(screen::keys_left(), 1u) << "no key is read";
}

TEST_F(shellStartup, ADamagedBusinessFileStaysClosedWithoutStoppingStartUp) {
  files::PRMMST.create();
  write_junk("TAXMST.DAT");
  feed({ENTER});
  screen::push_action([] { EXPECT_TRUE(on_screen("CANNOT OPEN TAXMST.DAT - RUN REBUILD KEYS")); });
  start([] {
    EXPECT_FALSE(files::TAXMST.is_open());
    EXPECT_TRUE(files::CSTMST.is_open());
    EXPECT_FALSE(on_screen("Program Stop"));
  });
  EXPECT_EQ(files::TAXMST.get(1), FILE_NOT_OPEN) << "its first operation reports it";
}

// The files start-up could not open are named on line 25 until a key is pressed, with the way to
// repair them; their tables then say so instead of listing nothing.
TEST_F(shellStartup, FilesThatCannotBeOpenedAreNamedOnLine25AndTheirTablesSaySo) {
  // Creates the files, so that the customer table holds a real record before its file is damaged.
  open_all();
  CLEAR(CST);
  CST.CD = "C1";
  ASSERT_EQ(files::CSTMST.add(), 0);
  close_all();
  {
    // Opened for reading and writing, the file is not cut to nothing: just its first 16 bytes
    // change and the customer's data stays behind them.
    std::fstream f("CSTMST.DAT", std::ios::in | std::ios::out | std::ios::binary);
    f.write(std::string(16, 'Z').data(), 16);  // the file no longer says what it is
  }
  write_junk("VNDITM.DAT");
  fs::remove("RMA.DAT");  // a missing file is created, not named
  record();
  feed({"x"});
  screen::push_action([] {
    EXPECT_FALSE(on_screen("T I L L M O R A")) << "the menu comes after a key";
    EXPECT_FALSE(files::CSTMST.is_open());
  });
  feed({"x"});  // any key goes on to the menu
  screen::push_action([] { EXPECT_FALSE(on_screen("CANNOT OPEN")); });
  then_quit();
  ZEB();
  EXPECT_EQ(screen::keys_left(), 0u);
  // The two damaged files share one message, and RMA.DAT, created again, is not in it.
  EXPECT_EQ(line25_messages(),
            std::vector<std::string>{centre("CANNOT OPEN CSTMST.DAT VNDITM.DAT - RUN REBUILD KEYS", 80)});
  EXPECT_TRUE(files::RMA.is_open());
  // The customer table: the message, and no add form as if the shop had no customers.
  const std::string before = contents_of("CSTMST.DAT");
  // ZEB has returned by now and the table is called directly. The action sees the message, and the
  // Enter after it closes the message.
  screen::push_action([] { EXPECT_TRUE(on_screen("FILE NOT OPEN: CSTMST.DAT - RUN REBUILD KEYS")); });
  feed({ENTER});
  CSTTBL();
  EXPECT_EQ(screen::keys_left(), 0u);
  EXPECT_FALSE(on_screen("Record will be Added"));
  EXPECT_FALSE(on_screen("FILE NOT OPEN"));
  // Opening the table must not write to the damaged file, since a repair still needs what is in
  // it.
  EXPECT_EQ(contents_of("CSTMST.DAT"), before);
}

TEST_F(shellStartup, ManyFilesThatCannotBeOpenedAreCountedWhereTheirNamesDoNotFit) {
  files::PRMMST.create();
  // Eight files are damaged, and three are named with +5 MORE. That text is 71 characters long; a
  // fourth name with its blank would make it 82, more than the 80 columns of the line.
  for (const char* name : {"TAXMST", "CSTMST", "VNDMST", "ITMMST", "VNDITM", "SRLMST", "INVOICE", "INVITM"})
    write_junk(std::string(name) + ".DAT");
  record();
  feed({ENTER});  // the welcome screen; start()'s key then ends the message
  start();
  EXPECT_EQ(line25_messages(),
            std::vector<std::string>{centre(
                "CANNOT OPEN TAXMST.DAT CSTMST.DAT VNDMST.DAT +5 MORE - RUN REBUILD KEYS", 80)});
}

TEST_F(shellStartup, DeletedKeyIndexesShowTheirMessagesOnLine25InReverseWhileRebuilt) {
  open_all();
  // Records, so that the rebuild has keys to make.
  CLEAR(ITM);
  ITM.CDGRP = "AA01WIDGET";
  ASSERT_EQ(files::ITMMST.add(), 0);
  close_all();
  // Three files of different kinds lose their indexes, while their data stays whole, so start-up
  // rebuilds them without asking for a key.
  drop_key_indexes(files::CSTTYP);
  drop_key_indexes(files::ITMMST);
  drop_key_indexes(files::RP3PNTR);
  record();
  start();
  const std::vector<std::string> shown = line25_messages();
  EXPECT_EQ(shown,
            (std::vector<std::string>{centre("REBUILDING KEY FILES FOR CST TYPES ", 80),
                                      centre("REBUILDING KEY FILES FOR ITEM MASTER", 80),
                                      centre("REBUILDING KEY FILES FOR RP3PNTR", 80)}));
  // The trailing blank of the customer types' text counts in its centring.
  ASSERT_FALSE(shown.empty());
  // With the blank the text has 35 characters, and (80 - 35) / 2 gives 22 blanks before it.
  // Without the blank it would have 34, and the R would stand at 23.
  EXPECT_EQ(shown.front().find('R'), 22u);
  for (KeyedFile* f : {&files::CSTTYP, &files::ITMMST, &files::RP3PNTR}) {
    // A file without its indexes is refused by share with a rebuild code, so closing it and
    // getting 0 on opening it again shows that the indexes were stored.
    f->close();
    EXPECT_EQ(f->share(), 0) << f->file_name() << " has its keys again";
  }
  // The item was added in capitals; finding it by small letters shows that the rebuilt key still
  // ignores case.
  ITM.CDGRP = "aa01widget";
  EXPECT_EQ(files::ITMMST.get(ITM_KEY), 0);
}

TEST_F(shellStartup, APrinterFileThatCannotBeOpenedStopsUntilTheOperatorEndsTheProgram) {
  files::PRMMST.create();
  write_junk("RP3PORT.DAT");
  feed({ENTER});
  // Enter does not get past this message, however often it is pressed, because start-up does not
  // go on without this file.
  for (int i = 0; i < 3; ++i) {
    screen::push_action([] { EXPECT_TRUE(on_screen("RP3PORT: INVALID DATA FILE")); });
    feed({ENTER});  // "continue" shows it again
  }
  screen::push_action([] { EXPECT_TRUE(on_screen("RP3PORT: INVALID DATA FILE")); });
  feed({ESC});
  // Esc ends the program by an exception thrown through ZEB, so the menu is not reached and no
  // exit keys are queued.
  EXPECT_THROW(ZEB(), ProgramExit);
  EXPECT_EQ(screen::keys_left(), 0u);
}

// last is the letter of the slot used last, and a to d are the printers named in the four slots.
// The ports are the same in every case, LPT1 to LPT4 in slot order, so the port shows which slot
// was taken.
struct SlotCase {
  const char* last;
  const char* a;
  const char* b;
  const char* c;
  const char* d;
  const char* printer;  // expected current printer
  const char* port;
};

class shellPrinterSlots : public shellStartup, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(shellPrinterSlots, TheCurrentPrinterComesFromTheConfigurationRecord) {
  const SlotCase& p = GetParam();
  ASSERT_EQ(files::PRMMST.create(), 0);
  // The file is made before start-up, which then finds this record instead of adding a blank one.
  ASSERT_EQ(files::RP3CNFG.create(), 0);
  ASSERT_EQ(files::RP3CNFG.share(), 0);
  CLEAR(CFG);
  CFG.LASTPNTR = p.last;
  CFG.PNTRA = p.a;
  CFG.PNTRB = p.b;
  CFG.PNTRC = p.c;
  CFG.PNTRD = p.d;
  CFG.PORTA = "LPT1";
  CFG.PORTB = "LPT2";
  CFG.PORTC = "LPT3";
  CFG.PORTD = "LPT4";
  ASSERT_EQ(files::RP3CNFG.add(), 0);
  files::RP3CNFG.close();
  // Empties the record in memory, so the values start-up uses must come from the file.
  CLEAR(CFG);
  start();
  EXPECT_EQ(CURPRINTER.trimmed(), p.printer);
  EXPECT_EQ(CURPORT.trimmed(), p.port);
  EXPECT_NE(files::RP3CNFG.get(2), 0) << "the record is only read";
}

// A selected slot that names a printer wins, even if earlier slots name one too. If it is empty,
// the search goes from A to D: with A selected and just C and D filled, C gives OKI on LPT3. The
// letter must be a capital, so "a" falls to slot D.
INSTANTIATE_TEST_SUITE_P(
    Slots, shellPrinterSlots,
    ::testing::Values(SlotCase{"A", "PLAIN TEXT", "HP LASERJET", "", "EPSON FX SERIES", "PLAIN TEXT", "LPT1"},
                      SlotCase{"B", "PLAIN TEXT", "HP LASERJET", "", "", "HP LASERJET", "LPT2"},
                      SlotCase{"C", "PLAIN TEXT", "", "OKI", "HP LASERJET", "OKI", "LPT3"},
                      // Any other letter selects slot D.
                      SlotCase{"X", "PLAIN TEXT", "", "", "EPSON FX SERIES", "EPSON FX SERIES", "LPT4"},
                      SlotCase{"a", "PLAIN TEXT", "", "", "HP LASERJET", "HP LASERJET", "LPT4"},
                      // The selected slot names no printer: the first slot that names one.
                      SlotCase{"", "", "HP LASERJET", "OKI", "", "HP LASERJET", "LPT2"},
                      SlotCase{"A", "", "", "OKI", "EPSON FX SERIES", "OKI", "LPT3"},
                      SlotCase{"D", "PLAIN TEXT", "", "", "", "PLAIN TEXT", "LPT1"},
                      // No slot names one: plain text on LPT1.
                      SlotCase{"B", "", "", "", "", "PLAIN TEXT", "LPT1"}));

}  // namespace
}  // namespace tillmora::testing
