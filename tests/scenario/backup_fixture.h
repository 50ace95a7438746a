// A shop for the backup program's tests: the memory screen, every data file made in a fresh data
// directory with the company named "Corner Shop", what the test's seed() adds, and the shipped
// help file; every file closed again, as the backup program finds them. Backups go to `place`.
#pragma once
#include <filesystem>
#include <string>

#include "files/install.h"
#include "files/records.h"
#include "scenario/shell_fixture.h"

namespace tillmora::testing {

class BackupShopTest : public ShellTest {
 protected:
  std::string place = dir.path() + "/BACKUP";
  virtual void seed() {}
  void SetUp() override {
    ShellTest::SetUp();
    open_all();
    CLEAR(PRM);
    PRM.NAME = "Corner Shop";
    ASSERT_EQ(files::PRMMST.add(), 0);
    ASSERT_NO_FATAL_FAILURE(seed());
    close_all();
    std::filesystem::copy_file(shipped_file("POS.HLP"), "POS.HLP");
  }
};

}  // namespace tillmora::testing
