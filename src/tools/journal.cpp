// tillmora-journal: the journal of the books of the data directory (the current directory).
// `verify [--from-backup BACKUP]` checks every file's journal and that it gives the books as they
// are; `history FILE.DAT KEY-OR-RECNO` lists every change of one record. Exit 0 when all is well,
// 1 when verify found something (or there is no such record), 2 for a wrong command line or
// when the books cannot be used.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "backup/backups.h"
#include "files/journal.h"
#include "files/records.h"
#include "files/text.h"
#include "maintenance/journal_history.h"
#include "maintenance/journal_verify.h"
#include "tools/options.h"

using namespace tillmora;
namespace fs = std::filesystem;

// Settles the command line first, then makes sure the current directory holds a shop, and only
// then runs one of two reports. One hands its options to journal::verify and prints the notes,
// then the findings; the other turns a key or number into a record number and prints the changes
// collected for it. Both return the exit status of the program. Report lines go out through
// print(), which turns their code page 437 text into UTF-8.
static const char* const kProgram = "tillmora-journal";
static const char* const kUsage =
    "usage: tillmora-journal verify [--from-backup BACKUP]\n"
    "       tillmora-journal history FILE.DAT KEY-OR-RECNO\n"
    "  Run in the shop's data directory. Nothing is changed.\n"
    "  verify: checks each data file's journal from its start (or from the journal head that\n"
    "    the backup BACKUP recorded, on the backup's copy of the books: a backup folder or\n"
    "    archive, or its name in the BACKUP folder) and that it gives the books as they are now;\n"
    "    prints what does not agree, then JOURNAL AGREES or the number of problems.\n"
    "  history: every change of one record: a number is its record number, anything else the\n"
    "    value of the file's first key (parts of a key of several fields separated by /).\n"
    "  Exit status: 0 all is well, 1 verify found problems or there is no such record,\n"
    "  2 a wrong command line, or the books cannot be used.\n";

static void print(const std::string& cp437) { std::printf("%s\n", cp437_to_utf8(cp437).c_str()); }

// A backup named by its path, or by its name in the data directory's backup folder.
static std::string backup_path(const std::string& name) {
  // With an error code exists() does not throw: a path that cannot be examined counts as not
  // there.
  std::error_code ec;
  if (fs::exists(name, ec)) return name;
  const fs::path in_place = fs::path(backup::kDefaultPlace) / name;
  // A name found in neither place goes back as given, and opening it decides the outcome.
  return fs::exists(in_place, ec) ? in_place.string() : name;
}

static int verify(const std::string& from_backup) {
  journal::VerifyOptions options;
  // Declared outside the if so that the opened backup outlives journal::verify, which is given its
  // directory.
  std::optional<backup::OpenedBackup> opened;
  if (!from_backup.empty()) {
    opened.emplace(backup_path(from_backup));
    if (!opened->ok()) return fail(kProgram, opened->why());
    options.backup_dir = opened->dir();
  }
  const journal::VerifyResult r = journal::verify(options);
  for (const std::string& line : r.notes) print(line);
  for (const std::string& line : r.findings) print(line);
  // Only findings decide the verdict and the exit status; notes alone still give JOURNAL AGREES
  // and 0.
  if (r.findings.empty())
    std::printf("JOURNAL AGREES\n");
  else
    std::printf("%zu PROBLEMS\n", r.findings.size());
  return r.findings.empty() ? 0 : 1;
}

static int history(const std::string& file_name, const std::string& key_or_recno) {
  const std::string upper = cp437_upper(file_name);
  // The extension is required, in either case: "itmmst.dat" looks up ITMMST, while "ITMMST" or a
  // bare ".DAT" gives nullptr.
  KeyedFile* known = upper.size() > 4 && upper.ends_with(".DAT") ? files::by_name(upper.substr(0, upper.size() - 4))
                                                                  : nullptr;
  if (!known) return fail(kProgram, file_name + " is not a data file of the shop");
  KeyedFile& file = *known;
  // Keys that need rebuilding do not stop the listing, as the history itself is asked for by
  // record number.
  if (const int rc = file.share(); rc != 0 && rc != KEY_FILE_MUST_BE_REBUILT)
    return fail(kProgram, file.file_name() + ": " + ERROR());
  std::string why;
  // 0 means no such record, with the reason in `why`; the argument is converted because the books'
  // text is in code page 437.
  const int32_t recno = journal::find_record(file, utf8_to_cp437(key_or_recno), why);
  if (!recno) {
    print(why);
    return 1;
  }
  std::vector<std::string> lines;
  if (journal::record_history(file, recno, 0, lines) != 0) return fail(kProgram, file.file_name() + ": " + ERROR());
  if (lines.empty()) {
    print(file.file_name() + " record " + std::to_string(recno) + ": the journal has no change of it");
    return 1;
  }
  print(file.file_name() + " record " + std::to_string(recno));
  for (const std::string& line : lines) print(line);
  return 0;
}

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string from_backup;
  bool from_given = false;
  // The option may stand before or after the command, as it is cut out with its value. For `verify
  // --from-backup B`, i is 2: both go, i steps back to 1 and the loop's increment returns it to 2,
  // now the end.
  for (std::size_t i = 1; i < args.size(); ++i)
    if (std::strcmp(args[i], "--from-backup") == 0) {
      // Given twice or without a value, the option is refused.
      if (from_given || i + 1 >= args.size()) return wrong_command_line(kUsage);
      from_backup = args[i + 1];
      from_given = true;
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      --i;
    }
  if (int rc = answer_options(static_cast<int>(args.size()), args.data(), kProgram, kUsage); rc >= 0) return rc;
  const std::string command = args.size() > 1 ? args[1] : "";
  const bool verifying = command == "verify" && args.size() == 2;
  // A backup has no meaning for history, so the option rules that command out.
  const bool listing = command == "history" && args.size() == 4 && !from_given;
  if (!verifying && !listing) return wrong_command_line(kUsage);
  // verify() takes an empty name as no backup, so an empty value would silently check from the
  // journal's start instead.
  if (from_given && from_backup.empty()) return wrong_command_line(kUsage);
  if (!files::PRMMST.exists())
    return fail(kProgram, fs::current_path().string() + " is not a shop's data directory (" + ERROR() + ")");
  files::set_operation(kProgram);
  return verifying ? verify(from_backup) : history(args[2], args[3]);
}
