// Printer control strings and the copy of a report file to a printer or disk file: the
// two-byte escape 0x07 n becomes control string n of the current printer, copying goes in
// blocks of 255 bytes and can be cancelled. Also the shipped printer definitions and port list
// (share/printers.txt, share/ports.txt) and their reader.
#pragma once
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reports/destinations.h"

namespace tillmora {

constexpr int kControlStrings = 35;
constexpr char kControlEscape = 0x07;

// The 35 control strings of a printer definition in their order (code n is entry n - 1):
// field name without its prefix, and the field width.
struct ControlField {
  const char* name;
  std::size_t width;
};
extern const std::array<ControlField, kControlStrings> kControlFields;
constexpr std::size_t kPrinterNameWidth = 20;

struct PrinterDefinition {
  std::string name;
  std::array<std::string, kControlStrings> strings;  // as stored, without the padding
  // Control string `code` with trailing blanks removed; empty outside 1..35.
  std::string control(int code) const;
  // True when any control string is not blank.
  bool sends_control_strings() const;
};

// Reads the printer definitions file (format documented at the top of share/printers.txt).
// Throws std::runtime_error naming the file and line when the file is missing or wrong: an
// unknown field, a string wider than its field, a duplicate or over-long printer name.
std::vector<PrinterDefinition> load_printer_definitions(const std::filesystem::path& path);
// Reads the port list: one name a line (up to 4 characters), '#' comments and blank lines
// ignored. Throws std::runtime_error like the above.
std::vector<std::string> load_port_names(const std::filesystem::path& path);

// Control string n for the current printer (the caller's lookup; blanks are trimmed here).
using ControlStrings = std::function<std::string(int code)>;
// True when the operator asked to cancel (pressed Esc).
using CancelCheck = std::function<bool()>;

constexpr std::size_t kCopyBlock = 255;
// "((Cancelled))", 0x12, a form feed, padded with blanks to 255 bytes.
std::string cancel_mark();

// Replaces every 0x07 n pair by control string n while bytes flow through in pieces; an escape
// whose two bytes arrive in different pieces is replaced all the same. Writes the plain runs
// and each control string as separate writes, none longer than the piece it came from.
class ControlCodeExpander {
 public:
  explicit ControlCodeExpander(ControlStrings control) : control_(std::move(control)) {}
  bool feed(std::string_view bytes, Destination& out);
  // A 0x07 was the last byte seen; its code byte has not come yet.
  bool pending() const { return pending_; }

 private:
  ControlStrings control_;
  bool pending_ = false;
};

// Writes through to `inner`, expanding control-code escapes on the way (a report written
// straight to a printer port); an inner destination that takes no control strings gets none.
// Writes go out in pieces of at most 255 bytes.
class ExpandingDestination final : public Destination {
 public:
  ExpandingDestination(std::unique_ptr<Destination> inner, ControlStrings control);
  bool write(std::string_view bytes) override;
  bool close() override;
  std::string where() const override { return inner_->where(); }
  bool takes_control_strings() const override { return inner_->takes_control_strings(); }

 private:
  std::unique_ptr<Destination> inner_;
  ControlCodeExpander expander_;
};

enum class CopyOutcome { Done, Cancelled, Failed };
struct CopyResult {
  CopyOutcome outcome = CopyOutcome::Done;
  int copies_done = 0;
  std::string error;  // Failed: a read or write error
};

// Copies the report file `copies` times to `dest`, each copy read anew from the start in
// blocks of at most 255 bytes and expanded anew (the escapes dropped where the destination
// takes no control strings). The cancel check is asked before and after
// each block; when it answers true the cancel mark is written once and copying stops. An empty
// report file writes nothing. The destination is left open for the caller to close.
CopyResult copy_report(const std::filesystem::path& report_file, Destination& dest, int copies,
                       const ControlStrings& control, const CancelCheck& cancelled);

}  // namespace tillmora
