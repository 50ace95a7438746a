/*
 * Renders sections of fields into text rows and pages them onto a destination. Opening a report
 * starts its first page at once, and print breaks the page when the body is full. Each section
 * passes through write into one pending buffer, which flush hands on in blocks. Field values are
 * read at rendering, so counters must be set before the sections that show them.
 */
#include "reports/report_layer.h"

#include <stdexcept>

namespace tillmora {

SectionItem::SectionItem(int r, int c, std::string t) : row(r), col(c), text(std::move(t)) {
  if (row < 0 || col < 1)
    throw std::invalid_argument("section item at row " + std::to_string(row) + ", column " +
                                std::to_string(col));
}

SectionItem::SectionItem(int r, int c, std::string_view f, Source v)
    : row(r), col(c), format(parse_format(f)), value(std::move(v)) {
  if (row < 0 || col < 1)
    throw std::invalid_argument("section field at row " + std::to_string(row) + ", column " +
                                std::to_string(col));
}

// Asks row_shown afresh, as render_into does later; if the answers differed between the two calls,
// the line counters would disagree with the output.
int Section::lines() const {
  if (!row_shown) return rows;
  int n = 0;
  for (int r = 0; r < rows; ++r)
    if (row_shown(r)) ++n;
  return n;
}

std::string Section::render(bool* starred) const {
  std::string out;
  std::vector<std::string> rows_room;
  render_into(out, rows_room, starred);
  return out;
}

// The caller's room may hold more rows than this section has; only the first ones are cleared and
// read. Output is appended after the items are placed, so a misplaced item throws with `out`
// unchanged.
void Section::render_into(std::string& out, std::vector<std::string>& lines, bool* starred) const {
  const auto n = static_cast<std::size_t>(rows);
  if (lines.size() < n) lines.resize(n);
  for (std::size_t r = 0; r < n; ++r) lines[r].clear();
  for (const auto& item : items) {
    if (item.row >= rows)
      throw std::logic_error("section of " + std::to_string(rows) + " rows has an item on row " +
                             std::to_string(item.row));
    if (row_shown && !row_shown(item.row)) continue;
    std::string& line = lines[static_cast<std::size_t>(item.row)];
    const std::size_t at = static_cast<std::size_t>(item.col - 1);
    if (item.format) {
      item.value->put(line, at, *item.format, starred);
      continue;
    }
    // replace throws when it starts past the end, so a short line is padded first: four bytes at
    // column 11 start at byte 10 and need 14.
    if (line.size() < at + item.text.size()) line.resize(at + item.text.size(), ' ');
    line.replace(at, item.text.size(), item.text);
  }
  for (int r = 0; r < rows; ++r) {
    if (row_shown && !row_shown(r)) continue;
    out += lines[static_cast<std::size_t>(r)];
    out += "\r\n";
  }
  if (form_feed) out.push_back('\f');
}

DeviceOpener report_devices(const PrintEnvironment& env, StationDirectory& station, PortJob job,
                            ControlStrings control) {
  // env and station are held by reference and must outlive the opener.
  return [env, &station, job, control](std::string_view name, bool append,
                                       std::string& error) -> std::unique_ptr<Destination> {
    auto d = open_device(name, append, env, station, job, error);
    if (d && control && (trim(name).empty() || is_port_name(name, env)))
      return std::make_unique<ExpandingDestination>(std::move(d), control);
    return d;
  };
}

Report::Report(ReportLayout layout, int16_t& rptline, int16_t& rptpage)
    : layout_(layout), line_(&rptline), page_(&rptpage) {}

Report::Report(ReportLayout layout) : layout_(layout), line_(&own_line_), page_(&own_page_) {}

Report::~Report() {
  if (!dest_) return;
  flush();  // what was printed before the report was left (a stop message that ends the program)
  dest_->close();
}

bool Report::open(std::string_view device, const DeviceOpener& opener) {
  bool append = !device.empty() && device[0] == '+';
  if (append) device.remove_prefix(1);
  std::string err;
  auto d = opener(device, append, err);
  if (!d) {
    error_ = err.empty() ? "Cannot open " + std::string(device) : err;
    return false;
  }
  return open(std::move(d));
}

bool Report::open(std::unique_ptr<Destination> destination) {
  dest_ = std::move(destination);
  error_.clear();
  pending_.clear();
  starred_ = false;
  *line_ = 1;
  *page_ = 0;
  begin_page(true);
  return ok();
}

// About a page of a wide report: few enough writes, and little held back at any time.
constexpr std::size_t kWriteBytes = 8192;

void Report::write(const Section& s) {
  s.render_into(pending_, rows_, &starred_);
  if (pending_.size() >= kWriteBytes) flush();
}

// After an error the bytes are dropped, so a failed report can go on printing without the buffer
// growing.
void Report::flush() {
  if (dest_ && ok() && !pending_.empty() && !dest_->write(pending_)) error_ = dest_->error();
  pending_.clear();
}

void Report::begin_page(bool first) {
  *page_ = static_cast<int16_t>(*page_ + 1);
  int header_lines = 0;
  if (layout_.header) {
    // The page number is already raised, so a header field bound to it shows the new page; the
    // line counter keeps its old value until the header is rendered.
    write(*layout_.header);
    header_lines = layout_.header->lines();
  }
  *line_ = static_cast<int16_t>(1 + header_lines);
  detail_ = 0;
  if (!first && heading_) {
    write(*heading_);
    *line_ = static_cast<int16_t>(*line_ + heading_->lines());
    detail_ += heading_->lines();
  }
}

void Report::print(const Section& detail) {
  const int n = detail.lines();
  const int body = layout_.body_length;
  // With a body of 50 and 48 lines used, a 3-line section makes 51 and breaks the page. A 60-line
  // section breaks even an empty page, then prints whole; the next print finds 60 above 50 and
  // skips the footer.
  if (body != 0 && detail_ + n > body) {
    if (!(detail_ > body)) end_page();
    begin_page(false);
  }
  write(detail);
  *line_ = static_cast<int16_t>(*line_ + n);
  detail_ += n;
}

void Report::new_page() {
  end_page();
  begin_page(false);
}

void Report::end_page() {
  if (layout_.footer) write(*layout_.footer);
}

void Report::start_page() { begin_page(false); }

bool Report::close() {
  if (!dest_) return ok();
  end_page();
  // Tested after the footer, whose own figures can set it too.
  if (starred_) write(Section{.rows = 1, .items = {{0, 1, std::string(kStarredFigureNote)}}});
  flush();
  if (!dest_->close() && ok()) error_ = dest_->error();
  // Without a destination, a second close and the destructor write nothing more.
  dest_.reset();
  return ok();
}

}  // namespace tillmora
