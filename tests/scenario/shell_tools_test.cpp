// The separate programs on their command line: --help and an unknown option are answered and
// never taken for a directory or a file name, and a setup whose shipped files are missing makes
// nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/install.h"
#include "support/programs.h"
#include "support/temp_dir.h"

namespace tillmora::testing {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program of the build with `args` in the current directory: its exit code and output.
int run_tool(const std::string& name, const std::vector<std::string>& args, std::string& said) {
  const std::string out = fs::temp_directory_path() / ("tool-output-" + std::to_string(getpid()));
  const int rc = wait_for(start_program(name, args, out));
  said = contents(out);
  fs::remove(out);
  return rc;
}

class shellTools : public ::testing::TestWithParam<const char*> {
 protected:
  TempDir dir;
};

TEST_P(shellTools, HelpShowsTheUsageAndMakesNothing) {
  for (const char* help : {"--help", "-h"}) {
    std::string said;
    EXPECT_EQ(run_tool(GetParam(), {help}, said), 0) << help << ": " << said;
    EXPECT_TRUE(said.starts_with(std::string("usage: ") + GetParam() + " ")) << said;
    EXPECT_GT(std::count(said.begin(), said.end(), '\n'), 1) << "a line saying what it does: " << said;
    EXPECT_TRUE(fs::is_empty(".")) << help << " is taken for nothing";
  }
}

TEST_P(shellTools, AnUnknownOptionIsRefusedWithTheUsage) {
  std::string said;
  EXPECT_EQ(run_tool(GetParam(), {"--frobnicate", "x"}, said), 2) << said;
  EXPECT_NE(said.find(std::string(GetParam()) + ": unknown option --frobnicate"), std::string::npos) << said;
  EXPECT_NE(said.find(std::string("usage: ") + GetParam()), std::string::npos) << said;
  EXPECT_TRUE(fs::is_empty("."));
}

INSTANTIATE_TEST_SUITE_P(Programs, shellTools, ::testing::Values("tillmora-setup", "CFIL", "tillmora-check"),
                         [](const auto& p) {
                           std::string n = p.param;
                           std::erase(n, '-');
                           return n;
                         });

// A copy of the setup program in a folder of its own, with only the shipped files named.
class shellSetupShipped : public ::testing::Test {
 protected:
  TempDir dir;
  const std::string bin = dir.path() + "/install/bin";
  std::string said;

  void SetUp() override {
    fs::create_directories(bin);
    const std::string built = exe_dir() + "/../bin/tillmora-setup";
    fs::copy_file(std::getenv("TILLMORA_BIN") ? std::string(std::getenv("TILLMORA_BIN")) + "/tillmora-setup" : built,
                  bin + "/tillmora-setup");
  }
  void ship(const std::vector<std::string>& names) {
    for (const std::string& n : names) fs::copy_file(shipped_file(n), bin + "/" + n);
  }
  int setup(const std::string& where) {
    setenv("TILLMORA_BIN", bin.c_str(), 1);
    const int rc = run_tool("tillmora-setup", {where}, said);
    unsetenv("TILLMORA_BIN");
    return rc;
  }
};

TEST_F(shellSetupShipped, AMissingShippedFileMakesNothingAndASecondRunCompletes) {
  ASSERT_FALSE(shipped_file("POS.HLP").empty()) << "the build's help file";
  const std::vector<std::string> shipped = {"printers.txt", "ports.txt", "POS.HLP"};
  for (const std::string& missing : shipped) {
    SCOPED_TRACE(missing);
    for (auto& e : fs::directory_iterator(bin))
      if (e.path().filename() != "tillmora-setup") fs::remove(e.path());
    for (const std::string& n : shipped)
      if (n != missing) ship({n});
    const std::string where = "shop-without-" + missing;
    EXPECT_EQ(setup(where), 1) << said;
    EXPECT_NE(said.find(missing), std::string::npos) << "the missing file is named: " << said;
    EXPECT_FALSE(fs::exists(where)) << "no directory is left behind";
    // A directory that was there stays, and empty.
    fs::create_directory(where);
    EXPECT_EQ(setup(where), 1) << said;
    EXPECT_TRUE(fs::is_empty(where));

    ship({missing});
    ASSERT_EQ(setup(where), 0) << said;
    for (const char* f : {"PRMMST.DAT", "RP3PNTR.DAT", "RP3PORT.DAT", "POS.HLP"})
      EXPECT_TRUE(fs::exists(fs::path(where) / f)) << f;
    EXPECT_EQ(said.find("kept as it is"), std::string::npos) << "nothing of the failed runs was kept: " << said;
  }
}

}  // namespace
}  // namespace tillmora::testing
