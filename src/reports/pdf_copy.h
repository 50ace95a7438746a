// Disk copies of reports as PDF files: the pages of the report file (split at its form feeds, and
// at the page length when a page runs longer) drawn with a monospaced font through cairo's PDF
// surface, the current printer's bold, italic, underline, pitch and width strings honoured on
// paper and every other control string dropped. Writes to a Destination; touches no data file.
#pragma once
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reports/destinations.h"
#include "reports/print_copy.h"

namespace tillmora {

// A name that asks for a PDF copy: it ends in ".PDF", in any case.
bool is_pdf_name(std::string_view name);

// The page of a PDF copy, in points (1/72 inch).
struct PdfPage {
  double width = 612, height = 792;                // Letter
  double top = 36, right = 36, bottom = 36, left = 36;  // margins
  int lines = 66;                                  // lines a page holds before it is broken
  int columns = 80;                                // columns of normal pitch across the page
};

// The page from the settings (tillmora.conf): pdf_paper = Letter | A4, pdf_margins = millimetres
// (one value for all four sides, or four: top right bottom left), pdf_lines = lines per page.
// False with a message naming the setting when one of them is not understood.
bool pdf_page_setup(PdfPage& page, std::string& error);

// How a piece of a line is printed.
struct PdfStyle {
  bool bold = false, italic = false, underline = false;
  // Width of a character in columns of normal pitch: below 1 for elite and condensed, doubled
  // for expanded (double-width) print.
  double pitch = 1.0;
  bool operator==(const PdfStyle&) const = default;
};
struct PdfRun {
  double column = 0;  // where the run starts, in columns of normal pitch from 0
  PdfStyle style;
  std::string text;  // code page 437, no control characters, no trailing blanks
};
using PdfLine = std::vector<PdfRun>;
using PdfPageText = std::vector<PdfLine>;

// The report's bytes as pages of lines. A control-code escape changes the style when it means
// something on paper and the printer's string for it is not blank; the others are dropped, as are
// control characters. CR LF ends a line, a form feed a page (a last empty page is left out), and
// a page that reaches page_lines lines goes on on the next one.
std::vector<PdfPageText> lay_out_pdf(std::string_view report, const ControlStrings& control,
                                     int page_lines);

// Writes the report file as a PDF to `dest` and closes it; "" on success, otherwise the error.
std::string write_pdf_copy(const std::filesystem::path& report, Destination& dest,
                           const ControlStrings& control, const PdfPage& page);
// The same with the page of the settings.
std::string write_pdf_copy(const std::filesystem::path& report, Destination& dest,
                           const ControlStrings& control);

}  // namespace tillmora
