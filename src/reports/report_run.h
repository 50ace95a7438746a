// The contract every report procedure keeps around its own layout work: where the report goes
// (this station's DEVICE.PRN or straight to the printer), the building window, the '+' that makes
// the report layer append, the page count and the routing menu at the end. Sets REPORTDEVICE,
// RPTPAGES, RPTLINE and RPTPAGE; writes no data file.
#pragma once
#include <functional>
#include <string_view>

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

// Bytes for the printer itself, outside any report (the invoice's bell, code 7): sent at once to
// the current printer's port as they are, whatever PRINTTOSCREEN says.
void send_to_print_device(std::string_view bytes);

}  // namespace tillmora
