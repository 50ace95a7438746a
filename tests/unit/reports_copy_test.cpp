// Copying a report file to a printer or disk file: control-code escapes, 255-byte blocks,
// copies and the cancel mark; and the shipped printer definitions and port list.
#include <gtest/gtest.h>

#include <stdexcept>

#include "files/install.h"
#include "reports/print_copy.h"
#include "reports_test_support.h"

using namespace tillmora;
using test_support::TempDir;
using test_support::write_bytes;

namespace {

// Gives the marker followed by the code as one raw byte, so esc(15) is two bytes ending in 0x0F,
// not the digits 1 and 5. The length is kept by the string, so the zero byte of esc(0) survives.
std::string esc(int code) { return std::string{kControlEscape, static_cast<char>(code)}; }

class reports_copy : public ::testing::Test {
 protected:
  // The directory must stay declared before source, since members are set up in order and source
  // is a path inside it.
  TempDir dir;
  std::filesystem::path source = dir / "DEVICE.PRN";
  MemoryDestination out;
  // Counted on every call of control, known code or not, and never reset, so a test sees the total
  // over all its copies.
  int lookups = 0;
  // Strings as a printer record stores them: padded with blanks.
  ControlStrings control = [this](int code) -> std::string {
    ++lookups;
    switch (code) {
      case 3:
        return "\x1bP        ";
      case 15:
        // The literal is cut in two because \x takes every hex digit that follows: "\x1bE" would
        // be read as the single value 0x1BE.
        return "\x1b"
               "E";
      case 16:
        return "\x1b"
               "F";
      case 20:
        return "          ";  // a blank string sends nothing
      case 35:
        return "<35>";
      default:
        return "";
    }
  };
  CancelCheck never = [] { return false; };

