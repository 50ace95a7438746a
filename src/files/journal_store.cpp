/*
 * Keeps, extends, reads and shortens the chained rows of a data file's journal. append() takes the
 * newest row's number and hash, or the anchor's when no row is left, and carries both forward from
 * entry to entry. insert_row() blanks the unit columns of a row that goes on with its unit, and
 * read() fills them in again, so callers see whole entries. start() opens its own transaction; the
 * other writing functions rely on the caller's, who must roll back the rows already written when
 * one fails part way.
 */
#include "files/journal_store.h"

#include <algorithm>

namespace tillmora::files::journal {

static Status insert_row(sqlite3* db, Statements& st, const std::string& table, const JournalEntry& e, bool continues);

// Copies the column out, because SQLite's pointer does not outlast the next step of the statement.
// SQLite gives a null pointer for an empty blob as well as for NULL, and both come back as an
// empty string.
static std::string column_bytes(sqlite3_stmt* st, int col) {
  const void* p = sqlite3_column_blob(st, col);
  return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

Status create_table(sqlite3* db) {
  return exec(db,
              "CREATE TABLE IF NOT EXISTS TILLMORA_JOURNAL(SEQ INTEGER PRIMARY KEY, UNIT TEXT NOT NULL, AT TEXT NOT NULL, "
              "STATION TEXT NOT NULL, OPERATION TEXT NOT NULL, FILES TEXT NOT NULL, RECNO INTEGER NOT NULL, "
              "KIND TEXT NOT NULL, DATA BLOB NOT NULL, HASH BLOB NOT NULL);"
              "CREATE INDEX IF NOT EXISTS TILLMORA_JOURNAL_RECNO ON TILLMORA_JOURNAL(RECNO)");
}

Status start(sqlite3* db, const Layout& layout, const RowCodec& rows) {
  int64_t n = 0;
  Status s = query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='TILLMORA_JOURNAL'", n);
  if (!s.ok() || n == 1) return s;
  s = exec(db, "BEGIN IMMEDIATE");
  if (!s.ok()) return s;
  // Another station may have made the table between the first look and BEGIN IMMEDIATE. Asked
  // again under the write lock, the count is then 1, no entries are made and COMMIT ends a
  // transaction that changed nothing.
  s = query_int(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='TILLMORA_JOURNAL'", n);
  if (s.ok() && n == 0) s = create_table(db);
  std::vector<JournalEntry> entries;
  if (s.ok() && n == 0) {
    Stmt all;
    s = all.prepare(db, "SELECT RECNO," + rows.column_list() + " FROM " + quote(layout.name) + " ORDER BY RECNO");
    const std::string unit = new_unit_id(), at = now_text();
    std::string rec(layout.length, '\0');
    auto* p = reinterpret_cast<unsigned char*>(rec.data());
    int rc = SQLITE_DONE;
    while (s.ok() && (rc = sqlite3_step(all.get())) == SQLITE_ROW) {
      rows.read(all.get(), 1, p);
      JournalEntry e = started_entry(layout.name, unit, at);
      e.recno = static_cast<int32_t>(sqlite3_column_int64(all.get(), 0));
      e.kind = Change::ADD;
      e.data = change_data(layout, Change::ADD, nullptr, p);
      entries.push_back(std::move(e));
    }
    if (s.ok() && rc != SQLITE_DONE) s = sqlite_status(db, rc);
    // The notes as they stand, each as one change from nothing.
    Stmt notes;
    // A note's name carries a leading '@' in this table, so '@SALES' becomes SALES here, while key
    // counts and names such as '#LASTRECNO' are passed over.
    if (s.ok()) s = notes.prepare(db, "SELECT substr(NAME, 2), VALUE FROM TILLMORA_COUNTERS WHERE NAME LIKE '@%' ORDER BY NAME");
    while (s.ok() && (rc = sqlite3_step(notes.get())) == SQLITE_ROW) {
      JournalEntry e = started_entry(layout.name, unit, at);
      e.kind = Change::NOTE;
      e.data = note_data(column_bytes(notes.get(), 0), sqlite3_column_int64(notes.get(), 1));
      entries.push_back(std::move(e));
    }
    if (s.ok() && rc != SQLITE_DONE) s = sqlite_status(db, rc);
  }
  Statements st;
  if (s.ok() && !entries.empty()) s = append(db, st, "TILLMORA_JOURNAL", layout.name, entries);
  st.finalize_all();
  if (s.ok()) s = exec(db, "COMMIT");
  // Also reached when COMMIT itself fails. The result of the ROLLBACK is dropped, so the caller
  // gets the first failure.
  if (!s.ok()) exec(db, "ROLLBACK");
  return s;
}

Status append(sqlite3* db, Statements& st, const std::string& table, std::string_view file,
              std::vector<JournalEntry>& entries) {
  Status s;
  // The statement keeps the table name it was first prepared with, so one Statements object serves
  // one table on one connection until finalize_all().
  if (!st.head) s = st.head.prepare(db, "SELECT SEQ,HASH FROM " + table + " ORDER BY SEQ DESC LIMIT 1");
  if (!s.ok()) return s;
  int64_t seq = 0;
  std::string prev = kNoHash;
  {
    Stmt::Use u(st.head);
    const int rc = sqlite3_step(u);
    if (rc == SQLITE_ROW) {
      seq = sqlite3_column_int64(u, 0);
      prev.assign(static_cast<const char*>(sqlite3_column_blob(u, 1)), static_cast<std::size_t>(sqlite3_column_bytes(u, 1)));
    } else if (rc != SQLITE_DONE) {
      return sqlite_status(db, rc);
    }
  }
  if (seq == 0) {  // an archived journal goes on from its anchor
    std::string backup;
    // Numbers start at 1, so 0 means that the table is empty. With every entry up to 500 archived,
    // the anchor gives 500 and its hash, and the next entry is 501; without an anchor, seq stays 0
    // and prev is kNoHash.
    s = anchor(db, table, seq, prev, backup);
    if (!s.ok()) return s;
  }
  const JournalEntry* before = nullptr;
  for (JournalEntry& e : entries) {
    e.seq = ++seq;
    // The hash is computed from the entry with its unit fields still filled in, even when the row
    // will leave them out. A check of the chain therefore needs the entry as read() gives it, not
    // the bare row.
    e.hash = entry_hash(prev, file, e);
    prev = e.hash;
    // Only entries of the same call are compared, so the first row of each call carries its unit
    // in full. `before` points into the vector, which must not grow during the loop.
    s = insert_row(db, st, table, e, before && same_unit(*before, e));
    if (!s.ok()) return s;
    before = &e;
  }
  return Status::Ok();
}

// The number and hash are stored as the entry has them, so the caller must have checked that it
// continues the chain, as KeyedFile::replay() does.
Status insert_as_is(sqlite3* db, Statements& st, const std::string& table, const JournalEntry& e) {
  return insert_row(db, st, table, e, false);
}

// `continues`: the entry goes on with the unit of the entry before it, whose unit, time, station,
// operation and files it leaves out.
static Status insert_row(sqlite3* db, Statements& st, const std::string& table, const JournalEntry& e, bool continues) {
  if (!st.insert) {
    Status s = st.insert.prepare(db, "INSERT INTO " + table + "(" + kColumns + ") VALUES(?,?,?,?,?,?,?,?,?,?)");
    if (!s.ok()) return s;
  }
  Stmt::Use u(st.insert);
  sqlite3_bind_int64(u, 1, e.seq);
  int i = 2;
  // Fills parameters 2 to 6. A length of 0 with a valid pointer stores an empty text rather than
  // NULL, which the NOT NULL columns would refuse.
  for (const std::string* t : {&e.unit, &e.at, &e.station, &e.operation, &e.files})
    sqlite3_bind_text(u, i++, t->data(), continues ? 0 : static_cast<int>(t->size()), SQLITE_STATIC);
  sqlite3_bind_int64(u, 7, e.recno);
  const char kind = static_cast<char>(e.kind);
  // `kind` is a local that the kept statement outlives, so SQLite takes a copy; the STATIC values
  // belong to `e`, which must stay unchanged until the step is done.
  sqlite3_bind_text(u, 8, &kind, 1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(u, 9, e.data.data(), static_cast<int>(e.data.size()), SQLITE_STATIC);
  sqlite3_bind_blob(u, 10, e.hash.data(), static_cast<int>(e.hash.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(u);
  return rc == SQLITE_DONE ? Status::Ok() : sqlite_status(db, rc);
}

Status head(sqlite3* db, const std::string& table, int64_t& seq, std::string& hash) {
  std::string backup;
  // The anchor comes first as the fallback, and the newest row, when there is one, overwrites it.
  Status s = anchor(db, table, seq, hash, backup);
  if (!s.ok()) return s;
  Stmt st;
  s = st.prepare(db, "SELECT SEQ,HASH FROM " + table + " ORDER BY SEQ DESC LIMIT 1");
  if (!s.ok()) return s;
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_ROW) {
    seq = sqlite3_column_int64(st.get(), 0);
    hash = column_bytes(st.get(), 1);
  }
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? Status::Ok() : sqlite_status(db, rc);
}

Status anchor(sqlite3* db, const std::string& table, int64_t& seq, std::string& hash, std::string& backup) {
  seq = 0;
  hash = kNoHash;
  backup.clear();
  Stmt st;
  // A journal never archived has no anchor table.
  if (!st.prepare(db, "SELECT SEQ,HASH,BACKUP FROM " + table + "_ANCHOR LIMIT 1").ok()) return Status::Ok();
  const int rc = sqlite3_step(st.get());
  if (rc == SQLITE_ROW) {
    seq = sqlite3_column_int64(st.get(), 0);
    hash = column_bytes(st.get(), 1);
    backup = column_bytes(st.get(), 2);
  }
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? Status::Ok() : sqlite_status(db, rc);
}

Status seq_at(sqlite3* db, const std::string& table, const std::string& at, int64_t& seq) {
  seq = 0;
  Stmt range, at_of;
  Status s = range.prepare(db, "SELECT MIN(SEQ),MAX(SEQ) FROM " + table);
  if (s.ok()) s = at_of.prepare(db, "SELECT AT FROM " + table + " WHERE SEQ>=? ORDER BY SEQ LIMIT 1");
  if (!s.ok()) return s;
  // MIN over an empty table still returns one row, holding NULL, so the column's type tells an
  // empty journal, for which seq stays 0.
  if (sqlite3_step(range.get()) != SQLITE_ROW || sqlite3_column_type(range.get(), 0) == SQLITE_NULL) return Status::Ok();
  int64_t lo = sqlite3_column_int64(range.get(), 0), hi = sqlite3_column_int64(range.get(), 1);
  // The last entry whose time is at or before `at`: lo - 1 when none.
  int64_t found = lo - 1;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    Stmt::Use u(at_of);
    sqlite3_bind_int64(u, 1, mid);
    if (sqlite3_step(u) != SQLITE_ROW) break;
    if (column_bytes(u, 0) <= at) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  seq = std::max<int64_t>(found, 0);
  return Status::Ok();
}

Status archive(sqlite3* db, const std::string& table, int64_t through, const std::string& backup) {
  Stmt last;
  Status s = last.prepare(db, "SELECT HASH FROM " + table + " WHERE SEQ=?");
  if (!s.ok()) return s;
  sqlite3_bind_int64(last.get(), 1, through);
  if (sqlite3_step(last.get()) != SQLITE_ROW)
    return Status::Error(RECORD_NOT_FOUND, "NO JOURNAL ENTRY " + std::to_string(through));
  // The hash has to be copied before its row is deleted below: the first entry kept, or the next
  // one written, can be checked only against it.
  const std::string hash = column_bytes(last.get(), 0);
  s = exec(db, "CREATE TABLE IF NOT EXISTS " + table + "_ANCHOR(SEQ INTEGER NOT NULL, HASH BLOB NOT NULL, BACKUP TEXT NOT NULL)");
  if (s.ok()) s = exec(db, "DELETE FROM " + table + "_ANCHOR");
  Stmt put;
  if (s.ok()) s = put.prepare(db, "INSERT INTO " + table + "_ANCHOR VALUES(?,?,?)");
  if (!s.ok()) return s;
  sqlite3_bind_int64(put.get(), 1, through);
  sqlite3_bind_blob(put.get(), 2, hash.data(), static_cast<int>(hash.size()), SQLITE_STATIC);
  sqlite3_bind_text(put.get(), 3, backup.data(), static_cast<int>(backup.size()), SQLITE_STATIC);
  if (sqlite3_step(put.get()) != SQLITE_DONE) return sqlite_status(db, sqlite3_errcode(db));
  return exec(db, "DELETE FROM " + table + " WHERE SEQ<=" + std::to_string(through));
}

// The anchor is not touched. After a drop beyond 120, append() finds row 120 as the newest and
// numbers the next entry 121.
Status drop_after(sqlite3* db, const std::string& table, int64_t seq) {
  return exec(db, "DELETE FROM " + table + " WHERE SEQ>" + std::to_string(seq));
}

Status read(sqlite3* db, const std::string& table, int64_t after_seq, int32_t recno,
            const std::function<bool(const JournalEntry&)>& each) {
  Stmt st;
  Status s = st.prepare(db, std::string("SELECT ") + kColumns + " FROM " + table +
                                (recno > 0 ? " WHERE RECNO=?2 AND SEQ>?1" : " WHERE SEQ>?1") + " ORDER BY SEQ");
  if (!s.ok()) return s;
  sqlite3_bind_int64(st.get(), 1, after_seq);
  if (recno > 0) sqlite3_bind_int64(st.get(), 2, recno);
  int rc;
  JournalEntry e, told;  // `told`: the entry before, as given
  Stmt back;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    e.seq = sqlite3_column_int64(st.get(), 0);
    e.unit = column_bytes(st.get(), 1);
    e.at = column_bytes(st.get(), 2);
    e.station = column_bytes(st.get(), 3);
    e.operation = column_bytes(st.get(), 4);
    e.files = column_bytes(st.get(), 5);
    if (unit_left_out(e)) {
      // Happens when a read begins inside a unit or picks one record. If a unit wrote 40 to 42 and
      // only 42 is selected, its row has no unit; the search goes down over 41, also blank, and
      // stops at 40. Had 41 just been read, `told` would already hold the values.
      if (told.seq != e.seq - 1) {  // the entries before it were not read here: look back
        told = JournalEntry();
        if (!back) {
          s = back.prepare(db, "SELECT UNIT,AT,STATION,OPERATION,FILES FROM " + table + " WHERE SEQ<?1 ORDER BY SEQ DESC");
          if (!s.ok()) return s;
        }
        Stmt::Use u(back);
        sqlite3_bind_int64(u, 1, e.seq);
        while (unit_left_out(told) && sqlite3_step(u) == SQLITE_ROW) {
          JournalEntry earlier;
          earlier.unit = column_bytes(u, 0);
          earlier.at = column_bytes(u, 1);
          earlier.station = column_bytes(u, 2);
          earlier.operation = column_bytes(u, 3);
          earlier.files = column_bytes(u, 4);
          fill_unit(told, earlier);
        }
      }
      fill_unit(e, told);
    }
    e.recno = static_cast<int32_t>(sqlite3_column_int64(st.get(), 6));
    const std::string kind = column_bytes(st.get(), 7);
    e.kind = static_cast<Change>(kind.empty() ? '?' : kind[0]);
    e.data = column_bytes(st.get(), 8);
    e.hash = column_bytes(st.get(), 9);
    told = e;
    // `e` is reused for the next row, so a caller that keeps an entry must copy it. Stopping early
    // counts as success.
    if (!each(e)) return Status::Ok();
  }
  return rc == SQLITE_DONE ? Status::Ok() : sqlite_status(db, rc);
}

}  // namespace tillmora::files::journal
