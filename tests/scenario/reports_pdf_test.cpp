// PDF copies of documents and reports: the same report copied from the routing menu to a text
// file and to a .PDF file; the PDF's text (pdftotext -layout) must match the text copy page for
// page, and a picture of its first page (pdftoppm) must have print in all four quarters. The
// printer's bold, condensed and expanded strings are checked on the laid-out pages.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <variant>
#include <string>
#include <vector>

#include "files/dates.h"
#include "files/text.h"
#include "reports/aging.h"
#include "reports/documents.h"
#include "reports/pdf_copy.h"
#include "scenario/reports_routing_fixture.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

using Lines = std::vector<std::string>;

// Runs a tool by its argument vector; false when it could not run or failed.
bool run_tool(std::vector<std::string> args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// A text split into pages (at form feeds; a last empty page left out) of lines, each without its
// trailing blanks, the blank lines at either end of a page dropped and the common indentation of
// the page taken away: what pdftotext can tell of a page's layout.
std::vector<Lines> pages_of(const std::string& text) {
  std::vector<Lines> pages;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t ff = text.find('\f', start);
    const std::string page = text.substr(start, ff == std::string::npos ? std::string::npos : ff - start);
    start = ff == std::string::npos ? text.size() : ff + 1;
    Lines lines;
    std::size_t s = 0;
    for (std::size_t nl; s <= page.size(); s = nl + 1) {
      nl = page.find('\n', s);
      if (nl == std::string::npos) nl = page.size();
      lines.push_back(rstrip(page.substr(s, nl - s)));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    std::size_t indent = std::string::npos;
    for (const auto& l : lines)
      if (!l.empty()) indent = std::min(indent, l.find_first_not_of(' '));
    for (auto& l : lines) l = l.empty() ? l : l.substr(indent);
    if (!lines.empty() || ff != std::string::npos) pages.push_back(lines);
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

// The non-blank lines of a page (pdftotext puts its own number of blank lines between the rows),
// with each run of blanks made one when `words` is set.
Lines printed(const Lines& page, bool words) {
  Lines out;
  for (const auto& l : page) {
    if (l.empty()) continue;
    std::string t;
    for (char c : l)
      if (!(words && c == ' ' && !t.empty() && t.back() == ' ')) t.push_back(c);
    out.push_back(t);
  }
  return out;
}

// The grey picture (PGM, binary) as rows of pixels.
struct Picture {
  int width = 0, height = 0;
  std::string pixels;
  // Dark pixels in the quarter (qx, qy) of the picture, each 0 or 1.
  int dark_in(int qx, int qy) const {
    int n = 0;
    for (int y = qy * height / 2; y < (qy + 1) * height / 2; ++y)
      for (int x = qx * width / 2; x < (qx + 1) * width / 2; ++x)
        if (static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * width + x)]) < 128) ++n;
    return n;
  }
};

Picture read_pgm(const std::string& bytes) {
  Picture p;
  std::size_t at = 0;
  std::vector<int> header;
  // "P5", width, height, maximum, then one byte a pixel.
  if (bytes.compare(0, 2, "P5") != 0) return p;
  at = 2;
  while (header.size() < 3) {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    if (at < bytes.size() && bytes[at] == '#') {
      at = bytes.find('\n', at);
      continue;
    }
    int v = 0;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) v = v * 10 + (bytes[at++] - '0');
    header.push_back(v);
  }
  ++at;
  p.width = header[0];
  p.height = header[1];
  p.pixels = bytes.substr(at);
  if (p.pixels.size() < static_cast<std::size_t>(p.width * p.height)) p.width = p.height = 0;
  return p;
}

class PdfCopy : public RoutingTest {
 protected:
  // Runs the procedure and copies its report from the routing menu to copy.txt and to `pdf`.
  template <class Proc>
  void copies(Proc proc, const std::string& pdf = "copy.pdf") {
    run(
        [&] {
          for (const std::string& name : {std::string("copy.txt"), pdf}) {
            screen::push_key('D');
            screen::push_key(ENTER);
            for (int i = 0; i < 30; ++i) screen::push_key(DEL);  // the last name goes
            screen::type(name);
            for (int k : {ENTER, ENTER}) screen::push_key(k);
          }
          screen::push_key(ESC);
          proc();
        },
        {});
  }

