/*
 * Loads printer definitions and port names from text files, and copies finished report files to a
 * Destination while replacing two-byte escapes with the printer's own strings. Both loaders go
 * through read_lines, so a check that throws LineError while a line is handled ends up as a
 * message with file and line. Both ways of sending a report, copy_report for a file and
 * ExpandingDestination for bytes written directly, feed a ControlCodeExpander. That object
 * remembers a half-seen escape between pieces, so the pieces of one stream must go through one
 * expander in order.
 */
#include "reports/print_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "files/settings.h"
#include "files/text.h"

namespace tillmora {

// The position is the code: field_index returns an index into this table, the loader stores the
// string there, and control() reads it back as code - 1. PICAX at index 2 therefore answers to
// code 3, and moving an entry would change which string a report's escapes send.
const std::array<ControlField, kControlStrings> kControlFields = {{
    {"SETUPX", 40},    {"FINISHUPX", 40}, {"PICAX", 10},     {"ELITEX", 10},     {"COND_BEGX", 10},
    {"COND_ENDX", 10}, {"DBW_BEGX", 10},  {"DBW_ENDX", 10},  {"SUPER_BEGX", 10}, {"SUPER_ENDX", 10},
    {"SUB_BEGX", 10},  {"SUB_ENDX", 10},  {"ENH_BEGX", 10},  {"ENH_ENDX", 10},   {"EMP_BEGX", 10},
    {"EMP_ENDX", 10},  {"ITA_BEGX", 10},  {"ITA_ENDX", 10},  {"UTLX", 10},       {"NLQX", 10},
    {"HSDX", 10},      {"UND_BEGX", 10},  {"UND_ENDX", 10},  {"CHR1X", 10},      {"CHR2X", 10},
    {"CHR3X", 10},     {"CHR4X", 10},     {"USR1_BEGX", 10}, {"USR1_ENDX", 10},  {"USR2_BEGX", 10},
    {"USR2_ENDX", 10}, {"USR3_BEGX", 10}, {"USR3_ENDX", 10}, {"USR4_BEGX", 10},  {"USR4_ENDX", 10},
}};

std::string PrinterDefinition::control(int code) const {
  if (code < 1 || code > kControlStrings) return "";
  return std::string(rtrim(strings[static_cast<std::size_t>(code - 1)]));
}

bool PrinterDefinition::sends_control_strings() const {
  for (const auto& s : strings)
    if (!rtrim(s).empty()) return true;
  return false;
}

namespace {

// The names of the control characters, as the printer manuals write them.
constexpr const char* kByteNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                      "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                      "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                      "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Holds only the reason. Throw it only from inside a read_lines callback, where the path and line
// number are added.
class LineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Matches upper-case names exactly and gives -1 for an unknown one. SP and DEL are handled apart
// because their values lie outside the table, whose index is the byte value.
int named_byte(std::string_view name) {
  if (name == "SP") return ' ';
  if (name == "DEL") return 0x7F;
  for (int i = 0; i < 32; ++i)
    if (name == kByteNames[i]) return i;
  return -1;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns the written form into raw bytes: <ESC>E becomes the two bytes 0x1B 0x45, and \x1B gives 1
// * 16 + 11 = 27. A backslash too near the end to complete its form fails the bounds tests and is
// rejected.
std::string decode_bytes(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\') {
      if (i + 1 < v.size() && (v[i + 1] == '\\' || v[i + 1] == '<')) {
        out.push_back(v[++i]);
      } else if (i + 3 < v.size() && v[i + 1] == 'x' && hex_digit(v[i + 2]) >= 0 &&
                 hex_digit(v[i + 3]) >= 0) {
        out.push_back(static_cast<char>(hex_digit(v[i + 2]) * 16 + hex_digit(v[i + 3])));
        // Skips the x and both digits; the loop's own increment moves past the last of the four
        // characters.
        i += 3;
      } else {
        throw LineError("a backslash starts \\xHH, \\\\ or \\<");
      }
    } else if (c == '<') {
      auto close = v.find('>', i);
      int b = close == std::string_view::npos ? -1 : named_byte(v.substr(i + 1, close - i - 1));
      if (b < 0) throw LineError("unknown byte name after '<' (write \\< for the character)");
      out.push_back(static_cast<char>(b));
      i = close;
    } else {
      out.push_back(c);
    }
  }
  // Checked on the decoded bytes, so that <NUL> and \x00 are both caught, as are blanks written
  // <SP> or \x20 by the next test.
  if (out.find('\0') != std::string::npos) throw LineError("a control string cannot hold NUL");
  if (!out.empty() && out.back() == ' ')
    throw LineError("the string ends with a blank, which is never sent");
  return out;
}

int field_index(std::string_view name) {
  std::string up = cp437_upper(name);
  for (int i = 0; i < kControlStrings; ++i)
    if (up == kControlFields[static_cast<std::size_t>(i)].name) return i;
  return -1;
}

// Calls each(line) for the meaningful lines of a file, turning LineError into a runtime_error
// naming the file and line.
template <class Each>
void read_lines(const std::filesystem::path& path, Each each) {
  const bool read = read_settings_file(path, [&](const SettingsLine& line) {
    try {
      each(line);
    } catch (const LineError& e) {
      throw std::runtime_error(bad_settings_line(path.string(), line.number, e.what()));
    }
  });
  if (!read) throw std::runtime_error("Cannot read " + path.string());
}

}  // namespace

