// tillmora-import FILE.DAT LIST.csv: adds the records of a spreadsheet's CSV list to a data file of
// the data directory (the current directory), each value checked as its form would check it. The
// good rows go in together in one unit of work; the rejected ones are written with their reasons
// to a file beside the list. Exit 0 when every row was imported, 1 when rows were rejected (with
// --all-or-nothing: then nothing was imported), 2 when the command line, the files or the books
// cannot be used now.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/records.h"
#include "files/stations.h"
#include "files/text.h"
#include "tools/csv_lists.h"
#include "tools/options.h"

using namespace tillmora;

static const char* const kUsage =
    "usage: tillmora-import [--dry-run] [--all-or-nothing] [--rejects FILE] FILE.DAT LIST.csv\n"
    "  Adds the rows of LIST.csv to the data file FILE.DAT of the current directory: CSTMST.DAT\n"
    "  (customers), CSTTYP.DAT (customer types), VNDMST.DAT (vendors), ITMMST.DAT (items),\n"
    "  VNDITM.DAT (vendor prices), TAXMST.DAT (tax codes) or SLSMST.DAT (salespeople).\n"
    "  The first line names the fields: the file's column names (CD, NAME, ..., as\n"
    "  tillmora-export writes them; an item code whole as CDGRP or in its parts PC, SC, CD)\n"
    "  or usual headings such as Code, Name, Company, Address 1, Address 2, City, State, Zip,\n"
    "  Phone, Description, Price, Cost, Discount, Quantity, Vendor, Item, Date, Rate. Fields may\n"
    "  be separated by commas, semicolons or tabs (the header line tells which); UTF-8, with or\n"
    "  without a byte-order mark. Dates as YYYY-MM-DD or mm/dd/yy.\n"
    "  Each value is checked as its form checks it: widths, numbers, dates, codes upper-cased,\n"
    "  required fields, duplicate keys, customer types, vendors and items that must be on file.\n"
    "  The rows that pass are added together or not at all; the others are written, with the\n"
    "  reason for each, to LIST.rejected.csv (or the file --rejects names).\n"
    "  --dry-run         check and report only; nothing is written but the rejected rows\n"
    "  --all-or-nothing  import nothing when any row is rejected\n"
    "  Refused while a station has the books open. Exit status: 0 every row imported, 1 rows\n"
    "  rejected, 2 the command line, the files or the books cannot be used now.\n";

static int fail(const std::string& why) { return fail("tillmora-import", why); }

static std::string rejects_name(const std::string& list) {
  std::string base = list;
  if (base.size() > 4 && cp437_upper(base.substr(base.size() - 4)) == ".CSV") base.resize(base.size() - 4);
  return base + ".rejected.csv";
}

int main(int argc, char** argv) {
  bool dry_run = false, all_or_nothing = false;
  std::string rejects;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dry-run") == 0)
      dry_run = true;
    else if (std::strcmp(argv[i], "--all-or-nothing") == 0)
      all_or_nothing = true;
    else if (std::strcmp(argv[i], "--rejects") == 0 && i + 1 < argc)
      rejects = argv[++i];
    else
      rest.push_back(argv[i]);
  }
  const int n = static_cast<int>(rest.size());
  if (int rc = answer_options(n, rest.data(), "tillmora-import", kUsage); rc >= 0) return rc;
  if (n != 3) return wrong_command_line(kUsage);
  const std::string list = rest[2];
  if (rejects.empty()) rejects = rejects_name(list);

  KeyedFile* file = lists::list_file(rest[1]);
  if (!file) return fail(std::string(rest[1]) + " is not one of " + lists::list_file_names());
  std::ifstream in(list, std::ios::binary);
  if (!in) return fail(list + ": " + std::strerror(errno));
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  lists::CsvText csv;
  std::string error;
  if (!lists::read_csv(bytes, csv, error)) return fail(list + ": " + error);

  // No station may have the books open while records go in behind its back, nor start meanwhile.
  std::unique_ptr<files::ExclusiveRegistry> alone;
  if (!dry_run) {
    alone = std::make_unique<files::ExclusiveRegistry>(".");
    if (!alone->ok()) {
      std::string who;
      for (const auto& s : alone->stations()) who += "\n  " + s.describe();
      return fail("the books are open at a station; import when no station has them open" +
                  (who.empty() ? (alone->why().empty() ? "" : " (" + alone->why() + ")") : ":" + who));
    }
  }
  // A list may go into a file the shop has not made yet (a dry run checks it against nothing).
  int rc = file->share();
  if (rc == FILE_NOT_FOUND && !dry_run) rc = file->create() != 0 ? ERRORCODE() : file->share();
  if (rc != 0 && !(rc == FILE_NOT_FOUND && dry_run)) return fail(file->file_name() + ": " + ERROR());
  for (const char* other : {"CSTTYP", "VNDMST", "ITMMST"}) {
    KeyedFile* f = files::by_name(other);
    if (f != file && !f->is_open()) f->share();  // a file not there names nothing
  }

  lists::ImportPlan plan;
  if (!lists::plan_import(*file, csv, plan, error)) return fail(list + ": " + error);

  for (const lists::Rejected& r : plan.rejected) std::printf("row %d: %s\n", r.row, r.reason.c_str());
  if (!plan.rejected.empty()) {
    std::ofstream out(rejects, std::ios::binary | std::ios::trunc);
    out << lists::rejected_csv(plan, csv.separator);
    if (!out.flush()) return fail(rejects + ": " + std::strerror(errno));
  }
  const std::size_t good = plan.records.size(), bad = plan.rejected.size();
  const std::string rejected_note = bad ? ", " + std::to_string(bad) + " rejected (see " + rejects + ")" : "";
  if (dry_run) {
    std::printf("%d rows read: %zu would be imported into %s%s; nothing imported (dry run)\n", plan.rows, good,
                file->file_name().c_str(), rejected_note.c_str());
    return bad ? 1 : 0;
  }
  if (all_or_nothing && bad) {
    std::printf("%d rows read, %zu rejected (see %s): nothing imported\n", plan.rows, bad, rejects.c_str());
    return 1;
  }
  if (lists::import_records(*file, plan) != 0)
    return fail(file->file_name() + ": " + ERROR() + "; nothing imported");
  std::printf("%d rows read: %zu imported into %s%s\n", plan.rows, good, file->file_name().c_str(),
              rejected_note.c_str());
  return bad ? 1 : 0;
}
