/*
 * Turns a report file, printer control codes included, into a PDF written to a Destination. The
 * bytes are first laid out as pages of lines of styled runs, with columns counted in pica
 * characters; drawing starts only after that, because the widest run of the whole report sets the
 * character size. Page settings come before both, since the lines per page decide where pages
 * break. Cairo passes its output through a callback to the Destination, whose failure shows up
 * later in the surface's status. Errors are returned as text, empty on success.
 */
#include "reports/pdf_copy.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "files/settings.h"
#include "files/text.h"

namespace tillmora {

namespace {

// PDF lengths are in points, 72 to the inch of 25.4 mm: 210 mm becomes about 595.3 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr const char* kFontFamily = "DejaVu Sans Mono";

// What a control string does on paper, by its code (the order of the printer record).
enum class Effect { None, Pica, Elite, CondensedOn, CondensedOff, WideOn, WideOff, BoldOn, BoldOff,
                    ItalicOn, ItalicOff, UnderlineOn, UnderlineOff };

Effect effect_of(int code) {
  switch (code) {
    case 3: return Effect::Pica;
    case 4: return Effect::Elite;
    case 5: return Effect::CondensedOn;
    case 6: return Effect::CondensedOff;
    case 7: return Effect::WideOn;
    case 8: return Effect::WideOff;
    case 13:  // enhanced (double-strike) and emphasized print both come out bold
    case 15: return Effect::BoldOn;
    case 14:
    case 16: return Effect::BoldOff;
    case 17: return Effect::ItalicOn;
    case 18: return Effect::ItalicOff;
    case 22: return Effect::UnderlineOn;
    case 23: return Effect::UnderlineOff;
    default: return Effect::None;
  }
}

// The printer's state while the report is read.
struct PrintState {
  // The three width flags are kept apart, so that ending one brings back what the others say:
  // elite, then condensed on and off, is elite again.
  bool elite = false, condensed = false, wide = false;
  bool bold = false, italic = false, underline = false;

  // Pitch is a character's width in pica columns. Condensed wins over elite, and wide doubles
  // whichever applies: condensed and wide together give 1.2.
  PdfStyle style() const {
    // Condensed pica is about 17 characters an inch against 10; elite 12.
    double pitch = condensed ? 0.6 : elite ? 10.0 / 12.0 : 1.0;
    if (wide) pitch *= 2;
    return {bold, italic, underline, pitch};
  }
  void apply(Effect e) {
    switch (e) {
      case Effect::None: break;
      case Effect::Pica: elite = false; break;
      case Effect::Elite: elite = true; break;
      case Effect::CondensedOn: condensed = true; break;
      case Effect::CondensedOff: condensed = false; break;
      case Effect::WideOn: wide = true; break;
      case Effect::WideOff: wide = false; break;
      case Effect::BoldOn: bold = true; break;
      case Effect::BoldOff: bold = false; break;
      case Effect::ItalicOn: italic = true; break;
      case Effect::ItalicOff: italic = false; break;
      case Effect::UnderlineOn: underline = true; break;
      case Effect::UnderlineOff: underline = false; break;
    }
  }
};

// Builds the pages while the report's bytes are read.
class PageBuilder {
 public:
  explicit PageBuilder(int page_lines) : page_lines_(std::max(1, page_lines)) {}