std::vector<PrinterDefinition> load_printer_definitions(const std::filesystem::path& path) {
  std::vector<PrinterDefinition> printers;
  // Runs parallel to printers, one row of false flags for each. The flags are needed because a
  // field given as empty looks the same in strings as one never given.
  std::vector<std::array<bool, kControlStrings>> given;
  read_lines(path, [&](const SettingsLine& line) {
    const std::string_view t = line.text;
    if (t.front() == '[') {
      // A lone "[" fails here too, so the text has at least two characters and the size - 2 below
      // cannot wrap around.
      if (t.back() != ']') throw LineError("a printer name is written [NAME]");
      std::string name(trim(t.substr(1, t.size() - 2)));
      if (name.empty() || name.size() > kPrinterNameWidth)
        throw LineError("a printer name has 1 to 20 characters");
      for (const auto& p : printers)
        if (cp437_upper(p.name) == cp437_upper(name))
          throw LineError("printer " + name + " is defined twice");
      printers.push_back(PrinterDefinition{name, {}});
      given.emplace_back();
      return;
    }
    if (printers.empty()) throw LineError("a control string comes before any [printer name]");
    if (line.key.empty()) throw LineError("expected FIELD = bytes");
    const std::string_view field = line.key;
    int i = field_index(field);
    if (i < 0) throw LineError("unknown control string " + std::string(field));
    auto& seen = given.back()[static_cast<std::size_t>(i)];
    if (seen) throw LineError(std::string(field) + " is given twice");
    seen = true;
    std::string bytes = decode_bytes(line.value);
    const ControlField& f = kControlFields[static_cast<std::size_t>(i)];
    // The width counts decoded bytes, so <ESC> takes one place of the field and not five.
    if (bytes.size() > f.width)
      throw LineError(std::string(f.name) + " holds " + std::to_string(bytes.size()) +
                      " bytes; the field has " + std::to_string(f.width));
    printers.back().strings[static_cast<std::size_t>(i)] = std::move(bytes);
  });
  return printers;
}

std::vector<std::string> load_port_names(const std::filesystem::path& path) {
  std::vector<std::string> ports;
  read_lines(path, [&](const SettingsLine& line) {
    const std::string_view t = line.text;
    if (t.size() > 4) throw LineError("a port name has at most 4 characters");
    for (const auto& p : ports)
      if (cp437_upper(p) == cp437_upper(t)) throw LineError("port " + std::string(t) + " twice");
    ports.emplace_back(t);
  });
  return ports;
}

// The text is 13 characters and the two control bytes make 15, so 240 blanks fill the block.
std::string cancel_mark() {
  std::string m = "((Cancelled))";
  m.push_back('\x12');
  m.push_back('\x0C');
  m.resize(kCopyBlock, ' ');
  return m;
}

