/*
 * Carries a report from choosing its device to the routing menu. run_report sets the shared
 * REPORTDEVICE, opens a Report on it and leaves the printing to complete_report, which runs the
 * caller's body and reduces what happened to one outcome. Bodies read through scan and
 * next_record, whose ReportStopped exception unwinds to complete_report. print_straight joins at
 * that same step without touching REPORTDEVICE, and send_to_print_device uses no Report at all.
 */
#include "reports/report_run.h"

#include <optional>
#include <string>

#include "files/text.h"
#include "reports/routing.h"
#include "screen/screen.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

// Takes off the '+' the report put in front of REPORTDEVICE, also when a stop message ends the
// program on the way.
class PlusTaken {
 public:
  PlusTaken() : added_(REPORTDEVICE[0] != '+') {
    if (added_) REPORTDEVICE = "+" + REPORTDEVICE.trimmed();
  }
  ~PlusTaken() { undo(); }
  // Clearing added_ lets the destructor run this again without harm: "+LPT1" becomes "LPT1", and a
  // second pass would otherwise leave "PT1".
  void undo() {
    if (added_) REPORTDEVICE = REPORTDEVICE.view().substr(1);
    added_ = false;
  }

 private:
  // True while the '+' in REPORTDEVICE is this object's own; one that was there before stays.
  bool added_;
};

}  // namespace

bool run_report(const ReportLayout& layout, const std::function<void(Report&)>& body) {
  const bool to_screen = PRINTTOSCREEN == "Y";
  Screen building{.row = 11, .col = 22, .height = 6, .width = 38, .colour = 0x5F,
                  .items = {box(1, 1, 6, 38).shadowed(), text(2, 11, "Building report ...."),
                            text(4, 9, "(Press ESC to Cancel)")}};
  std::optional<OpenScreen> window;
  if (to_screen) {
    REPORTDEVICE = kReportFileName;
    RPTPAGES = 0;
    window.emplace(building);
  } else {
    REPORTDEVICE = "LPT1";
  }
  PlusTaken plus;
  // Straight to a port the escapes become the current printer's control strings on the way.
  const DeviceOpener opener = report_devices(print_environment(), report_station(), PortJob{}, GETCTLSTR);
  Report report(layout, RPTLINE, RPTPAGE);
  const bool opened = report.open(REPORTDEVICE.trimmed(), opener);
  const ReportOutcome outcome = complete_report(report, opened, body);
  // Only Done counts as success, yet a Failed report whose file did open is still routed below.
  const bool ok = outcome == ReportOutcome::Done;
  // Must come before ROUTE_FILE, which takes the name without the '+'.
  plus.undo();
  if (!to_screen) return ok;
  RPTPAGES = RPTPAGE;
  window.reset();
  // A report cut short by a read fault is not offered: its figures are incomplete.
  if (opened && outcome != ReportOutcome::Stopped) ROUTE_FILE(REPORTDEVICE.trimmed());
  return ok;
}

ReportOutcome complete_report(Report& report, bool opened, const std::function<void(Report&)>& body) {
  bool stopped = false;
  if (opened) {
    try {
      body(report);
    } catch (const ReportStopped&) {
      stopped = true;
    }
  }
  // close() stands first so that it runs even when the open failed or the body stopped.
  const bool written = report.close() && opened;
  // Tested before the close result, so a read fault already shown brings no second stop message.
  if (stopped) return ReportOutcome::Stopped;
  if (written) return ReportOutcome::Done;
  STOP(report.error());
  return ReportOutcome::Failed;
}

ReportOutcome print_straight(const ReportLayout& layout, std::string_view device,
                             const std::function<void(Report&)>& body) {
  Report report(layout, RPTLINE, RPTPAGE);
  const bool opened = report.open(device, report_devices(print_environment(), report_station(), PortJob{}, GETCTLSTR));
  return complete_report(report, opened, body);
}

bool next_record(KeyedFile& f) {
  const int rc = f.next();
  if (rc == 0) return true;
  if (rc == RECORD_NOT_AVAILABLE) return false;  // the end of the file
  STOP(ERROR());
  throw ReportStopped{};
}

void scan(const Key& key, const std::function<bool()>& within, const std::function<void()>& each, ScanFrom from,
          bool read_ahead) {
  KeyedFile& f = key.file();
  // Held in a local so that read-ahead also ends when ReportStopped leaves the scan.
  std::optional<ReadAhead> batches;
  if (read_ahead) batches.emplace(f);
  if (from == ScanFrom::Start)
    f.set(key);
  else
    f.set(key, key);
  while (next_record(f) && within()) each();
}

void send_to_print_device(std::string_view bytes) {
  std::string error;
  auto dest = open_port(current_port(), print_environment(),
                        PortJob{.title = "Tillmora", .device_only = true}, error);
  if (!dest) {
    STOP(error);
    return;
  }
  dest->write(bytes);
  if (!dest->close()) STOP(dest->error());
}

}  // namespace tillmora
