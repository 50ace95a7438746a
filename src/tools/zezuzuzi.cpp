// ZEZUZUZI: the backup program. Started with no arguments in a shop's data directory (the main
// menu's Backup/Restore hands over to it) it shows its menu; from the shell or cron it backs up,
// lists, verifies or restores with one option, restores the books as they stood at a moment, or
// archives the journal's old entries. The data directory is the current directory.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "backup/backups.h"
#include "backup/file_copy.h"
#include "backup/journal_backups.h"
#include "backup/screens.h"
#include "files/keyed_file.h"
#include "screen/backend.h"
#include "screen/screen.h"
#include "tools/options.h"

using namespace tillmora;
namespace fs = std::filesystem;

// The exit statuses in the last paragraph are what a cron job sees, so the functions below keep to
// them: 2 when the program cannot start here, 1 when the operation itself fails or finds a
// problem.
static const char* const kUsage =
    "usage: ZEZUZUZI                   the backup program's screens, in the shop's data directory\n"
    "       ZEZUZUZI --backup PLACE    backs up the books of the current directory into PLACE: a\n"
    "                                  folder (a dated TILLMORA-YYYYMMDD-HHMMSS backup folder is\n"
    "                                  made in it) or an archive file ending .tar.zst or .tar.gz\n"
    "       ZEZUZUZI --list PLACE      lists the backups in the folder PLACE, newest first\n"
    "       ZEZUZUZI --verify BACKUP   checks a backup: every file, its integrity, the books\n"
    "       ZEZUZUZI --restore BACKUP  replaces the books of the current directory by the backup,\n"
    "                                  when no station has them open; the replaced files are kept\n"
    "                                  in a REPLACED-YYYYMMDD-HHMMSS folder of the directory\n"
    "       ZEZUZUZI --restore BACKUP --until \"YYYY-MM-DD HH:MM[:SS]\" [--into DIR]\n"
    "                                  the books as they stood at that moment (HH:MM: to the end\n"
    "                                  of that minute): the backup, and the changes of the books'\n"
    "                                  journal after it up to the moment, restored into DIR, by\n"
    "                                  default a new folder beside the data directory named\n"
    "                                  after it and the moment (SHOP-YYYYMMDD-HHMM for SHOP);\n"
    "                                  then the books there are checked\n"
    "       ZEZUZUZI --archive-journal YYYY-MM-DD PLACE\n"
    "                                  when no station has the books open: backs them up into\n"
    "                                  PLACE, then drops from the journals the changes dated\n"
    "                                  before that day (the backup keeps them)\n"
    "  The backup is taken while the other stations go on working. The program's own screens back\n"
    "  up into the BACKUP folder of the data directory unless the operator names another place.\n"
    "  Exit status: 0 done (the backup is whole), 1 a problem with the books or the backup (the\n"
    "  backup, restore or archiving was not made, the backup is damaged, the books of a moment\n"
    "  disagree), 2 a wrong command line or the program cannot start here.\n";

// The error_code form makes a directory that cannot be read come back as an empty string instead
// of an exception.
static std::string here() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

// False, said why, when the books of this shop are on a PostgreSQL server rather than in data files.
static bool books_in_data_files() {
  // False becomes exit status 2 in each caller. Listing and verifying do not ask, as they work on
  // a backup and not on the shop's books.
  if (files::chosen_storage() != Storage::POSTGRESQL) return true;
  std::fprintf(stderr,
               "ZEZUZUZI: the books of this shop are on a PostgreSQL server (database in tillmora.conf), and this\n"
               "program backs up and restores data files: back the shop up with the server's tools (pg_dump\n"
               "--schema=SCHEMA), or move the books into a data directory with tillmora-move FROM TO\n");
  return false;
}

// Asks about the server first: a station of such a shop has no PRMMST.DAT either, and would
// otherwise be told it is in the wrong directory. `option` only picks the end of the message; null
// means the program was started for its screens.
static bool data_directory(const char* option) {
  if (!books_in_data_files()) return false;
  if (fs::exists("PRMMST.DAT")) return true;
  std::fprintf(stderr, "ZEZUZUZI: %s is not a shop's data directory (it has no PRMMST.DAT); %s\n", here().c_str(),
               option ? "start ZEZUZUZI there" : "start the backup program there");
  return false;
}