  // The text copy and the PDF agree page for page; returns the number of pages. Told the width of
  // a column (a Letter page's 540 points between its margins over 80 columns), pdftotext gives
  // back every blank; without it, it keeps one blank between words on a line, and the words and
  // lines must still be the same.
  std::size_t expect_same_pages(const std::string& pdf = "copy.pdf") {
    const std::string text = cp437_to_utf8(read_file("copy.txt"));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
    const std::vector<Lines> want = pages_of(text);
    for (bool fixed : {true, false}) {
      std::vector<std::string> args = {"pdftotext", "-layout", "-enc", "UTF-8", pdf, "copy-pdf.txt"};
      if (fixed) args.insert(args.begin() + 2, {"-fixed", "6.75"});
      EXPECT_TRUE(run_tool(args));
      const std::vector<Lines> got = pages_of(read_file("copy-pdf.txt"));
      EXPECT_EQ(got.size(), want.size()) << "pages";
      for (std::size_t p = 0; p < std::min(got.size(), want.size()); ++p)
        EXPECT_EQ(printed(got[p], !fixed), printed(want[p], !fixed)) << "page " << p + 1 << (fixed ? " with -fixed" : "");
    }
    return want.size();
  }

  void expect_print_in_every_quarter(const std::string& pdf = "copy.pdf") {
    ASSERT_TRUE(run_tool({"pdftoppm", "-gray", "-r", "50", "-f", "1", "-l", "1", "-singlefile", pdf, "page"}));
    const Picture pic = read_pgm(read_file("page.pgm"));
    ASSERT_GT(pic.width, 0);
    // Letter at 50 dots an inch.
    EXPECT_NEAR(pic.width, 425, 2);
    EXPECT_NEAR(pic.height, 550, 2);
    for (int qy = 0; qy < 2; ++qy)
      for (int qx = 0; qx < 2; ++qx) EXPECT_GT(pic.dark_in(qx, qy), 20) << "quarter " << qx << "," << qy;
  }

  static void company() {
    ASSERT_EQ(files::PRMMST.create(), 0);
    ASSERT_EQ(files::PRMMST.share(), 0);
    CLEAR(PRM);
    PRM.NAME = "Tillmora Test Shop";
    PRM.HEAD1 = "TILLMORA TEST SHOP";
    PRM.HEAD2 = "12 Main Street";
    PRM.FOOT1 = "Thank you for your business.";
    PRM.FOOT4 = "Goods remain ours until paid.";
    ASSERT_EQ(files::PRMMST.add(), 0) << ERROR();
  }
  static void customer(const char* cd, const char* name) {
    CLEAR(CST);
    CST.CD = cd;
    CST.NAME = name;
    CST.CONM = "Caf\x82 Buyer & Co";  // an accented letter of the character set
    CST.ADD1 = "1 Elm Road";
    CST.CITY = "Springfield";
    CST.STATE = "IL";
    CST.ZIP = "62701";
    CST.WRKPHONE = "555-0101";
    ASSERT_EQ(files::CSTMST.add(), 0) << ERROR();
  }
  static void invoice(int no, int32_t date, double amount, const char* cst = "C1") {
    CLEAR(INV);
    INV.INVNO = no;
    INV.DATE = date;
    INV.CSTCD = cst;
    INV.SHPCD = cst;
    INV.TAXCD = "T1";
    INV.TERMS = "Net 30";
    INV.INVAMT = amount;
    ASSERT_EQ(files::INVOICE.add(), 0) << ERROR();
  }
  static void line(int invno, int n) {
    CLEAR(INI);
    INI.INVNO = invno;
    INI.ITMCDGRP = "AB01W" + std::to_string(1000 + n);
    INI.QTY = 1 + n % 7;
    INI.RATE = 12.5 + n;
    ASSERT_EQ(files::INVITM.add(), 0) << ERROR();
  }
  void SetUp() override {
    RoutingTest::SetUp();
    company();
    CLEAR(TAX);
    TAX.CD = "T1";
    TAX.COUNTYNM = "North";
    TAX.TAXRATE = 8.25;
    ASSERT_EQ(files::TAXMST.add(), 0);
  }
};

