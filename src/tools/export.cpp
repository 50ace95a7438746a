// tillmora-export FILE.DAT [LIST.csv]: writes the records of a master list of the data directory
// (the current directory) as CSV, in the format tillmora-import reads: a header line of the
// file's column names, then one line a record in record-number order. Exit 0 when written, 2
// when the command line or the files cannot be used.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/records.h"
#include "tools/csv_lists.h"
#include "tools/options.h"

using namespace tillmora;

static const char* const kUsage =
    "usage: tillmora-export FILE.DAT [LIST.csv]\n"
    "  Writes the records of FILE.DAT in the current directory (CSTMST.DAT, CSTTYP.DAT,\n"
    "  VNDMST.DAT, ITMMST.DAT, VNDITM.DAT, TAXMST.DAT or SLSMST.DAT) as CSV to LIST.csv, or to\n"
    "  standard output: a header line of the file's column names, then a line a record. Texts\n"
    "  in UTF-8, dates as YYYY-MM-DD. tillmora-import reads the same format.\n"
    "  Exit status: 0 written, 2 the command line or the files cannot be used.\n";

static int fail(const std::string& why) { return fail("tillmora-export", why); }

int main(int argc, char** argv) {
  if (int rc = answer_options(argc, argv, "tillmora-export", kUsage); rc >= 0) return rc;
  if (argc != 2 && argc != 3) return wrong_command_line(kUsage);
  KeyedFile* file = lists::list_file(argv[1]);
  if (!file) return fail(std::string(argv[1]) + " is not one of " + lists::list_file_names());
  if (file->share() != 0) return fail(file->file_name() + ": " + ERROR());
  std::vector<std::vector<std::string>> rows;
  std::string error;
  if (!lists::export_rows(*file, rows, error)) return fail(file->file_name() + ": " + error);
  std::string text = lists::csv_line(lists::export_columns(*file));
  for (const auto& row : rows) text += lists::csv_line(row);
  if (argc == 3) {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return fail(std::string(argv[2]) + ": " + std::strerror(errno));
  } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return fail(std::string("standard output: ") + std::strerror(errno));
  }
  return 0;
}
