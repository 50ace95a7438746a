// The routing procedures on the memory screen in a fresh data directory: the printer files open,
// a test printer with known control strings current, the ports pointed at files by PORTS.CFG,
// and a station directory of the test's own for DEVICE.PRN.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "files/records.h"
#include "reports/destinations.h"
#include "reports/report_layer.h"
#include "reports/routing.h"
#include "support/temp_dir.h"
#include "scenario/masters_fixture.h"

namespace tillmora::testing {

namespace fs = std::filesystem;


inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class RoutingTest : public ProcedureTest {
 protected:
  std::unique_ptr<StationDirectory> station;

  // What the test printer's control strings 1 to 3 send (4 is blank).
  static constexpr const char* kSetup = "[SET]";
  static constexpr const char* kFinish = "[FIN]";
  static constexpr const char* kPica = "[PICA]";

  void SetUp() override {
    ProcedureTest::SetUp();
    reset_routing_state();
    station = std::make_unique<StationDirectory>(fs::current_path());
    set_print_setup({.station = station.get(), .lp = "/nonexistent/lp", .lpstat = "/nonexistent/lpstat"});
    CLEAR(PRN);
    PRN.ID = "TEST PRINTER";
    PRN.SETUPX = kSetup;
    PRN.FINISHUPX = kFinish;
    PRN.PICAX = kPica;
    ASSERT_EQ(files::RP3PNTR.add(), 0) << ERROR();
    for (const char* p : {"LPT1", "LPT2"}) {
      CLEAR(POR);
      POR.NAME = p;
      ASSERT_EQ(files::RP3PORT.add(), 0) << ERROR();
    }
    CURPRINTER = "TEST PRINTER";
    CURPORT = "LPT2";
    PRINTTOSCREEN = "Y";
    REPORTDEVICE = kReportFileName;
    write_file("PORTS.CFG", "LPT1 = lpt1.out\nLPT2 = lpt2.out\n");
  }

  void TearDown() override {
    ProcedureTest::TearDown();
    set_print_setup({});
  }

  fs::path report() { return report_file_path(kReportFileName); }
  void write_report(const std::string& bytes) { write_file(report(), bytes); }
  static std::string port_output(const char* port) {
    return read_file(std::string(port == std::string("LPT1") ? "lpt1.out" : "lpt2.out"));
  }
};

}  // namespace tillmora::testing
