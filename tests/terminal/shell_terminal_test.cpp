// The real program in a real terminal (tmux, 80 x 25): the welcome screen, the main menu with its
// clock, the highlight moved by a letter, the exit confirmation and the end of the program.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "terminal_driver.h"

namespace {

namespace fs = std::filesystem;
using namespace tillmora::testing;

std::string mmddyy(std::time_t t) {
  char b[16];
  std::strftime(b, sizeof b, "%m/%d/%y", std::localtime(&t));
  return b;
}

class shellTerminal : public TerminalTest {};

TEST_F(shellTerminal, TheProgramStartsShowsTheMenuAndEndsAfterTheConfirmation) {
  const std::string bin = bin_dir();
  ASSERT_TRUE(fs::exists(bin + "/tillmora")) << bin;
  const std::string data = dir.path() + "/shop";
  ASSERT_EQ(run({bin + "/tillmora-setup", data}), 0);

  ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "shop", "-c", data, bin + "/tillmora"}), 0);
  started_ = true;
  // The program waits at its welcome screen, so keeping the pane after the end is set in time.
  tmux({"set-option", "-t", "shop", "remain-on-exit", "on"});
  Screen s;
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 3, 40, 19) == "W E L C O M E   T O"; }, s))
      << at(s, 3, 1, 80);
  EXPECT_EQ(at(s, 5, 32, 22), "T H E  T I L L M O R A");
  EXPECT_EQ(at(s, 6, 44, 12), "Version 1.41");
  EXPECT_EQ(at(s, 25, 28, 27), "Press  >Enter<  to Continue");

  tmux({"send-keys", "-t", "shop", "Enter"});
  // The menu's title comes before the date and time (the idle procedure draws them).
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 2, 22, 15) == "T I L L M O R A" && at(x, 2, 69, 7) != "       "; }, s))
      << at(s, 2, 1, 80);
  const std::time_t now = std::time(nullptr);
  const std::string date = at(s, 2, 6, 8);
  EXPECT_TRUE(date == mmddyy(now) || date == mmddyy(now - 120)) << date;
  const std::string time = at(s, 2, 69, 7);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(time, m, std::regex("(\\d\\d):(\\d\\d)(AM|PM)"))) << time;
  std::tm lt = *std::localtime(&now);
  const int shown = (std::stoi(m[1]) % 12 + (m[3] == "PM" ? 12 : 0)) * 60 + std::stoi(m[2]);
  const int real = lt.tm_hour * 60 + lt.tm_min;
  const int apart = (real - shown + 24 * 60) % (24 * 60);  // minutes, round midnight
  EXPECT_TRUE(apart <= 2 || apart >= 24 * 60 - 2) << time;
  EXPECT_EQ(at(s, 7, 5, 15), "C-Company Setup");
  EXPECT_EQ(at(s, 8, 5, 13), "S-Salespeople");
  EXPECT_TRUE(highlighted(s, 7, 7)) << "the first item starts highlighted";
  EXPECT_FALSE(highlighted(s, 8, 7));

  tmux({"send-keys", "-t", "shop", "-l", "s"});
  EXPECT_TRUE(wait_for([](const Screen& x) { return highlighted(x, 8, 7) && !highlighted(x, 7, 7); }, s))
      << "the letter S moves the highlight to Salespeople";
  EXPECT_TRUE(highlighted(s, 8, 17)) << "over the whole item";

  tmux({"send-keys", "-t", "shop", "Escape"});
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 15, 22, 39) == "Caution ! You are about to exit program"; }, s));
  EXPECT_EQ(at(s, 16, 22, 40), "Do You Really Want To Quit?  Enter Y/N N");
  EXPECT_EQ(pane("#{pane_dead}"), "0");
  const std::string pid = pane("#{pane_pid}");

  tmux({"send-keys", "-t", "shop", "-l", "y"});
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 16, 61, 1) == "Y"; }, s));
  tmux({"send-keys", "-t", "shop", "Enter"});
  expect_ended(pid, "0");
}

TEST_F(shellTerminal, BackupRestoreGivesTheTerminalBackAndStartsTheBackupProgram) {
  const std::string bin = bin_dir();
  const std::string data = dir.path() + "/shop", fake = dir.path() + "/fake";
  ASSERT_EQ(run({bin + "/tillmora-setup", data}), 0);
  fs::create_directory(fake);
  {
    std::ofstream f(fake + "/ZEZUZUZI");
    f << "#!/bin/sh\necho $$ > backup-pid\nstty -a > terminal-modes\necho BACKUP RUNNING\nexit 7\n";
  }
  fs::permissions(fake + "/ZEZUZUZI", fs::perms::owner_all);
  // The backup program is found on PATH: a copy of the program with nothing beside it (the
  // build's real backup program stands beside the build's tillmora).
  const std::string alone = dir.path() + "/alone";
  fs::create_directory(alone);
  fs::copy_file(bin + "/tillmora", alone + "/tillmora");
  ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "shop", "-c", data,
                  "env PATH=" + fake + ":/usr/bin:/bin " + alone + "/tillmora"}),
            0);
  started_ = true;
  tmux({"set-option", "-t", "shop", "remain-on-exit", "on"});
  Screen s;
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 3, 40, 19) == "W E L C O M E   T O"; }, s));
  tmux({"send-keys", "-t", "shop", "Enter"});
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 21, 4, 16) == "B-Backup/Restore"; }, s));
  tmux({"send-keys", "-t", "shop", "-l", "b"});
  ASSERT_TRUE(wait_for([](const Screen& x) { return highlighted(x, 21, 6); }, s));
  const std::string pid = pane("#{pane_pid}");
  tmux({"send-keys", "-t", "shop", "Enter"});
  expect_ended(pid, "7");
  std::ifstream pid_file(data + "/backup-pid");
  std::string backup_pid;
  pid_file >> backup_pid;
  EXPECT_EQ(backup_pid, pid) << "the backup program runs in the process that was tillmora";
  std::ifstream in(data + "/terminal-modes");
  std::string modes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << "the terminal is back in its normal modes: " << modes;
  EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
}

TEST_F(shellTerminal, StartedOutsideADataDirectoryItSaysSoAndCreatesNothing) {
  const std::string bin = bin_dir();
  ASSERT_TRUE(fs::exists(bin + "/tillmora")) << bin;
  const std::string elsewhere = dir.path() + "/elsewhere";
  fs::create_directory(elsewhere);
  // The program ends at once: the pane is kept from the start by a server-wide option, set while
  // a session of its own holds the server.
  ASSERT_EQ(tmux({"new-session", "-d", "-s", "hold", "sleep", "600"}), 0);
  started_ = true;
  tmux({"set-option", "-g", "remain-on-exit", "on"});
  ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "shop", "-c", elsewhere, bin + "/tillmora"}), 0);
  const std::string pid = pane("#{pane_pid}");
  expect_ended(pid, "2");
  std::string text;
  tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "shop"}, &text);
  EXPECT_NE(text.find(elsewhere + " is not a shop's data directory"), std::string::npos) << text;
  EXPECT_NE(text.find("tillmora-setup DIR"), std::string::npos) << text;
  EXPECT_EQ(pane("#{alternate_on}"), "0") << "the terminal was never taken over";
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "no data file is created";
}

}  // namespace