  // A character joins the line's last run only when the style is the same and that run ends at the
  // current column; otherwise it starts a new run. After a carriage return the column is 0, so
  // overprinted text becomes a second run over the first. Blanks inside a run are kept as text,
  // because its characters are placed by counting.
  void put(unsigned char c, const PdfStyle& style) {
    PdfLine& line = current_line();
    const bool goes_on = !line.empty() && line.back().style == style && at_end_of(line.back());
    if (c == ' ' && !goes_on) {
      column_ += style.pitch;  // blanks before the first character of a run are not drawn
      return;
    }
    if (!goes_on) line.push_back({column_, style, ""});
    line.back().text.push_back(static_cast<char>(c));
    column_ += style.pitch;
  }
  void tab(const PdfStyle& style) {
    // Tab stops lie every 8 characters of the current pitch, and a tab always moves on: at pitch 1
    // column 8 goes to 16; at pitch 2 column 10 is character 5 and also goes to 16.
    const double to = (static_cast<int>(column_ / style.pitch) / 8 + 1) * 8 * style.pitch;
    column_ = to;
  }
  void carriage_return() { column_ = 0; }
  void line_feed() {
    current_line();  // an empty line still counts
    ++row_;
    column_ = 0;
    // The full page is closed at once but the next is not opened, so a report that ends here gets
    // no blank last page.
    if (row_ >= page_lines_) {
      close_page();
      broken_by_length_ = true;
    }
  }
  void form_feed() {
    // A form feed right after a page that filled up starts no empty page of its own.
    if (!page_open_ && broken_by_length_) {
      broken_by_length_ = false;
      return;
    }
    // With no page open this makes an empty one, so a second form feed in a row yields a blank
    // page.
    current_page();
    close_page();
  }
  // An empty report still gives one blank page. The pages are moved out, so the builder is
  // finished after this call.
  std::vector<PdfPageText> finish() {
    if (page_open_) close_page();
    if (pages_.empty()) pages_.emplace_back();
    return std::move(pages_);
  }

 private:
  bool at_end_of(const PdfRun& r) const {
    const double end = r.column + static_cast<double>(r.text.size()) * r.style.pitch;
    // The column is a sum of many steps while the end is one product; with pitches such as 0.6 the
    // two can differ in the last bits, so they are not compared exactly.
    return std::abs(end - column_) < 1e-9;
  }
  // Trimming waits until the page closes because at_end_of counts the blanks, and a later
  // character may still continue the run. Underlined blanks at the end of a run thus get no line.
  void close_page() {
    // Blanks at the end of a run are not drawn either.
    if (page_open_)
      for (PdfLine& line : pages_.back())
        for (PdfRun& r : line) r.text = std::string(rtrim(r.text));
    page_open_ = false;
    row_ = 0;
    column_ = 0;
  }
  PdfPageText& current_page() {
    if (!page_open_) {
      pages_.emplace_back();
      page_open_ = true;
      // The flag lives only from a page filling up to the first thing put on the next one; a form
      // feed after that ends the new page as usual.
      broken_by_length_ = false;
    }
    return pages_.back();
  }
  PdfLine& current_line() {
    PdfPageText& p = current_page();
    if (p.size() <= static_cast<std::size_t>(row_)) p.resize(static_cast<std::size_t>(row_) + 1);
    return p[static_cast<std::size_t>(row_)];
  }