  CopyResult copy(const std::string& content, int copies = 1, const CancelCheck& cancel = {}) {
    write_bytes(source, content);
    // The default argument is an empty function, which must not be called, so never stands in for
    // it.
    return copy_report(source, out, copies, control, cancel ? cancel : never);
  }
};

TEST_F(reports_copy, EmptyReportSendsNothing) {
  int polls = 0;
  // The comma expression counts the poll and then yields false, so no cancel is ever requested.
  CopyResult r = copy("", 3, [&] { return ++polls, false; });
  EXPECT_EQ(r.outcome, CopyOutcome::Done);
  EXPECT_EQ(out.bytes, "");
  // An empty string of bytes could also come from zero-length writes; the write count rules those
  // out too.
  EXPECT_EQ(out.writes, 0u);
}

TEST_F(reports_copy, EscapesBecomeTheirControlStrings) {
  // The string for code 3 is stored with trailing blanks, yet PICA must follow ESC P directly:
  // padding is not sent.
  copy("A" + esc(15) + "BOLD" + esc(16) + esc(3) + "PICA" + esc(35));
  EXPECT_EQ(out.bytes,
            "A\x1b"
            "EBOLD\x1b"
            "F\x1bPPICA<35>");
}

TEST_F(reports_copy, BlankAndUnknownCodesAddNothing) {
  // With 0x07 as the marker, esc(7) is two equal bytes. The second has to be taken as the code; if
  // it opened a new escape, the "u" after it would be swallowed.
  copy("x" + esc(20) + "y" + esc(0) + "z" + esc(36) + "w" + esc(200) + "v" + esc(7) + "u");
  EXPECT_EQ(out.bytes, "xyzwvu");
}

TEST_F(reports_copy, EscapeSplitAcrossTwoBlocksIsReplaced) {
  // 0x07 is the 255th byte: the last of the first block; its code opens the second block.
  std::string content = std::string(254, 'a') + esc(15) + "zz" + std::string(300, 'b');
  copy(content);
  EXPECT_EQ(out.bytes, std::string(254, 'a') +
                           "\x1b"
                           "E" +
                           "zz" + std::string(300, 'b'));
  // The second block is the code byte and 254 plain bytes. Replacing the code by two bytes makes
  // 256, one more than a block, so the expanded text has to be cut again.
  EXPECT_LE(out.largest_write, kCopyBlock);
}

TEST_F(reports_copy, EscapeAtTheVeryEndSendsNothing) {
  // A marker with no code after it is dropped; it must not reach the printer as a raw 0x07.
  copy("end" + std::string(1, kControlEscape));
  EXPECT_EQ(out.bytes, "end");
}

TEST_F(reports_copy, NineCopiesEachExpandedAnew) {
  std::string content = std::string(400, '.') + esc(15) + "X" + esc(16) + "\r\n\f";
  CopyResult r = copy(content, 9);
  EXPECT_EQ(r.outcome, CopyOutcome::Done);
  EXPECT_EQ(r.copies_done, 9);
  std::string one = std::string(400, '.') +
                    "\x1b"
                    "EX\x1b"
                    "F\r\n\f";
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += one;
  EXPECT_EQ(out.bytes, nine);
  // Two escapes a copy times nine copies gives 18.
  EXPECT_EQ(lookups, 18);  // the strings are asked for in every copy
}

TEST_F(reports_copy, CancelDuringTheThirdOfFiveCopiesWritesOneMark) {
  // Three blocks a copy, two polls a block: polls 1 to 12 are copies 1 and 2; poll 14 comes
  // after the first block of copy 3.
  std::string content = std::string(255, '1') + std::string(255, '2') + std::string(100, '3');
  int polls = 0;
  // True at poll 14 alone: a copy that ignored it and polled again would be told to go on, and the
  // later checks would show it.
  CopyResult r = copy(content, 5, [&] { return ++polls == 14; });
  EXPECT_EQ(r.outcome, CopyOutcome::Cancelled);
  // Only complete copies count; the block of copy 3 already sent does not make it a third.
  EXPECT_EQ(r.copies_done, 2);
  EXPECT_EQ(polls, 14);  // nothing is asked after the cancel
  EXPECT_EQ(out.bytes, content + content + std::string(255, '1') + cancel_mark());
}

TEST_F(reports_copy, CancelBeforeTheFirstBlockSendsOnlyTheMark) {
  CopyResult r = copy("REPORT", 1, [] { return true; });
  EXPECT_EQ(r.outcome, CopyOutcome::Cancelled);
  EXPECT_EQ(out.bytes, cancel_mark());
}

TEST_F(reports_copy, CancelMarkIsPaddedTo255Bytes) {
  std::string m = cancel_mark();
  ASSERT_EQ(m.size(), 255u);
  // The text is 13 characters, and the two control bytes make 15, which leaves 240 blanks to reach
  // 255.
  EXPECT_EQ(m.substr(0, 15), "((Cancelled))\x12\x0C");
  EXPECT_EQ(m.substr(15), std::string(240, ' '));
}

TEST_F(reports_copy, MissingReportFileFails) {
  // Calls copy_report directly, because the fixture's copy() would first create the file that has
  // to be absent.
  CopyResult r = copy_report(dir / "NONE.PRN", out, 1, control, never);
  EXPECT_EQ(r.outcome, CopyOutcome::Failed);
  EXPECT_NE(r.error.find("NONE.PRN"), std::string::npos);
}

TEST_F(reports_copy, ExpandingDestinationWritesPiecesOf255) {
  auto inner = std::make_unique<MemoryDestination>();
  // Taken before the move, since d owns the destination afterwards; the pointer may be used only
  // while d exists.
  auto* seen = inner.get();
  ExpandingDestination d(std::move(inner), control);
  // The marker ends one write and its code opens the next, so the destination has to remember an
  // open escape between calls.
  d.write(std::string(254, 'x') + std::string(1, kControlEscape));
  d.write(std::string(1, '\x0F') + std::string(600, 'y'));
  // The bytes are checked after close(), so the test does not depend on how much a write may hold
  // back.
  d.close();
  EXPECT_EQ(seen->bytes, std::string(254, 'x') +
                             "\x1b"
                             "E" +
                             std::string(600, 'y'));
  EXPECT_LE(seen->largest_write, kCopyBlock);
}

// ---- printer definitions ----

const PrinterDefinition* find(const std::vector<PrinterDefinition>& all, const std::string& name) {
  // The match is exact, and the result points into the caller's vector, so that vector must
  // outlive it. Callers assert that it is not null before using it.
  for (const auto& p : all)
    if (p.name == name) return &p;
  return nullptr;
}

TEST(reports_printers, ShippedDefinitionsFitTheirFields) {
  std::string path = shipped_file("printers.txt");
  ASSERT_FALSE(path.empty()) << "share/printers.txt not found";
  auto printers = load_printer_definitions(path);
  ASSERT_GE(printers.size(), 3u);
  for (const auto& p : printers) {
    EXPECT_LE(p.name.size(), kPrinterNameWidth) << p.name;
    // The arrays count from 0 but control codes count from 1, hence control(i + 1) below for
    // strings[i].
    for (int i = 0; i < kControlStrings; ++i) {
      const std::string& s = p.strings[static_cast<std::size_t>(i)];
      EXPECT_LE(s.size(), kControlFields[static_cast<std::size_t>(i)].width)
          << p.name << " " << kControlFields[static_cast<std::size_t>(i)].name;
      EXPECT_EQ(s.find('\0'), std::string::npos) << p.name;
      EXPECT_EQ(p.control(i + 1), s) << "a string that ends in a blank would lose it";
    }
  }
  const PrinterDefinition* plain = find(printers, "PLAIN TEXT");
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->sends_control_strings());
}