TEST_F(PdfCopy, AnInvoiceOfSeveralPagesReadsAsItsTextCopyPageForPageAndFillsThePaper) {
  customer("C1", "Ann Buyer");
  invoice(501, day_number(2026, 3, 15), 0);
  for (int n = 0; n < 60; ++n) line(501, n);
  const INVRecord header = INV;
  copies([header] {
    INV = header;
    INVPRT();
  });
  EXPECT_GE(expect_same_pages(), 2u);
  expect_print_in_every_quarter();
}

TEST_F(PdfCopy, TheReceivablesAgingReadsAsItsTextCopyPageForPageInAnyCaseOfTheName) {
  for (int c = 0; c < 30; ++c) {
    const std::string cd = "C" + std::to_string(c);
    customer(cd.c_str(), ("Customer " + std::to_string(c)).c_str());
    for (int i = 0; i < 3; ++i) invoice(100 + c * 3 + i, today() - 20 * i - c, 100 + c + i, cd.c_str());
  }
  copies(ARREPORT, "copy.PdF");
  EXPECT_GE(expect_same_pages("copy.PdF"), 2u);
  expect_print_in_every_quarter("copy.PdF");
  // The characters the reports use came out in the monospaced font.
  ASSERT_TRUE(run_tool({"sh", "-c", "pdffonts copy.PdF > fonts.txt"}));
  EXPECT_NE(read_file("fonts.txt").find("DejaVuSansMono"), std::string::npos) << read_file("fonts.txt");
}

TEST_F(PdfCopy, ATextCopyOfTheSameNameWithoutThePdfEndingStaysPlainText) {
  write_report("PLAIN\r\n\f");
  run([] {
        screen::push_key('D');
        screen::push_key(ENTER);
        screen::type("copy.pdf.txt");
        for (int k : {ENTER, ENTER, ESC}) screen::push_key(k);
        ROUTE_FILE(kReportFileName);
      },
      {});
  EXPECT_EQ(read_file("copy.pdf.txt"), "PLAIN\r\n\f");
}

// ---- the printer's strings on paper ----

std::string with_codes(std::initializer_list<std::variant<int, const char*>> parts) {
  std::string s;
  for (const auto& p : parts) s += std::holds_alternative<int>(p) ? control_code(std::get<int>(p)) : std::get<const char*>(p);
  return s;
}

TEST(PdfLayout, BoldCondensedAndExpandedFollowThePrinterAndOtherStringsAreDropped) {
  // The printer sends something for every code but italics (17), which it lacks.
  const ControlStrings printer = [](int code) { return code == 17 ? std::string("   ") : std::string("\x1b" "E"); };
  const std::string report = with_codes({1, "A", 15, "BOLD", 16, " ", 5, "small", 6, 7, "WI", 8, 17, "it", 18, 2, "\r\n"});
  const auto pages = lay_out_pdf(report, printer, 66);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 1u);
  const PdfLine& l = pages[0][0];
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[0].text, "A");
  EXPECT_FALSE(l[0].style.bold);
  EXPECT_EQ(l[1].text, "BOLD");
  EXPECT_TRUE(l[1].style.bold);
  EXPECT_DOUBLE_EQ(l[1].column, 1);
  EXPECT_EQ(l[2].text, "small");
  EXPECT_DOUBLE_EQ(l[2].column, 6);
  EXPECT_LT(l[2].style.pitch, 1);
  EXPECT_EQ(l[3].text, "WI");
  EXPECT_DOUBLE_EQ(l[3].style.pitch, 2);
  EXPECT_DOUBLE_EQ(l[3].column, 6 + 5 * l[2].style.pitch);
  EXPECT_EQ(l[4].text, "it");
  EXPECT_FALSE(l[4].style.italic) << "a string the printer lacks changes nothing";
  EXPECT_DOUBLE_EQ(l[4].column, l[3].column + 4);
}