// Status 2 means nothing was tried because this is no data directory; 1 means back_up was tried
// and gave its reason in `why`.
static int backup_to(const std::string& place) {
  if (!data_directory("--backup")) return 2;
  const backup::BackupResult r = backup::back_up(here(), place);
  if (!r.ok) {
    std::fprintf(stderr, "ZEZUZUZI: the backup was not made: %s\n", r.why.c_str());
    return 1;
  }
  std::printf("Backed up %zu files (%s) of %s into %s\n", r.manifest.files.size(),
              backup::size_text(r.manifest.bytes()).c_str(), r.manifest.shop.c_str(), r.path.c_str());
  return 0;
}

// Runs from any directory, since only PLACE is looked at. A folder without backups is no error: it
// prints the headings and "0 BACKUPS" and returns 0.
static int list(const std::string& place) {
  std::error_code ec;
  if (!fs::is_directory(place, ec)) {
    std::fprintf(stderr, "ZEZUZUZI: %s is not a folder\n", place.c_str());
    return 2;
  }
  const auto backups = backup::list_backups(place);
  std::printf("%-20s %12s  %-30s %s\n", "TAKEN", "SIZE", "SHOP", "BACKUP");
  // A backup with a problem stays in the list, the problem in brackets taking the place of the
  // shop's name, and "?" stands for a missing date. The string built for the brackets lives until
  // printf returns, so its c_str() must stay inside this call.
  for (const backup::BackupEntry& b : backups)
    std::printf("%-20s %12s  %-30s %s\n", b.manifest.taken.empty() ? "?" : b.manifest.taken.c_str(),
                backup::size_text(b.size).c_str(), b.problem.empty() ? b.manifest.shop.c_str() : ("(" + b.problem + ")").c_str(),
                b.path.c_str());
  std::printf("%zu BACKUPS\n", backups.size());
  return 0;
}

// The findings go to standard output because they are the result asked for, and whole() alone
// decides between status 0 and 1.
static int verify(const std::string& backup) {
  const backup::VerifyResult r = backup::verify_backup(backup);
  for (const std::string& f : r.findings) std::printf("%s\n", f.c_str());
  if (!r.whole()) {
    std::printf("THE BACKUP IS DAMAGED OR INCOMPLETE: %zu PROBLEMS\n", r.findings.size());
    return 1;
  }
  std::printf("THE BACKUP IS WHOLE: %zu files of %s taken %s\n", r.manifest.files.size(), r.manifest.shop.c_str(),
              r.manifest.taken.c_str());
  return 0;
}

// Why an operation did not go ahead, with the stations and the findings that kept it back.
static void tell_refusal(const std::string& why, const std::vector<files::StationEntry>& stations,
                         const std::vector<std::string>& findings) {
  std::fprintf(stderr, "ZEZUZUZI: %s\n", why.c_str());
  // Either list may be empty, and then only the reason is printed.
  for (const files::StationEntry& e : stations) std::fprintf(stderr, "  %s\n", e.describe().c_str());
  for (const std::string& f : findings) std::fprintf(stderr, "  %s\n", f.c_str());
}

// Asks only that the books are not on a server, and not for PRMMST.DAT, so a directory that lacks
// the company file can still be given its books back from a backup.
static int restore(const std::string& backup) {
  if (!books_in_data_files()) return 2;
  const backup::RestoreResult r = backup::restore_backup(backup, here());
  if (!r.ok) {
    tell_refusal(r.why, r.stations, r.findings);
    return 1;
  }
  std::printf("The books are restored from %s\n", backup.c_str());
  if (!r.replaced.empty()) std::printf("The replaced files are kept in %s\n", r.replaced.c_str());
  return 0;
}

// `into` is empty when --into was not given, which leaves the choice of the folder to
// backup::restore_until. The moment printed is the one in the result, not the text as typed.
static int restore_until(const std::string& backup, const std::string& until, const std::string& into) {
  if (!data_directory("--restore --until")) return 2;
  const backup::PointInTimeResult r = backup::restore_until(backup, here(), until, into);
  if (!r.ok) {
    tell_refusal(r.why, r.stations, r.findings);
    return 1;
  }
  std::printf("The books as they stood at %s are in %s\n", r.moment.c_str(), r.into.c_str());
  std::printf("From %s and %lld changes of the journal after it\n", backup.c_str(), static_cast<long long>(r.entries));
  for (const backup::FileReplayed& f : r.replayed)
    std::printf("  %-12s %8lld changes, its journal now ends at entry %lld\n", f.name.c_str(),
                static_cast<long long>(f.entries), static_cast<long long>(f.through));
  if (!r.replaced.empty()) std::printf("The replaced files are kept in %s\n", r.replaced.c_str());
  for (const std::string& f : r.books) std::printf("%s\n", f.c_str());
  // Status 1 here does not mean that nothing was restored: the folder named above is there, but
  // the check of its books found problems.
  if (!r.books.empty()) {
    std::printf("THE BOOKS DISAGREE: %zu PROBLEMS\n", r.books.size());
    return 1;
  }
  std::printf("THE BOOKS AGREE\n");
  return 0;
}