TEST(reports_printers, EpsonAndLaserCodes) {
  auto printers = load_printer_definitions(shipped_file("printers.txt"));
  const PrinterDefinition* fx = find(printers, "EPSON FX SERIES");
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->sends_control_strings());
  EXPECT_EQ(fx->control(1).substr(0, 2), "\x1b@");
  struct Code {
    int n;
    const char* bytes;
  };
  // Codes 10 and 12 share one string, so two codes may send the same bytes. Code 21 is not checked
  // here.
  for (Code c : {Code{3, "\x1bP"},
                 Code{4, "\x1bM"},
                 Code{5, "\x0F"},
                 Code{6, "\x12"},
                 Code{7, "\x1bW1"},
                 Code{8, "\x1bW0"},
                 Code{9, "\x1bS0"},
                 Code{10, "\x1bT"},
                 Code{11, "\x1bS1"},
                 Code{12, "\x1bT"},
                 Code{13, "\x1bG"},
                 Code{14, "\x1bH"},
                 Code{15,
                      "\x1b"
                      "E"},
                 Code{16,
                      "\x1b"
                      "F"},
                 Code{17,
                      "\x1b"
                      "4"},
                 Code{18,
                      "\x1b"
                      "5"},
                 Code{19, "\x1bx0"},
                 Code{20, "\x1bx1"},
                 Code{22, "\x1b-1"},
                 Code{23, "\x1b-0"}})
    EXPECT_EQ(fx->control(c.n), c.bytes) << "EPSON FX code " << c.n;
  // Codes just outside 1 to 35 give an empty string rather than an error.
  EXPECT_EQ(fx->control(0), "");
  EXPECT_EQ(fx->control(36), "");

  const PrinterDefinition* pcl = find(printers, "HP LASERJET (PCL)");
  ASSERT_NE(pcl, nullptr);
  for (Code c : {Code{2,
                      "\x1b"
                      "E"},
                 Code{3, "\x1b(s10H"}, Code{4, "\x1b(s12H"}, Code{5, "\x1b(s16.66H"},
                 Code{13, "\x1b(s3B"}, Code{14, "\x1b(s0B"}, Code{17, "\x1b(s1S"},
                 Code{18, "\x1b(s0S"}, Code{22, "\x1b&d0D"}, Code{23, "\x1b&d@"}})
    EXPECT_EQ(pcl->control(c.n), c.bytes) << "PCL code " << c.n;
  EXPECT_EQ(pcl->control(1).substr(0, 2),
            "\x1b"
            "E");
}

TEST(reports_printers, ShippedPortList) {
  EXPECT_EQ(load_port_names(shipped_file("ports.txt")),
            (std::vector<std::string>{"LPT1", "LPT2", "LPT3", "LPT4"}));
}

TEST(reports_printers, ByteNotation) {
  TempDir dir;
  // After C++ unescaping the first value ends in \x1b, \\, \< and <SP>x, which decode to ESC, a
  // backslash, a plain < and a blank before x. The lines end in CR LF and in LF alone, and one
  // field name is in lower case; all are accepted.
  write_bytes(dir / "p.txt",
              "# comment\r\n[TEST]\r\nSETUPX = <ESC>(s16.66H\\x1b\\\\\\<<SP>x\r\n"
              "usr1_begx = <DEL><FF>a b\n");
  auto p = load_printer_definitions(dir / "p.txt");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].control(1), "\x1b(s16.66H\x1b\\< x");
  EXPECT_EQ(p[0].control(28),
            "\x7f\x0c"
            "a b");
}

TEST(reports_printers, MistakesNameTheLine) {
  struct Bad {
    const char* text;
    const char* says;
  };
  // The pair [A] and [a] shows that printer names are compared without regard to case. The long
  // name has 21 letters, and its message must state the limit of 20.
  for (Bad b : {Bad{"[A]\nNOSUCHX = 1\n", "line 2"}, Bad{"[A]\nPICAX = 12345678901\n", "PICAX"},
                Bad{"[A]\n[a]\n", "twice"}, Bad{"SETUPX = <ESC>\n", "before"},
                Bad{"[A]\nPICAX = <ESCAPE>\n", "byte name"}, Bad{"[A]\nPICAX = \\q\n", "backslash"},
                Bad{"[A]\nPICAX = x<SP>\n", "blank"}, Bad{"[A]\nPICAX = \\x00\n", "NUL"},
                Bad{"[ABCDEFGHIJKLMNOPQRSTU]\n", "20"}, Bad{"[A]\nPICAX = 1\nPICAX = 2\n", "twice"},
                Bad{"[A]\nSETUPX <ESC>\n", "FIELD = bytes"}}) {
    TempDir dir;
    write_bytes(dir / "p.txt", b.text);
    try {
      load_printer_definitions(dir / "p.txt");
      // This records a failure without leaving the loop, so one wrongly accepted text does not
      // hide the remaining cases.
      ADD_FAILURE() << "accepted: " << b.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(load_printer_definitions("/nonexistent/printers.txt"), std::runtime_error);
  TempDir dir;
  // The first line is good, yet the load must throw: one bad line refuses the whole list.
  write_bytes(dir / "ports.txt", "LPT1\nLPT12\n");
  EXPECT_THROW(load_port_names(dir / "ports.txt"), std::runtime_error);
}

}  // namespace