TEST(PdfLayout, APlainPrinterPrintsEverythingInOneStyle) {
  const ControlStrings plain = [](int) { return std::string(); };
  const auto pages = lay_out_pdf(with_codes({15, "BOLD", 16, 7, "WIDE", 8, "\r\n"}), plain, 66);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0][0].size(), 1u);
  EXPECT_EQ(pages[0][0][0].text, "BOLDWIDE");
  EXPECT_EQ(pages[0][0][0].style, PdfStyle{});
}

TEST(PdfLayout, PagesBreakAtFormFeedsAndAtThePageLengthWithoutEmptyPages) {
  struct Case {
    std::string report;
    std::vector<std::size_t> lines;  // lines of each page
  };
  auto rows = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "row " + std::to_string(i) + "\r\n";
    return s;
  };
  const Case cases[] = {
      {rows(3) + "\f" + rows(2) + "\f", {3, 2}},
      {rows(3) + "\f" + rows(2), {3, 2}},
      {rows(25), {20, 5}},
      {rows(20) + "\f" + rows(1) + "\f", {20, 1}},  // a full page and then its form feed
      {"", {0}},
      {"\f\f", {0, 0}},
  };
  for (const Case& c : cases) {
    const auto pages = lay_out_pdf(c.report, {}, 20);
    std::vector<std::size_t> got;
    for (const auto& p : pages) got.push_back(p.size());
    EXPECT_EQ(got, c.lines) << c.report.size() << " bytes";
  }
}

TEST(PdfLayout, OnlyNamesEndingInPdfAskForAPdf) {
  for (const char* yes : {"x.pdf", "X.PDF", "dir/a.Pdf", "a.pdf  "}) EXPECT_TRUE(is_pdf_name(yes)) << yes;
  for (const char* no : {"pdf", "x.pdf.txt", "xpdf", "x.pd"}) EXPECT_FALSE(is_pdf_name(no)) << no;
}

}  // namespace

namespace {

TEST(PdfSettings, PaperAndMarginsComeFromTheSettingsAndAWrongOneIsNamed) {
  TempDir here;
  PdfPage page;
  std::string error;
  ASSERT_TRUE(pdf_page_setup(page, error)) << error;
  EXPECT_NEAR(page.width, 612, 0.01);  // Letter, half an inch all round
  EXPECT_NEAR(page.left, 36, 0.01);
  write_file("tillmora.conf", "pdf_paper = a4\npdf_margins = 10 20 15 25\npdf_lines = 70\n");
  ASSERT_TRUE(pdf_page_setup(page, error)) << error;
  EXPECT_NEAR(page.width, 595.28, 0.01);
  EXPECT_NEAR(page.height, 841.89, 0.01);
  EXPECT_NEAR(page.top, 10 * 72 / 25.4, 0.01);
  EXPECT_NEAR(page.right, 20 * 72 / 25.4, 0.01);
  EXPECT_NEAR(page.bottom, 15 * 72 / 25.4, 0.01);
  EXPECT_NEAR(page.left, 25 * 72 / 25.4, 0.01);
  EXPECT_EQ(page.lines, 70);
  for (const char* wrong : {"pdf_paper = Legal\n", "pdf_margins = 10 20\n", "pdf_margins = wide\n", "pdf_lines = 5\n"}) {
    write_file("tillmora.conf", wrong);
    EXPECT_FALSE(pdf_page_setup(page, error)) << wrong;
    EXPECT_NE(error.find(std::string(wrong).substr(0, std::string(wrong).find(' '))), std::string::npos) << error;
  }
}

}  // namespace