// The day itself is not archived: with 2024-03-01 the changes of 29 February go and those of 1
// March stay in the journals.
static int archive_journal(const std::string& date, const std::string& place) {
  if (!data_directory("--archive-journal")) return 2;
  const backup::ArchiveResult r = backup::archive_journals(here(), date, place);
  if (!r.ok) {
    tell_refusal(r.why, r.stations, r.findings);
    return 1;
  }
  std::printf("Backed up into %s\n", r.backup.c_str());
  for (const backup::FileArchived& f : r.archived)
    std::printf("  %-12s entries %lld to %lld archived\n", f.name.c_str(), static_cast<long long>(f.from),
                static_cast<long long>(f.through));
  std::printf("%zu JOURNALS ARCHIVED BEFORE %s\n", r.archived.size(), date.c_str());
  return 0;
}

int main(int argc, char** argv) {
  // Looks for help by itself because answer_options would refuse this program's own options, such
  // as --backup, as unknown. Help wins wherever it stands on the line.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  if (argc == 1) {
    if (!data_directory(nullptr)) return 2;
    try {
      // Each way out below shuts the backend down before it returns, and the error message is
      // printed only after that.
      screen::use_terminal_backend();
      ZEZUZUZI(here() + "/" + backup::kDefaultPlace);
    } catch (const ProgramExit& e) {
      screen::shutdown_backend();
      return e.code;
    } catch (const std::exception& e) {
      screen::shutdown_backend();
      std::fprintf(stderr, "ZEZUZUZI: %s\n", e.what());
      return 2;
    }
    screen::shutdown_backend();
    return 0;
  }
  const std::string option = argv[1];
  // A new option has to be added here, in the count of arguments, in the dispatch at the end and
  // in the usage.
  const bool known = option == "--backup" || option == "--list" || option == "--verify" || option == "--restore" ||
                     option == "--archive-journal";
  if (!known) {
    // A word without a dash, or an empty argument, gets the usage alone.
    if (option[0] == '-') std::fprintf(stderr, "ZEZUZUZI: unknown option %s\n", option.c_str());
    return wrong_command_line(kUsage);
  }
  // --restore BACKUP may go on with --until MOMENT and then --into DIR.
  std::string until, into;
  // Kept apart from `until` so that --until "" is seen as given and refused below, not run as a
  // plain restore, which would replace the current books.
  bool until_given = false;
  // Takes the words after BACKUP in pairs, --until before --into. A last word without a partner is
  // not looked at here; the count below refuses it.
  for (int i = 3; option == "--restore" && i + 1 < argc; i += 2) {
    const std::string o = argv[i];
    if (o == "--until" && !until_given) {
      until = argv[i + 1];
      until_given = true;
    } else if (o == "--into" && until_given && into.empty()) {
      into = argv[i + 1];
    } else {
      return wrong_command_line(kUsage);
    }
  }
  // The exact argc, program name included: "--restore B" is 3, with --until M it is 5, with --into
  // DIR as well 7. "--restore B --until" has 4 where 3 is wanted, and an empty DIR leaves 7 where
  // 5 is wanted, so both are refused.
  const int wanted = option == "--archive-journal" ? 4 : option != "--restore" ? 3 : into.empty() ? (until_given ? 5 : 3) : 7;
  if (argc != wanted || (until_given && until.empty())) return wrong_command_line(kUsage);
  try {
    // From here the count has proved that argv[2], and argv[3] for the archive, exist. --until is
    // tested first because its option is also --restore, and the last line would run it as a plain
    // restore.
    if (until_given) return restore_until(argv[2], until, into);
    if (option == "--archive-journal") return archive_journal(argv[2], argv[3]);
    if (option == "--backup") return backup_to(argv[2]);
    if (option == "--list") return list(argv[2]);
    if (option == "--verify") return verify(argv[2]);
    return restore(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ZEZUZUZI: %s\n", e.what());
    return 1;
  }
}
