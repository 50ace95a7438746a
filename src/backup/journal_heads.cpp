/*
 * Reads from copied data files where each one's journal ends: the number and hash of its last
 * entry. copy_journal_head does this for one SQLite file; journal_heads runs it over the .DAT
 * names of a folder and collects the answers as manifest entries. The first file that cannot be
 * read ends the run, with its path and the reason in `why`.
 */
#include <sqlite3.h>

#include "backup/file_copy.h"
#include "backup/journal_backups.h"
#include "files/journal_store.h"
#include "files/sql.h"

namespace tillmora::backup {

bool copy_journal_head(const std::string& path, bool& has_journal, int64_t& seq, std::string& hash, std::string& why) {
  has_journal = false;
  seq = 0;
  hash = files::kNoHash;
  Connection db;
  // Immutable: the copy is read as it lies, no lock, no journal, no byte written.
  const std::string uri = "file:" + path + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), db.out(), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    why = path + ": " + (db ? sqlite3_errmsg(db) : "cannot be opened");
    return false;
  }
  int64_t tables = 0;
  Status s = query_int(db, "SELECT COUNT(*) FROM sqlite_schema WHERE type='table' AND name='TILLMORA_JOURNAL'", tables);
  // A missing table is no failure: `s` stays ok and has_journal false, and journal_heads leaves
  // the file out.
  if (s.ok() && tables > 0) {
    has_journal = true;
    s = files::journal::head(db, "TILLMORA_JOURNAL", seq, hash);
  }
  if (!s.ok()) why = path + ": " + s.text;
  return s.ok();
}

bool journal_heads(const std::string& dir, const std::vector<std::string>& names, std::vector<ManifestJournal>& out,
                   std::string& why) {
  out.clear();
  for (const std::string& n : names) {
    if (!n.ends_with(".DAT")) continue;
    bool has = false;
    ManifestJournal j{.name = n};
    std::string hash;
    if (!copy_journal_head(dir + "/" + n, has, j.seq, hash, why)) return false;
    if (!has) continue;  // a file from before the journal: nothing to replay onto it
    j.hash = hex_text(hash);
    out.push_back(j);
  }
  return true;
}

}  // namespace tillmora::backup
