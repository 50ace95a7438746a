// The journal of the books: every committed change of a data file, kept in the same commit as the
// change itself, chained by SHA-256 so that an entry changed, removed or put in afterwards breaks
// the chain where it happened. Touches only the keyed-file layer, which writes it; the tools read
// it through KeyedFile::journal().
//
// Where: each data file keeps its own journal beside its records (the table TILLMORA_JOURNAL of
// the SQLite file; on a PostgreSQL shop the rows of the file in the shop's table
// tillmora_journal), so that a write pays no commit of another file and every backup of the file
// carries its journal. One entry per record changed: a unit of work that writes several records
// of several files gives each of them an entry with the unit's identifier, time, station,
// operation and the names of every file it wrote, so that the parts of one unit are found in
// each other's journals.
//
// An entry's data: for an ADD the whole record as added, for a DELETE the whole record as it
// was (both packed: field by field, a text as a length and its bytes without the trailing
// blanks), for a PUT the fields that changed, each with its bytes before and after. A change of
// one of the file's notes (KeyedFile::add_to_note) is an entry of record number 0: the amount
// added (8 bytes, least significant first) and the note's name.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/keyed_file.h"

namespace tillmora::files {

enum class Change : char { ADD = 'A', PUT = 'C', DELETE = 'D', NOTE = 'N' };

struct JournalEntry {
  int64_t seq = 0;          // 1, 2, 3, ... within the file's journal
  std::string unit;         // the unit of work (or single write) it belongs to
  std::string at;           // local time of the commit: "YYYY-MM-DD HH:MM:SS"
  std::string station;      // "host terminal"
  std::string operation;    // the procedure or program that wrote it
  std::string files;        // the files the unit wrote, by name, space separated: "INVHDR INVITM"
  int32_t recno = 0;
  Change kind = Change::ADD;
  std::string data;         // see above; record_of_entry() reads an ADD's or DELETE's
  std::string hash;         // 32 bytes: SHA-256 of the previous entry's hash and this entry
};

// An entry of a unit's that follows another of the same unit in a file's journal is stored
// without the unit's identifier, time, station, operation and files (empty), which it takes
// from the entries before it: each left out is that of the nearest earlier entry that has it.
bool same_unit(const JournalEntry& a, const JournalEntry& b);
bool unit_left_out(const JournalEntry& e);
void fill_unit(JournalEntry& e, const JournalEntry& earlier);

// The hash an entry must carry after the one whose hash is `previous` (32 zero bytes before
// the first entry) in the journal of the file `file` ("CSTMST").
std::string entry_hash(std::string_view previous, std::string_view file, const JournalEntry& e);
inline const std::string kNoHash(32, '\0');

// A field that a PUT changed, with its bytes before and after.
struct FieldChange {
  const FieldInfo* field;
  std::string before, after;
};
// The fields of a PUT's entry (empty for an ADD or DELETE); false when the data does not read as
// the layout's fields.
bool changed_fields(const Layout& layout, const JournalEntry& e, std::vector<FieldChange>& out);
// The whole record of an ADD's or DELETE's data; false when it does not read as the layout's.
bool record_of_entry(const Layout& layout, std::string_view data, std::string& rec);
// The note and the amount a NOTE entry added to it; false for other entries.
bool note_of_entry(const JournalEntry& e, std::string& name, int64_t& delta);
std::string note_data(std::string_view name, int64_t delta);
// The record after the entry (a NOTE entry leaves it as it is): `image` holds the record before it (empty when there was none)
// and becomes the record after it (empty once deleted). False when the entry does not fit.
bool apply_entry(const Layout& layout, const JournalEntry& e, std::string& image);
// True when the two records store the same values (what their columns hold, field by field).
bool same_record(const Layout& layout, std::string_view a, std::string_view b);

// The operation that the journal names for this process's writes from now on: the procedure
// the program runs, or the tool's name (by default the program's own name).
void set_operation(std::string name);
const std::string& operation();

// Used by the layer.
namespace journal {
// The data of an entry: the record added or deleted, or the fields a PUT changed.
std::string change_data(const Layout& layout, Change kind, const unsigned char* before, const unsigned char* after);
// "host terminal" of this process.
const std::string& station();
std::string now_text();
std::string new_unit_id();
// An entry of the start of a file's journal (operation "JOURNAL STARTED"), of one unit and time.
JournalEntry started_entry(std::string_view file, const std::string& unit, const std::string& at);
}  // namespace journal

namespace testing {
// Off: writes leave no journal entries (the benchmark that prices the journal).
void set_journal(bool on);
}  // namespace testing
bool journal_on();

}  // namespace tillmora::files
