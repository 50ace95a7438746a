// The program-wide variables every procedure shares (besides the record buffers of the 30 files):
// the request code between callers and tables or forms, the forms' status message, the
// new-document flag, the current printer and the report globals.
#pragma once
#include <cstdint>

#include "files/fields.h"

namespace tillmora {

// Request codes.
inline constexpr int REQ_NONE = 0;
inline constexpr int REQ_ADD = 1;
inline constexpr int REQ_CHANGE = 2;
inline constexpr int REQ_DELETE = 3;
inline constexpr int REQ_PICK = 4;

extern int REQUEST;
extern int32_t RPTPAGES;
extern Text<4> CURPORT;
extern Text<20> CURPRINTER;
extern int NEWDOC;
extern Text<30> MESSAGE;
extern Decimal5_2 LINERATE;
extern Decimal3_2 LINEDISC;
extern int16_t RPTPAGE;
extern int16_t RPTLINE;
extern Text<30> REPORTDEVICE;
extern Text<1> PRINTTOSCREEN;

// Puts every variable back to its value at start (for tests that run several programs' worth of
// procedures in one process).
void reset_globals();

}  // namespace tillmora
