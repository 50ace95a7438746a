// The disk copy goes to exactly the file whose name was checked, spelt as the file system spells
// names (the locale's character set), not in the program's code page 437.
#include <gtest/gtest.h>

#include "scenario/reports_routing_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

class reportsDiskName : public RoutingTest {};

TEST_F(reportsDiskName, AnAccentedNameIsCreatedAsChecked) {
  write_report("r\r\n");
  fs::create_directory("Résumés");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'D', ENTER, "Résumés/café.txt", ENTER,
       [&] { EXPECT_EQ(at(16, 27, 30), "R\x82sum\x82s/caf\x82.txt              "); },
       ENTER, ESC});
  EXPECT_EQ(read_file("Résumés/café.txt"), "r\r\n");
  for (const auto& e : fs::directory_iterator("Résumés"))
    EXPECT_EQ(e.path().filename().string(), "café.txt") << "no file under another spelling";
}
