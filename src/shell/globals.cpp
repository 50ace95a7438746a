/*
 * Holds the shared variables and sets their start values in one function, which also runs before
 * main.
 */
#include "shell/globals.h"

namespace tillmora {

int REQUEST;
int32_t RPTPAGES;
Text<4> CURPORT;
Text<20> CURPRINTER;
int NEWDOC;
Text<30> MESSAGE;
Decimal5_2 LINERATE;
Decimal3_2 LINEDISC;
int16_t RPTPAGE;
int16_t RPTLINE;
Text<30> REPORTDEVICE;
Text<1> PRINTTOSCREEN;

void reset_globals() {
  REQUEST = 0;
  RPTPAGES = 0;
  CURPORT = "LPT1";
  CURPRINTER = "";
  NEWDOC = 0;
  MESSAGE = "";
  LINERATE = 0.0;
  LINEDISC = 0.0;
  RPTPAGE = 0;
  RPTLINE = 0;
  REPORTDEVICE = "device.prn";
  PRINTTOSCREEN = "";
}

namespace {
// Defined below the variables, so their constructors have run before it assigns to them.
struct Init {
  Init() { reset_globals(); }
} init;
}  // namespace

}  // namespace tillmora
