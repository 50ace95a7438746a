// Child programs: PATH read by the POSIX rule (an empty entry is the current directory), programs
// run from an argument vector with no shell between, their output, exit status and time limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "maintenance/child_programs.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::TempDir;

namespace {

// PATH set for the test, put back afterwards.
class PathSet {
 public:
  explicit PathSet(const char* value) {
    // The value is copied into a string because the pointer from getenv may no longer hold it once
    // setenv or unsetenv has run.
    if (const char* p = std::getenv("PATH")) saved_ = p, had_ = true;
    if (value)
      setenv("PATH", value, 1);
    else
      unsetenv("PATH");
  }
  // A PathSet made inside another's scope is destroyed first, so it puts back the outer one's
  // value, and the outer one then puts back the process's own.
  ~PathSet() {
    if (had_)
      setenv("PATH", saved_.c_str(), 1);
    else
      unsetenv("PATH");
  }

 private:
  std::string saved_;
  // Tells an unset PATH from an empty one, which saved_ alone cannot: an empty PATH means the
  // current directory, an unset one the system's default.
  bool had_ = false;
};

void make_script(const std::string& path, const std::string& body) {
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before its mode changes and before it can be run.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
}

struct PathCase {
  const char* name;
  const char* path;
  std::vector<std::string> dirs;
};

class PathRule : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathRule, EmptyEntriesAreTheCurrentDirectory) {
  PathSet set(GetParam().path);
  EXPECT_EQ(path_directories(), GetParam().dirs);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PathRule,
    ::testing::Values(PathCase{"Plain", "/a:/b", {"/a", "/b"}}, PathCase{"Leading", ":/a", {".", "/a"}},
                      PathCase{"Trailing", "/a:", {"/a", "."}}, PathCase{"Doubled", "/a::/b", {"/a", ".", "/b"}},
                      PathCase{"SetButEmpty", "", {"."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildPrograms, AnUnsetPathSearchesTheSystemsDefault) {
  PathSet set(nullptr);
  const auto dirs = path_directories();
  ASSERT_FALSE(dirs.empty());
  EXPECT_NE(find_program("sh"), "");
}

TEST(ChildPrograms, FoundInTheGivenDirectoriesFirstThenOnPath) {
  TempDir dir;
  ::mkdir("given", 0755);
  ::mkdir("onpath", 0755);
  // The same name stands in both directories, so the result shows which was searched first;
  // "other" is only in the second and shows the fall through to PATH.
  make_script("given/tool", "exit 0");
  make_script("onpath/tool", "exit 0");
  make_script("onpath/other", "exit 0");
  std::ofstream("onpath/plain") << "not executable";
  const std::string onpath = dir.path() + "/onpath";
  PathSet set(onpath.c_str());
  EXPECT_EQ(find_program("tool", {"given"}), "given/tool");
  EXPECT_EQ(find_program("other", {"given"}), onpath + "/other");
  EXPECT_EQ(find_program("plain"), "") << "only executable files count";
  EXPECT_EQ(find_program("missing"), "");
  {
    // The added colon leaves an empty last entry, so "here" is looked for in onpath, then in the
    // test's directory.
    PathSet with_empty_entry((onpath + ":").c_str());
    make_script("here", "exit 0");
    EXPECT_EQ(find_program("here"), "./here") << "the empty entry: the current directory";
  }
}

TEST(ChildPrograms, ArgumentsReachTheProgramAsTheyAreWithNoShell) {
  TempDir dir;
  make_script("echoargs", "for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo \"$CHILD_SETTING\" >&2; exit 3");
  // The first element is the program's own name, argv[0], so "$@" holds just the four after it. A
  // shell would have split, expanded or run each of them.
  const ChildResult r = run_child("./echoargs", {"echoargs", "a b", "$(touch hacked)", ";ls", "*"},
                                  {.stdin_fd = ChildOptions::kNoInput,
                                   .capture = true,
                                   .environment = {"CHILD_SETTING=given", "PATH=/usr/bin:/bin"}});
  ASSERT_TRUE(r.started());
  EXPECT_EQ(r.out, "[a b][$(touch hacked)][;ls][*]");
  EXPECT_EQ(r.err, "given\n");
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(::access("hacked", F_OK), 0) << "nothing was run by a shell";
}

TEST(ChildPrograms, InputFromADescriptorAndATimeLimit) {
  TempDir dir;
  std::ofstream("in.txt") << "the input";
  const int fd = ::open("in.txt", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ChildResult r = run_child("/bin/cat", {"cat"}, {.stdin_fd = fd, .capture = true, .timeout_ms = 5000});
  ::close(fd);
  EXPECT_EQ(r.out, "the input");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.timed_out);

  // Ten seconds of sleep against a limit of 100 ms: the program cannot end by itself first, so no
  // exit status of its own exists and -1 stands in its place.
  r = run_child("/bin/sleep", {"sleep", "10"}, {.stdin_fd = ChildOptions::kNoInput, .capture = true, .timeout_ms = 100});
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.exit_code, -1);

  r = run_child("/nonexistent/program", {"program"}, {.capture = true});
  // Either outcome passes: the start itself is reported as failed, or the child ends with 127, the
  // shell's customary status for a command not found.
  EXPECT_TRUE(!r.started() || r.exit_code == 127) << "a missing program is never taken for success";
}

}  // namespace