  int page_lines_;
  std::vector<PdfPageText> pages_;
  bool page_open_ = false;
  bool broken_by_length_ = false;
  int row_ = 0;
  double column_ = 0;
};

}  // namespace

// Trailing blanks and case do not matter: "copy.pdf " passes.
bool is_pdf_name(std::string_view name) {
  name = rtrim(name);
  return name.size() >= 4 && cp437_upper(name.substr(name.size() - 4)) == ".PDF";
}

std::vector<PdfPageText> lay_out_pdf(std::string_view report, const ControlStrings& control,
                                     int page_lines) {
  // Each code's string is asked for once: the lookup reads the printer definition.
  std::map<int, bool> honoured;
  const auto means_something = [&](int code) {
    auto it = honoured.find(code);
    if (it == honoured.end()) {
      // A code counts only if it has an effect here and the printer definition gives it a string
      // that is not blank; otherwise the text stays as it was.
      const bool on_paper = effect_of(code) != Effect::None && control && !rtrim(control(code)).empty();
      it = honoured.emplace(code, on_paper).first;
    }
    return it->second;
  };
  PrintState state;
  PageBuilder pages(page_lines);
  for (std::size_t i = 0; i < report.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(report[i]);
    if (c == static_cast<unsigned char>(kControlEscape)) {
      // The code byte is consumed together with the escape, since codes such as 13 would otherwise
      // be read as a carriage return. An escape with nothing after it ends the report.
      if (++i >= report.size()) break;
      const int code = static_cast<unsigned char>(report[i]);
      if (means_something(code)) state.apply(effect_of(code));
      continue;
    }
    switch (c) {
      case '\r': pages.carriage_return(); break;
      case '\n': pages.line_feed(); break;
      case '\f': pages.form_feed(); break;
      case '\t': pages.tab(state.style()); break;
      default:
        // Bytes from 0x80 up pass too: they are code page 437 characters, converted when drawn.
        if (c >= 0x20 && c != 0x7F) pages.put(c, state.style());  // other control bytes: dropped
    }
  }
  return pages.finish();
}

namespace {

std::optional<double> number_of(std::string_view s) {
  s = trim(s);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole word must be a number: "12mm" is refused, not read as 12.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Hands cairo's output to the destination.
cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  // An error returned here puts the surface in an error state, which write_pdf_copy reads at the
  // end.
  auto* dest = static_cast<Destination*>(closure);
  return dest->write(std::string_view(reinterpret_cast<const char*>(data), length))
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

class Drawing {
 public:
  Drawing(cairo_t* cr, const PdfPage& page, int columns)
      : cr_(cr), page_(page) {
    cell_ = (page.width - page.left - page.right) / columns;
    line_ = (page.height - page.top - page.bottom) / std::max(1, page.lines);
    // The font's advance at size 1 gives the size at which a character fills its column.
    cairo_select_font_face(cr_, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, 1.0);
    cairo_text_extents_t ext;
    cairo_text_extents(cr_, "0", &ext);
    const double advance = ext.x_advance > 0 ? ext.x_advance : 0.6;
    size_ = std::min(line_, cell_ / advance);
  }

  void run(int row, const PdfRun& r) {
    cairo_select_font_face(cr_, kFontFamily, r.style.italic ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                           r.style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t m;
    // Only the width is scaled by the pitch; condensed and wide characters keep the normal height.
    cairo_matrix_init_scale(&m, size_ * r.style.pitch, size_);
    cairo_set_font_matrix(cr_, &m);
    const double x = page_.left + r.column * cell_;
    // The baseline lies 0.78 of the way down the row, leaving room for descenders: with 12 point
    // lines, row 0 has it 9.36 points below the top margin.
    const double baseline = page_.top + (row + 0.78) * line_;
    const std::string utf8 = cp437_to_utf8(r.text);
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    cairo_glyph_t* glyphs = nullptr;
    int glyph_count = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int cluster_count = 0;
    cairo_text_cluster_flags_t flags{};
    if (cairo_scaled_font_text_to_glyphs(font, x, baseline, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                         &glyph_count, &clusters, &cluster_count, &flags) != CAIRO_STATUS_SUCCESS)
      return;
    // Every character goes exactly into its column, whatever the font's own advances.
    int g = 0;
    for (int c = 0; c < cluster_count; ++c)
      for (int k = 0; k < clusters[c].num_glyphs && g < glyph_count; ++k, ++g) {
        // A cluster stands for one character, so its index gives the column: with cells of 6
        // points and pitch 0.6, cluster 10 starts 36 points after x.
        glyphs[g].x = x + c * cell_ * r.style.pitch;
        glyphs[g].y = baseline;
      }
    cairo_show_text_glyphs(cr_, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyph_count, clusters,
                           cluster_count, flags);
    // Cairo allocated both arrays for this call, and the caller has to free them.
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
    if (r.style.underline) {
      const double y = baseline + size_ * 0.15;
      cairo_set_line_width(cr_, std::max(0.4, size_ * 0.06));
      cairo_move_to(cr_, x, y);
      cairo_line_to(cr_, x + static_cast<double>(r.text.size()) * cell_ * r.style.pitch, y);
      cairo_stroke(cr_);
    }
  }

 private:
  cairo_t* cr_;
  const PdfPage& page_;
  double cell_ = 0, line_ = 0, size_ = 0;
};

}  // namespace

// Starts from the defaults of PdfPage, which an empty setting leaves in place. On false the page
// may be partly filled in and must not be used.
bool pdf_page_setup(PdfPage& page, std::string& error) {
  page = PdfPage{};
  const std::string paper = cp437_upper(trim(setting("pdf_paper")));
  if (paper == "A4") {
    page.width = 210 * kPointsPerMm;
    page.height = 297 * kPointsPerMm;
  } else if (!paper.empty() && paper != "LETTER") {
    error = "pdf_paper in tillmora.conf must be Letter or A4, not " + paper;
    return false;
  }
  const std::string margins(trim(setting("pdf_margins")));
  if (!margins.empty()) {
    std::istringstream in(margins);
    std::vector<double> mm;
    for (std::string w; in >> w;) {
      auto v = number_of(w);
      if (!v || *v < 0 || *v > 50) {
        // Emptying the list sends a bad word to the same error as a wrong number of widths.
        mm.clear();
        break;
      }
      mm.push_back(*v * kPointsPerMm);
    }
    // One width serves all four sides; four are taken as top, right, bottom, left. Two or three
    // are refused.
    if (mm.size() == 1) mm.assign(4, mm[0]);
    if (mm.size() != 4) {
      error = "pdf_margins in tillmora.conf must be one or four widths in millimetres (0 to 50)";
      return false;
    }
    page.top = mm[0];
    page.right = mm[1];
    page.bottom = mm[2];
    page.left = mm[3];
  }
  const std::string lines(trim(setting("pdf_lines")));
  if (!lines.empty()) {
    auto v = number_of(lines);
    // The comparison with the truncated value refuses fractions: 60.5 fails, 66.0 passes.
    if (!v || *v < 20 || *v > 200 || *v != static_cast<int>(*v)) {
      error = "pdf_lines in tillmora.conf must be a whole number of lines from 20 to 200";
      return false;
    }
    page.lines = static_cast<int>(*v);
  }
  return true;
}

std::string write_pdf_copy(const std::filesystem::path& report, Destination& dest,
                           const ControlStrings& control, const PdfPage& page) {
  std::string error;
  std::ifstream in(report, std::ios::binary);
  if (!in) error = "Cannot read the report file " + report.string();
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (error.empty()) {
    const std::vector<PdfPageText> pages = lay_out_pdf(bytes, control, page.lines);
    // Lines wider than the page's columns shrink the print rather than run off the paper.
    double widest = page.columns;
    for (const PdfPageText& p : pages)
      for (const PdfLine& l : p)
        for (const PdfRun& r : l)
          widest = std::max(widest, r.column + static_cast<double>(r.text.size()) * r.style.pitch);
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write_to, &dest, page.width, page.height);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Tillmora");
    cairo_t* cr = cairo_create(surface);
    Drawing drawing(cr, page, static_cast<int>(std::ceil(widest)));
    for (const PdfPageText& p : pages) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      for (std::size_t row = 0; row < p.size(); ++row)
        for (const PdfRun& r : p[row]) drawing.run(static_cast<int>(row), r);
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes out what cairo still holds, so the status is read only after it, and before
    // the surface is destroyed.
    cairo_surface_finish(surface);
    const cairo_status_t st = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (st != CAIRO_STATUS_SUCCESS)
      error = dest.failed() ? dest.error() : std::string("Cannot make the PDF: ") + cairo_status_to_string(st);
  }
  // The destination is closed even after an error, but a failure to close is reported only when
  // nothing went wrong earlier.
  if (!dest.close() && error.empty()) error = dest.error();
  return error;
}

std::string write_pdf_copy(const std::filesystem::path& report, Destination& dest,
                           const ControlStrings& control) {
  PdfPage page;
  std::string error;
  if (!pdf_page_setup(page, error)) {
    // The destination is closed here as well, as the other overload would have done; the settings
    // error is the one returned.
    dest.close();
    return error;
  }
  return write_pdf_copy(report, dest, control, page);
}

}  // namespace tillmora
