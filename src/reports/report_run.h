// The contract every report procedure keeps around its own layout work: where the report goes
// (this station's DEVICE.PRN or straight to the printer), the building window, the '+' that makes
// the report layer append, the page count and the routing menu at the end; and the one scan that
// reports read their files through, which stops a report at a read fault. Sets REPORTDEVICE,
// RPTPAGES, RPTLINE and RPTPAGE; writes no data file.
#pragma once
#include <functional>
#include <string_view>

#include "files/keyed_file.h"
#include "reports/report_layer.h"

namespace tillmora {

// Runs a report: with PRINTTOSCREEN 'Y' REPORTDEVICE becomes 'DEVICE.PRN', RPTPAGES 0 and the
// building window opens; otherwise REPORTDEVICE becomes 'LPT1' and the report goes straight to
// that port with the current printer's control strings. A '+' is put in front of REPORTDEVICE
// (the report layer then appends) unless one is there, the report is opened on it, `body` prints
// its sections, the report is closed and the '+' taken off again. With PRINTTOSCREEN 'Y' RPTPAGES
// becomes RPTPAGE, the window closes and ROUTE_FILE(REPORTDEVICE) follows.
// False when the device could not be opened or written; the operator has seen the error in a
// stop message (body does not run when the device cannot be opened).
bool run_report(const ReportLayout& layout, const std::function<void(Report&)>& body);

// Runs `body` on a report (when it opened) and closes it. A device that could not be opened or
// written is shown in a stop message (Failed); a body ended by a read fault (its stop message
// already shown) is Stopped.
enum class ReportOutcome { Done, Failed, Stopped };
ReportOutcome complete_report(Report& report, bool opened, const std::function<void(Report&)>& body);
// A report printed straight to the current printer's port, without the routing menu: `device`
// as Report::open takes it, then complete_report.
ReportOutcome print_straight(const ReportLayout& layout, std::string_view device,
                             const std::function<void(Report&)>& body);

// ---- reading the data files of a report ----
// Every read of a report's scans goes through next_record: a read fault (anything but the end of
// the file) shows the stop message with the layer's error and then ends the report's body, so
// that no total of a report cut short is ever printed. run_report closes what was printed and
// routes nothing.

// Reads the next record of `f` along the key it was set to: true when one was read, false at the
// end of the file. On a read fault it shows STOP(ERROR()) and does not return (once the operator
// chooses to go on, the body is left with ReportStopped).
bool next_record(KeyedFile& f);

// Thrown by next_record after the stop message of a read fault; run_report catches it.
struct ReportStopped {};

// Read-ahead on a file for the length of a scan.
class ReadAhead {
 public:
  explicit ReadAhead(KeyedFile& f) : f_(f) { f_.buffer(); }
  ~ReadAhead() { f_.free_buffer(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

 private:
  KeyedFile& f_;
};

enum class ScanFrom { Buffer, Start };
// The records of `key`'s file along it, from the key's value in the record buffer on (or from the
// first record), while `within` holds for the record read: each(record in the buffer).
// `read_ahead`: in batches, for a long scan.
void scan(const Key& key, const std::function<bool()>& within, const std::function<void()>& each,
          ScanFrom from = ScanFrom::Buffer, bool read_ahead = true);

// Bytes for the printer itself, outside any report (the invoice's bell, code 7): sent at once to
// the current printer's port as they are, whatever PRINTTOSCREEN says.
void send_to_print_device(std::string_view bytes);

}  // namespace tillmora