bool ControlCodeExpander::feed(std::string_view bytes, Destination& out) {
  std::size_t p = 0;
  const std::size_t n = bytes.size();
  while (p < n) {
    // Tested before the search for an escape because a code byte can itself be 0x07: the pair 07
    // 07 means code 7, not the start of another escape.
    if (pending_) {
      pending_ = false;
      int code = static_cast<unsigned char>(bytes[p++]);
      // An unknown code, or an empty lookup function, drops both bytes of the escape and the text
      // goes on.
      if (code < 1 || code > kControlStrings || !control_) continue;
      std::string s(rtrim(control_(code)));
      if (!s.empty() && !out.write(s)) return false;
      continue;
    }
    std::size_t q = bytes.find(kControlEscape, p);
    if (q == p) {
      pending_ = true;
      ++p;
      continue;
    }
    std::size_t end = q == std::string_view::npos ? n : q;
    if (!out.write(bytes.substr(p, end - p))) return false;
    p = end;
  }
  return true;
}

// inner_ is declared before expander_ and so is initialised first; the second initialiser relies
// on that when it asks inner_, since the parameter has been moved from by then. An empty
// ControlStrings makes the expander drop the escapes.
ExpandingDestination::ExpandingDestination(std::unique_ptr<Destination> inner, ControlStrings control)
    : inner_(std::move(inner)),
      expander_(inner_->takes_control_strings() ? std::move(control) : ControlStrings{}) {}

bool ExpandingDestination::write(std::string_view bytes) {
  if (failed()) return false;
  while (!bytes.empty()) {
    std::string_view piece = bytes.substr(0, kCopyBlock);
    bytes.remove_prefix(piece.size());
    if (!expander_.feed(piece, *inner_)) {
      error_ = inner_->error();
      return false;
    }
  }
  return true;
}

bool ExpandingDestination::close() {
  // The inner destination is closed even after a failed write, and the earlier error is kept over
  // one from closing.
  if (!inner_->close() && !failed()) error_ = inner_->error();
  return !failed();
}

namespace {

// Fills a block of up to 255 bytes; 0 at the end of the file, -1 on a read error.
ssize_t read_block(int fd, char* buf) {
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so it is repeated until the block is full or the
  // file ends.
  while (got < kCopyBlock) {
    ssize_t n = ::read(fd, buf + got, kCopyBlock - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// One copy; Done, Cancelled (the mark written) or Failed.
CopyOutcome copy_once(int fd, Destination& dest, const ControlStrings& control,
                      const CancelCheck& cancelled, std::string& error) {
  char buf[kCopyBlock];
  // A queue whose driver renders the page gets the text without the control strings.
  ControlCodeExpander expander(dest.takes_control_strings() ? control : ControlStrings{});
  // Returns true even when writing the mark fails; callers tell the two cases apart by whether
  // error is still empty.
  auto cancel = [&] {
    if (!cancelled || !cancelled()) return false;
    if (!dest.write(cancel_mark())) error = dest.error();
    return true;
  };
  ssize_t n = read_block(fd, buf);
  while (n > 0) {
    if (cancel()) return error.empty() ? CopyOutcome::Cancelled : CopyOutcome::Failed;
    if (!expander.feed(std::string_view(buf, static_cast<std::size_t>(n)), dest)) {
      error = dest.error();
      return CopyOutcome::Failed;
    }
    // Asked again after the write, so a cancel during the last block still counts and the copy is
    // reported as Cancelled.
    if (cancel()) return error.empty() ? CopyOutcome::Cancelled : CopyOutcome::Failed;
    n = read_block(fd, buf);
  }
  if (n < 0) {
    error = std::string("Cannot read the report file: ") + std::strerror(errno);
    return CopyOutcome::Failed;
  }
  return CopyOutcome::Done;
}

}  // namespace

// With three copies and a cancel during the second, the outcome is Cancelled and copies_done is 1.
// Zero or fewer copies gives Done without opening the file.
CopyResult copy_report(const std::filesystem::path& report_file, Destination& dest, int copies,
                       const ControlStrings& control, const CancelCheck& cancelled) {
  CopyResult r;
  for (int c = 0; c < copies; ++c) {
    int fd = ::open(report_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      r.outcome = CopyOutcome::Failed;
      r.error = "Cannot open " + report_file.string() + ": " + std::strerror(errno);
      return r;
    }
    r.outcome = copy_once(fd, dest, control, cancelled, r.error);
    ::close(fd);
    if (r.outcome != CopyOutcome::Done) return r;
    ++r.copies_done;
  }
  return r;
}

}  // namespace tillmora
