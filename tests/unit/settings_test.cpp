// The one reader of settings files and its rule, as each file's reader applies it: tillmora.conf
// (setting), PORTS.CFG (the print ports), the printer definitions and the port list.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/settings.h"
#include "reports/destinations.h"
#include "reports/print_copy.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::TempDir;

namespace {

// Checks read_settings_file, which hands each line it keeps to a callback as text, key, value and
// line number, and then the readers of settings, print ports, printer definitions and port names.
// A table covers the rule for single lines; the later tests write whole files and look at what
// each reader makes of them. Tests that write files construct a TempDir first and use relative
// names. Files are written in binary so that a "\r" reaches the reader unchanged, and the
// temporary stream is closed at the end of the statement, before any reader opens the file.
void write_file(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

struct LineCase {
  const char* name;
  const char* line;
  const char* text;  // nullptr: the line is left out
  // Key and value are both empty when no name stands before an equals sign, even for " = value",
  // whose text is still reported.
  const char* key;
  const char* value;
};

class SettingsRule : public ::testing::TestWithParam<LineCase> {};

TEST_P(SettingsRule, EachLineOfAFile) {
  const LineCase& c = GetParam();
  TempDir dir;
  // The line under test is the second of three, so the good lines around it show that it neither
  // stops the read nor upsets the count.
  write_file("x.cfg", std::string("first = 1\n") + c.line + "\nlast = 2\n");
  std::vector<SettingsLine> seen;
  std::vector<std::string> texts, keys, values;
  ASSERT_TRUE(read_settings_file("x.cfg", [&](const SettingsLine& l) {
    // The copies kept in seen serve only for their line numbers; the strings are copied separately
    // during the call, so the checks below do not depend on the line's text outliving it.
    seen.push_back(l);
    texts.emplace_back(l.text);
    keys.emplace_back(l.key);
    values.emplace_back(l.value);
  }));
  if (!c.text) {
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].number, 3) << "lines are counted whether left out or not";
    return;
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].number, 2);
  EXPECT_EQ(texts[1], c.text);
  EXPECT_EQ(keys[1], c.key);
  EXPECT_EQ(values[1], c.value);
}

// A '#' starts a comment at the start of a line or after a blank, so "a#b" stays whole. The first
// '=' splits the line and later ones belong to the value. The names become part of the test names,
// so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsRule,
    ::testing::Values(LineCase{"Blank", "", nullptr, "", ""}, LineCase{"Blanks", "    ", nullptr, "", ""},
                      LineCase{"CarriageReturnOnly", "\r", nullptr, "", ""},
                      LineCase{"Comment", "# a = b", nullptr, "", ""},
                      LineCase{"IndentedComment", "   # note", nullptr, "", ""},
                      LineCase{"Setting", "name = value", "name = value", "name", "value"},
                      LineCase{"NoBlanks", "name=value", "name=value", "name", "value"},
                      LineCase{"WindowsLineEnd", "name = value\r", "name = value", "name", "value"},
                      LineCase{"CommentAfterTheValue", "name = value  # why", "name = value", "name", "value"},
                      LineCase{"HashInsideAWord", "name = a#b", "name = a#b", "name", "a#b"},
                      LineCase{"EmptyValue", "name =", "name =", "name", ""},
                      LineCase{"SecondEqualsIsValue", "name = a = b", "name = a = b", "name", "a = b"},
                      LineCase{"NoEquals", "just words", "just words", "", ""},
                      LineCase{"NothingBeforeEquals", " = value", "= value", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFiles, AMissingFileIsToldApart) {
  TempDir dir;
  int calls = 0;
  EXPECT_FALSE(read_settings_file("none.cfg", [&](const SettingsLine&) { ++calls; }));
  EXPECT_EQ(calls, 0);
}

TEST(SettingsFiles, TheSettingsOfTheDataDirectory) {
  TempDir dir;
  write_file("tillmora.conf",
             "# settings\nbroken line\npdf_lines = 60   # a short page\nesc_delay = 50\r\nesc_delay = 70\n");
  EXPECT_EQ(setting("pdf_lines"), "60");
  EXPECT_EQ(setting("esc_delay"), "50") << "the first line naming a setting holds";
  // A line without '=' sets nothing and does not end the read: pdf_lines, on the line after it, is
  // still found.
  EXPECT_EQ(setting("broken line"), "");
}

TEST(SettingsFiles, BadLinesAreNamedWithTheirNumberInEachFile) {
  TempDir dir;
  // The two program paths lead nowhere, so the result does not hang on a print system installed on
  // the machine.
  const PrintEnvironment env{.data_dir = dir.path(), .lp = "/nonexistent/lp", .lpstat = "/nonexistent/lpstat"};
  write_file("PORTS.CFG", "# ports\n\nLPT1 = out.prn  # the first printer\nLPT2 =\n");
  EXPECT_NE(printer_status("LPT1", env).text.find("PORTS.CFG line 4: expected PORT = TARGET"), std::string::npos);
  write_file("PORTS.CFG", "LPT1 = out.prn  # the first printer\n");
  EXPECT_TRUE(printer_status("LPT1", env).ready()) << printer_status("LPT1", env).text;

  write_file("printers.txt", "# printers\n[EPSON]  # dot matrix\nPICAX = <ESC>P  # pica\n\nPICA <ESC>P\n");
  // Caught by hand rather than with EXPECT_THROW so that the message, with its file name and line
  // number, can be compared in full.
  try {
    load_printer_definitions("printers.txt");
    ADD_FAILURE() << "a line without '=' is refused";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "printers.txt line 5: expected FIELD = bytes");
  }
  write_file("printers.txt", "[EPSON]  # dot matrix\r\nPICAX = <ESC>P  # pica\r\n");
  const auto printers = load_printer_definitions("printers.txt");
  // An ASSERT, because the next lines index the first printer.
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].name, "EPSON");
  // The written <ESC> becomes the single byte 0x1b, so the value is two bytes long, with the
  // comment and the "\r" gone.
  EXPECT_EQ(printers[0].strings[2], "\x1bP");

  // In this file a line without '=' is the normal form: the line's text is the port name.
  write_file("ports.txt", "LPT1\n# more\nCOM1   # the serial port\n");
  EXPECT_EQ(load_port_names("ports.txt"), (std::vector<std::string>{"LPT1", "COM1"}));
}

}  // namespace
