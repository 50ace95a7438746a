// Where the layer keeps a data file's journal (files/journal.h) on the SQLite files: the table
// TILLMORA_JOURNAL inside the file, one row per entry, an index by record number for the history
// of one record.
#pragma once
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "files/journal.h"
#include "files/row_codec.h"
#include "files/sql.h"

namespace tillmora::files::journal {

// The journal's table and index (inside an open transaction).
Status create_table(sqlite3* db);
// A file made before the journal: its table made, and one entry per record it holds (operation
// "JOURNAL STARTED"), so that the journal accounts for every record from then on. Nothing when
// the file has its journal.
Status start(sqlite3* db, const Layout& layout, const RowCodec& rows);

// Appends entries to the journal `table` ("NAME".TILLMORA_JOURNAL on the unit connection) of the
// file `file`, inside the write transaction that holds the file's write lock: each gets its
// sequence number and its hash in the chain. The statements are prepared on first use.
struct Statements {
  Stmt head, insert;
  void finalize_all() {
    head.reset_statement();
    insert.reset_statement();
  }
};
Status append(sqlite3* db, Statements& st, const std::string& table, std::string_view file,
              std::vector<JournalEntry>& entries);

// The entries after `after_seq` in order, or (recno > 0) those of one record; `each` returns
// false to stop.
Status read(sqlite3* db, const std::string& table, int64_t after_seq, int32_t recno,
            const std::function<bool(const JournalEntry&)>& each);

// The last entry's number and hash (0 and kNoHash, or the anchor's, when there is none).
Status head(sqlite3* db, const std::string& table, int64_t& seq, std::string& hash);
// The anchor of an archived journal (`table` + "_ANCHOR"): 0, kNoHash and "" when none.
Status anchor(sqlite3* db, const std::string& table, int64_t& seq, std::string& hash, std::string& backup);
// The last entry at or before `at` (0 when none): a search by halves, the times growing with
// the numbers.
Status seq_at(sqlite3* db, const std::string& table, const std::string& at, int64_t& seq);
// Drops the entries up to `through` and records them as archived in `backup` (inside a write
// transaction).
Status archive(sqlite3* db, const std::string& table, int64_t through, const std::string& backup);
// One entry as it stands, and the entries after `seq` dropped (inside a write transaction).
Status insert_as_is(sqlite3* db, Statements& st, const std::string& table, const JournalEntry& e);
Status drop_after(sqlite3* db, const std::string& table, int64_t seq);

// The columns of the journal's rows, in the order read() and append() use them.
inline constexpr const char* kColumns = "SEQ,UNIT,AT,STATION,OPERATION,FILES,RECNO,KIND,DATA,HASH";

}  // namespace tillmora::files::journal
