// A shop on a PostgreSQL server, as its operator first meets it: tillmora-setup makes its files on
// the server (and keeps them at a second run, as a second station's set-up does), the program's
// start-up takes the directory for a shop's, and the backup program says how such a shop is
// backed up instead of copying data files that are not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/records.h"
#include "shell/startup.h"
#include "support/postgres_shop.h"
#include "support/programs.h"
#include "support/temp_dir.h"

namespace tillmora {
namespace {

using testing::PostgresShop;
using testing::TempDir;


// Runs the program to its end, gives back its exit code and puts what it printed in out, replacing
// the text of an earlier run.
int run(const std::string& program, std::vector<std::string> args, std::string& out) {
  // The output goes to the directory above the shop, so the shop's own directory holds no file
  // made by the test.
  const std::string file = "../" + program + ".out";
  const int rc = testing::wait_for(testing::start_program(program, std::move(args), file));
  out = testing::read_file(file);
  return rc;
}

class ServerShop : public ::testing::Test {
 protected:
  TempDir top;
  // Built from top, which therefore has to be declared before it: members are initialised in the
  // order of declaration.
  std::string dir = top.path() + "/shop";
  void SetUp() override {
    std::filesystem::create_directory(dir);
    // The tests and the programs they start use relative names such as PRMMST.DAT, which must mean
    // this shop's directory.
    std::filesystem::current_path(dir);
  }
};

TEST_F(ServerShop, SetUpMakesTheFilesOnTheServerAndKeepsThemAtASecondRun) {
  PostgresShop shop;
  std::string out;
  ASSERT_EQ(run("tillmora-setup", {dir}, out), 0) << out;
  EXPECT_NE(out.find("PRMMST.DAT created"), std::string::npos) << out;
  // The data file is reported as created but lives on the server, while the help file is still an
  // ordinary file in the directory.
  EXPECT_FALSE(std::filesystem::exists("PRMMST.DAT"));
  EXPECT_TRUE(std::filesystem::exists("POS.HLP"));
  ASSERT_EQ(files::RP3PNTR.share(), 0) << ERROR();
  EXPECT_EQ(files::RP3PNTR.storage(), Storage::POSTGRESQL);
  // The count is kept to show that the second run neither empties the printer table nor adds its
  // rows again.
  const int32_t printers = files::RP3PNTR.records(PRN_PNTR_KEY);
  EXPECT_GT(printers, 0);
  files::RP3PNTR.close();

  ASSERT_EQ(run("tillmora-setup", {dir}, out), 0) << out;
  EXPECT_NE(out.find("PRMMST.DAT exists, kept as it is"), std::string::npos) << out;
  EXPECT_NE(out.find("RP3PNTR.DAT exists, kept as it is"), std::string::npos) << out;
  ASSERT_EQ(files::RP3PNTR.share(), 0) << ERROR();
  EXPECT_EQ(files::RP3PNTR.records(PRN_PNTR_KEY), printers);
  files::RP3PNTR.close();
}

TEST_F(ServerShop, TheStartUpTakesItForAShopOnceTheCompanyFileIsThere) {
  PostgresShop shop;
  // Here the server answers but has no company file yet. ADD_FAILURE is reached if no exception
  // comes, and an exception of another type fails the test as well.
  try {
    require_data_directory();
    ADD_FAILURE() << "an empty schema is not a shop";
  } catch (const NotADataDirectory& e) {
    EXPECT_NE(std::string(e.what()).find("is not a shop's data directory"), std::string::npos) << e.what();
  }
  std::string out;
  ASSERT_EQ(run("tillmora-setup", {dir}, out), 0) << out;
  EXPECT_NO_THROW(require_data_directory());
}

TEST_F(ServerShop, AServerOutOfReachIsToldAsSuch) {
  // A host that begins with a slash names the directory of a Unix socket. This one does not exist,
  // so the connection fails at once and no network is needed.
  std::ofstream("tillmora.conf") << "database = host=" << top.path() << "/no-server dbname=shop user=tillmora\n";
  try {
    require_data_directory();
    ADD_FAILURE() << "no server, no shop";
  } catch (const NotADataDirectory& e) {
    EXPECT_NE(std::string(e.what()).find("The books of this shop cannot be opened: DATABASE NOT AVAILABLE"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(ServerShop, TheBackupProgramSaysHowAServersShopIsBackedUp) {
  PostgresShop shop;
  std::string out;
  ASSERT_EQ(run("tillmora-setup", {dir}, out), 0) << out;
  // Backup and restore must both end with code 2 and point to pg_dump.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--backup", top.path() + "/backups"},
                                               std::vector<std::string>{"--restore", top.path() + "/backups/x"}}) {
    EXPECT_EQ(run("ZEZUZUZI", args, out), 2) << args[0];
    EXPECT_NE(out.find("on a PostgreSQL server"), std::string::npos) << out;
    EXPECT_NE(out.find("pg_dump"), std::string::npos) << out;
  }
  // The refusal comes before the target directory is made.
  EXPECT_FALSE(std::filesystem::exists(top.path() + "/backups"));
}

}  // namespace
}  // namespace tillmora
