// The report layer: a report is a list of sections (fixed blocks of text lines with fields at
// fixed rows and columns), with an optional page header and footer, automatic paging by body
// length, and the line and page counters (RPTLINE, RPTPAGE) that report procedures read and set.
// It writes bytes to a Destination and knows nothing of screens or data files.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "files/fields.h"
#include "reports/destinations.h"
#include "reports/print_copy.h"
#include "reports/report_format.h"

namespace tillmora {

class Source;
namespace report_detail {
template <class T>
concept Number = std::is_arithmetic_v<T>;
template <class F>
concept Computed = std::is_invocable_v<F&> && !std::is_same_v<F, Source>;
template <class T>
concept Temporary = !std::is_lvalue_reference_v<T> && !std::is_invocable_v<T&>;
}  // namespace report_detail

// The value of a field, read each time its section is printed: bound to a record field
// (Text<N>, Long, Decimal<I,D>, Real) or to a variable (any number type, std::string), or
// computed by a callable returning a number or a text.
class Source {
 public:
  template <std::size_t N>
  Source(const Text<N>& v) : text_([&v] { return v.view(); }) {}
  Source(const Long& v) : number_([&v] { return static_cast<double>(v.get()); }) {}
  Source(const Real& v) : number_([&v] { return v.get(); }) {}
  template <int I, int D>
  Source(const Decimal<I, D>& v) : number_([&v] { return static_cast<double>(v.get()); }) {}
  template <report_detail::Number T>
  Source(const T& v) : number_([&v] { return static_cast<double>(v); }) {}
  Source(const std::string& v) : text_([&v] { return std::string_view(v); }) {}
  // A temporary would be gone when the section prints: bind a variable or pass a lambda.
  template <report_detail::Temporary T>
  Source(T&&) = delete;
  template <report_detail::Computed F>
  Source(F f) : get_([f]() mutable { return to_cell(f()); }) {}

  Cell operator()() const {
    if (text_) return Cell(std::string(text_()));
    if (number_) return Cell(number_());
    return get_();
  }
  // The value in format `f` written into `line` at `at` (see put_cell); a bound field is read
  // where it is, without a copy.
  void put(std::string& line, std::size_t at, const Format& f, bool* starred) const {
    if (text_)
      put_value(line, at, f, text_(), starred);
    else if (number_)
      put_value(line, at, f, number_(), starred);
    else
      put_cell(line, at, f, get_(), starred);
  }

 private:
  template <class R>
  static Cell to_cell(const R& r) {
    if constexpr (std::is_arithmetic_v<R>)
      return Cell(static_cast<double>(r));
    else if constexpr (std::is_convertible_v<const R&, std::string_view>)
      return Cell(std::string(std::string_view(r)));
    else if constexpr (requires { r.view(); })
      return Cell(std::string(r.view()));
    else
      return Cell(static_cast<double>(r));
  }
  // One of the three is set: a text or a number bound where it lives, or a computed value.
  std::function<std::string_view()> text_;
  std::function<double()> number_;
  std::function<Cell()> get_;
};

// One thing placed in a section: a fixed text or a field, at a row counted from 0 within the
// section and a column counted from 1. Texts and fields may hold any bytes (control-code
// escapes included, see control_code); each byte takes one column. Later items overwrite
// earlier ones where they overlap.
struct SectionItem {
  SectionItem(int row, int col, std::string text);
  // Throws std::invalid_argument when the format is not of the notation (report_format.h).
  SectionItem(int row, int col, std::string_view format, Source value);
  int row;
  int col;
  std::string text;
  std::optional<Format> format;
  std::optional<Source> value;
};

// A section, declared like the layouts:
//   Section invoice_row{1, {{0, 2, "N7", INV.INVNO}, {0, 11, "D8", INV.DATE}}};
//   Section footer{.rows = 2, .items = {{1, 36, "Page #:"}, {1, 44, "N3", RPTPAGE}},
//                  .form_feed = true};
// Each row is written as its text (up to the end of its last item; a row without items is
// empty) followed by CR LF. A form feed, when asked for, follows the last row; it is not a line.
struct Section {
  int rows = 0;
  std::vector<SectionItem> items;
  bool form_feed = false;
  // When set, rows for which it answers false are left out (not written, not counted), for
  // sections whose optional lines print only when they hold something.
  std::function<bool(int row)> row_shown;

