// The check of the journal: each data file's chain of entries unbroken from its start (its
// anchor, or a backup's journal head), every entry fitting the history of its record, the units
// of work found in the journal of every file they wrote, and the journal replayed giving exactly
// the records the files hold now. Reads the shop of the current directory through the layer on
// files of its own (one file's replayed records in memory at a time); changes nothing.
#pragma once
#include <string>
#include <vector>

namespace tillmora::journal {

struct VerifyResult {
  // What is wrong, each with its file and the first failing entry or the record, in plain words
  // and the program's character set ("INVOICE.DAT: journal entry 18 is missing").
  std::vector<std::string> findings;
  // What was not checked, and why (a journal whose start was archived, with no backup given).
  std::vector<std::string> notes;
};

struct VerifyOptions {
  // A backup's folder ("" for none): for each file that its MANIFEST names with a journal head
  // (`JOURNAL <FILE>.DAT <seq> <hash hex>`), the backup's copy of the file is the base that the
  // later entries are replayed on, and the chain goes on from that head.
  std::string backup_dir;
  // Whether a file that cannot be opened is a finding (the books check tells those itself).
  bool report_unreadable = true;
};

// Not to be called inside a unit of work.
VerifyResult verify(const VerifyOptions& options = {});

}  // namespace tillmora::journal