  int lines() const;
  // The bytes the section stands for now. Throws std::logic_error for an item outside its rows.
  // `starred`, when given, is set when a figure came out as asterisks.
  std::string render(bool* starred = nullptr) const;
  // The same bytes added to `out`; `rows` is room the caller keeps between calls, so that a long
  // report does not allocate its lines anew for every section.
  void render_into(std::string& out, std::vector<std::string>& rows, bool* starred = nullptr) const;
};

// The two-byte escape for control string n of the current printer (replaced when the report is
// copied to a printer or a disk file).
inline std::string control_code(int n) { return std::string{kControlEscape, static_cast<char>(n)}; }

struct ReportLayout {
  const Section* header = nullptr;
  const Section* footer = nullptr;
  int body_length = 0;  // detail lines a page holds; 0: no automatic paging
};

// Opens the device a report names (already without its '+'); append: add to what it holds.
using DeviceOpener = std::function<std::unique_ptr<Destination>(std::string_view name, bool append,
                                                                std::string& error)>;
// The program's devices (open_device): DEVICE.PRN in the station's directory, ports to the
// printer, other names to disk files. With control strings given, a report written straight to a
// port has its control-code escapes replaced on the way, as a copy to the printer would.
DeviceOpener report_devices(const PrintEnvironment& env, StationDirectory& station,
                            PortJob job = {}, ControlStrings control = {});

// Paging rules:
//  - open: RPTLINE = 1, RPTPAGE = 0, then a page is started;
//  - starting a page: RPTPAGE + 1, the header printed, RPTLINE = 1 + header lines, detail lines
//    on the page = 0; on every page but the first the page heading (when one is set) follows and
//    counts as detail lines;
//  - print(detail): when the body length is not 0 and the detail lines on the page plus the
//    section's lines exceed it, the footer is printed (unless the detail lines on the page
//    already exceed the body length) and a page started; then the section is written and its
//    lines added to RPTLINE and to the detail lines on the page;
//  - close: the footer printed, then, when a figure of the report came out as asterisks, the
//    note saying so as the report's last line (kStarredFigureNote), and the device closed.
// The layer writes no form feed of its own: pages are separated where the sections put one
// (usually at the end of the footer), so reports on continuous stock have none.
class Report {
 public:
  // The counters are the program's RPTLINE and RPTPAGE; the report reads and sets them, and so
  // may the report procedure between prints.
  Report(ReportLayout layout, int16_t& rptline, int16_t& rptpage);
  // A report with counters of its own.
  explicit Report(ReportLayout layout);
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Opens the device: a leading '+' appends (it is not part of the name); otherwise the file is
  // replaced. False (and error()) when it cannot be opened.
  bool open(std::string_view device, const DeviceOpener& opener);
  // Opens on a destination the caller has opened.
  bool open(std::unique_ptr<Destination> destination);

  void print(const Section& detail);
  // A page break the report procedure asks for: end_page() then start_page(). Between the two
  // the procedure may set RPTPAGE (to 0: the next page is numbered 1).
  void new_page();
  void end_page();    // prints the footer
  void start_page();  // RPTPAGE + 1, the header, the page heading; RPTLINE as on any new page
  // Printed below the header on every page started after the first (a list's column heads);
  // nullptr for none.
  void set_page_heading(const Section* heading) { heading_ = heading; }

  // Prints the footer and closes the device; false when anything failed on the way.
  bool close();

  bool is_open() const { return dest_ != nullptr; }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  int16_t line() const { return *line_; }
  int16_t page() const { return *page_; }
  int detail_lines() const { return detail_; }

 private:
  void begin_page(bool first);
  void write(const Section& s);
  void flush();

  ReportLayout layout_;
  int16_t own_line_ = 0, own_page_ = 0;
  int16_t* line_;
  int16_t* page_;
  int detail_ = 0;
  const Section* heading_ = nullptr;
  bool starred_ = false;  // a figure came out as asterisks
  std::unique_ptr<Destination> dest_;
  std::string error_;
  // Rendered bytes not yet handed to the destination: it gets them a few KB at a time (and at
  // close), not a write per line; its first failure stops further writes as before.
  std::string pending_;
  std::vector<std::string> rows_;  // room for rendering
};

}  // namespace tillmora
