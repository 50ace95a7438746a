// The keyed-file layer: fixed-length record files with keys, shared by several stations (separate
// processes) on one data directory. Each data file is one SQLite database under the file's own
// name, or, when tillmora.conf names a database server, a table of a PostgreSQL shop (see
// files::use_database below and files/pg_file.h); either way records are rows, the record number
// is RECNO, and every key is a derived column with an index. Operations report through one
// program-wide error state (ERRORCODE / ERROR) and also return their code; the procedures test
// the classic codes (2, 33, 35, 36, 37, 40, 46).
//
// Sequence model: SET positions a key; the position is a record of the key (the current record
// of the sequence) or a place before the first or after the last record. NEXT reads the record
// after the position, PREVIOUS the one before it, SKIP moves the position by whole records; a
// NEXT that fails leaves the position after the last record (PREVIOUS then reads the last), a
// PREVIOUS that fails before the first. Right after SET(key) NEXT reads the first record,
// PREVIOUS fails, and a backwards SKIP counts from the last record (so that SET + SKIP(-n)
// leaves the last n records to read). Right after SET(key, key) NEXT reads the first record at
// or after the value, PREVIOUS the last one before it, and SKIP counts from that last one.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tillmora {

// The error codes the procedures test or show.
enum ErrorCode : int {
  NO_ERROR = 0,
  FILE_NOT_FOUND = 2,
  TOO_MANY_OPEN_FILES = 4,
  ACCESS_DENIED = 5,
  RECORD_NOT_AVAILABLE = 33,
  RECORD_NOT_FOUND = 35,
  INVALID_DATA_FILE = 36,
  FILE_NOT_OPEN = 37,
  DUPLICATE_KEY = 40,
  KEY_FILE_MUST_BE_REBUILT = 46,
  // Beyond the classic table.
  DISK_FULL = 90,
  FILE_BUSY = 91,
  FILE_EXISTS = 92,
  FILE_SYSTEM_ERROR = 93,
};

// One error: a code and its text. Named constructors keep loose integers out of the layer.
struct Status {
  int code = 0;
  std::string text;
  bool ok() const { return code == 0; }
  static Status Ok() { return {}; }
  static Status Error(int code);  // with the standard text of the code
  static Status Error(int code, std::string text) { return {code, std::move(text)}; }
};
std::string error_text(int code);

enum class FieldKind : uint8_t { TEXT, LONG, DECIMAL, REAL, GROUP };
struct FieldInfo {
  const char* name;
  FieldKind kind;
  uint16_t offset;
  uint16_t size;
  uint8_t digits;    // DECIMAL only
  uint8_t decimals;  // DECIMAL only
};
enum class KeyKind : uint8_t { UNIQUE, DUPS, UNIQUE_KEEP_EMPTY };
struct KeyInfo {
  const char* name;
  KeyKind kind;
  uint8_t count;          // number of components
  uint8_t component[4];   // indexes into the file's field table
  bool unique() const { return kind != KeyKind::DUPS; }
};
struct Layout {
  const char* name;    // file name without extension, also the SQL table name: "CSTMST"
  const char* prefix;  // "CST"
  std::size_t length;  // record length in bytes
  std::span<const FieldInfo> fields;
  std::span<const KeyInfo> keys;
};

class KeyedFile;
namespace files {
class Unit;
struct JournalEntry;
enum class Change : char;
namespace testing {
// The plans of the statements the layer has prepared for an open file of a PostgreSQL shop, as
// the server runs them ("SQL => plan" each; none for the SQLite files, whose db() tells theirs).
std::vector<std::string> server_plans(KeyedFile& file);
}  // namespace testing
}  // namespace files

// A key of a file, as the procedures name it (CST_KEY).
class Key {
 public:
  constexpr Key(KeyedFile& file, int index) : file_(&file), index_(index) {}
  KeyedFile& file() const { return *file_; }
  int index() const { return index_; }
  bool operator==(const Key& o) const { return file_ == o.file_ && index_ == o.index_; }

 private:
  KeyedFile* file_;
  int index_;
};

// Where a data file's records live: the SQLite files of the data directory, or a PostgreSQL shop.
enum class Storage : uint8_t { SQLITE, POSTGRESQL };

// One data file with its record buffer. Every operation sets the program-wide error state and
// returns its code (0 success).
class KeyedFile {
 public:
  KeyedFile(const Layout& layout, void* buffer);
  ~KeyedFile();
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

  const Layout& layout() const { return layout_; }
  // The record buffer of the file, and a copy of it (the whole record as one value).
  unsigned char* record() const { return buffer_; }
  std::string snapshot() const { return std::string(reinterpret_cast<const char*>(buffer_), layout_.length); }
  void restore(const std::string& copy) { copy.copy(reinterpret_cast<char*>(buffer_), layout_.length); }
  std::string file_name() const;  // "CSTMST.DAT"
  bool is_open() const;

  // Open for shared use by several stations: 2 when the file does not exist, 36 when it is not
  // a data file of ours or does not match the layout (the file stays closed), 46 when a key
  // index is missing or out of date (the file stays open so that build() can repair it). A file
  // that cannot be read or written now (a read-only directory, a full disk) gives the reason
  // (5, 90, the file system's error), never 36.
  int share();
  // True when the file is there to share: its data file in the data directory, or its table in
  // the PostgreSQL shop chosen (files::use_database, the settings). False when it is not (2) or
  // when that cannot be told now (a server out of reach): ERRORCODE() tells which.
  bool exists();
  // Create an empty data file with empty keys; the file stays closed. The file appears under its
  // name only once it is whole and on the disk; a failed create leaves nothing behind.
  int create();
  int close();
  // Recompute every key of every record and recreate the indexes. Rows whose key columns are
  // right are not rewritten; the work goes in bounded transactions, and a rebuild cut short
  // leaves the file asking for a rebuild again (46 at the next share()).
  int build();

  // Read by key (value from the buffer) or by record number; the record becomes current.
  int get(const Key& key);
  int get(int32_t record_number);
  // Start a sequence before the first record / at the first record >= the buffer's value.
  int set(const Key& key);
  int set(const Key& key, const Key& start);
  int next();
  int previous();
  int skip(int32_t count);
  bool eof();
  // True when no record comes before the position (the next PREVIOUS would fail).
  bool bof();

  // Outside a unit of work each ADD is a durable commit of its own; a program that adds many
  // records does them inside one unit (files/unit.h), where they are batched.
  int add();
  int put();
  int erase();  // DELETE
  // The next get() or next() also holds the record it reads until put(), erase() or release().
  // An add(), put() or erase() that fails ends the file's hold as well.
  void hold();
  int release();

  int32_t pointer() const { return current_; }
  // The record numbers of every record, lowest first (for a tool that reads a whole file by
  // number; no key is involved).
  int record_numbers(std::vector<int32_t>& out);
  int32_t records(const Key& key);
  // Notes: named whole numbers that the file keeps beside its records, outside the record layout
  // (the book check reads an item's opening stock from one). A note never written reads 0. A
  // change inside a unit of work commits with it.
  int64_t note(std::string_view name);
  int add_to_note(std::string_view name, int64_t delta);
  // True when the buffer, added now, would repeat a unique key value of another record. False
  // when it would not, or when the test failed: ERRORCODE() tells which.
  bool duplicate();
  // The same against every record but `except` (0: every record, as for a new record).
  bool duplicate(int32_t except);
  // True when every component of the key is blank (texts) or zero (numbers) in the buffer.
  bool key_blank(const Key& key) const;
  // Read-ahead while a procedure scans sequentially (fraction of memory). Every sequence reads
  // ahead: a first batch of two records, each further batch twice the last, up to a few hundred;
  // so a SET followed by a NEXT or two reads little, and a long scan few batches.
  void buffer(double fraction = 0.25);
  void free_buffer();

  // Drop what the read-ahead holds (also done at every wait for a key).
  void drop_read_ahead();
  // The record number currently held by this station, 0 when none.
  int32_t held() const { return held_; }
  // The connection, for tests and tools that inspect the database itself (SQLite files only:
  // nullptr for a file of a PostgreSQL shop).
  sqlite3* db() const;
  // Where the open file's records live.
  Storage storage() const;
  // The file's journal of changes (files/journal.h), in order: the entries after `after_seq`, or
  // (record_number > 0) those of one record. `each` returns false to stop.
  int journal(int64_t after_seq, int32_t record_number, const std::function<bool(const files::JournalEntry&)>& each);
  // The journal's last entry (0 and 32 zero bytes when it has none), and the last entry at or
  // before a moment ("YYYY-MM-DD HH:MM:SS"; 0 when none is that old).
  int journal_head(int64_t& seq, std::string& hash);
  int journal_seq_at(const std::string& at, int64_t& seq);
  // Where the journal begins: entries up to `seq` were archived into the backup `backup` (a
  // name in the backup place), the first entry kept continues the chain from `hash`. 0, 32 zero
  // bytes and "" when nothing was archived.
  int journal_anchor(int64_t& seq, std::string& hash, std::string& backup);
  // Archiving: drops the entries up to `through_seq` from the journal and records the anchor.
  int archive_journal(int64_t through_seq, const std::string& backup);

  // Rebuilding books from the journal, on a restored backup or a copy of the books that no
  // station has open (these writes are not journalled again, and need no holds):
  // replay() applies an entry of a later copy of this file's journal, which must follow the
  // file's last entry (its number one more, its hash continuing the chain), and appends it as it
  // stands; take_back_after() takes back every change after the entry `seq`, newest first, and
  // drops those entries: the file as it stood then.
  int replay(const files::JournalEntry& e);
  int take_back_after(int64_t seq);

  struct Impl;

 private:
  friend class files::Unit;
  friend std::vector<std::string> files::testing::server_plans(KeyedFile& file);
  Status add_record();
  Status put_record();
  Status erase_record();
  Status store_image(int32_t recno, const std::string& was, const std::string& image);
  Status store_note(std::string_view name, int64_t delta);
  Status broken_chain(int64_t seq) const;
  int write(Status (KeyedFile::*op)(), files::Change kind);
  void end_hold(bool any);
  const Layout& layout_;
  unsigned char* buffer_;
  std::unique_ptr<Impl> impl_;
  int32_t current_ = 0;
  int32_t held_ = 0;
  bool hold_next_ = false;
  int report(const Status& s);
};

// The program-wide error state.
int ERRORCODE();
std::string ERROR();
void set_error(const Status& s);

// The age in seconds after which the layer re-reads what it holds in memory of a shared file.
void SET_REFRESH(int seconds);

// CLEAR: mode 0 blank texts and zero numbers, -1 lowest possible values, 1 highest.
void clear_record(const Layout& layout, void* buffer, int mode = 0);
// REMOVE: delete a closed file from the disk.
int REMOVE(const std::string& name);

namespace files {
// Where the holds lie: the record number's byte at this offset of the data file, locked with an
// open-file-description write lock. SQLite locks and writes nothing there.
inline constexpr int64_t kHoldOffset = int64_t{1} << 40;
// Called repeatedly while a read waits for a record held by another station (the screen layer
// shows the "Ctrl-Break" stop message from it).
void set_wait_hook(std::function<void()> hook);
// Called by the screen layer each time it starts waiting for a key: read-ahead batches and read
// transactions do not outlive a wait for the operator.
void on_key_wait();
// Ends this station's read transactions. Consecutive reads of a file share one read transaction
// (SQLite's shared lock, during which no other station can commit to the file) for at most a few
// tens of milliseconds; the layer ends them itself at every wait for a key or a hold, before each
// write of this station and before a fork. Call it before waiting for another program (one
// started without fork) that may write the data files.
void end_reads();
// Used by the layer itself.
void run_wait_hook();
// Where share() and create() open files from now on. By default tillmora.conf of the data
// directory (the current directory) decides: `database = <libpq connection string or URI>` puts
// the files in that PostgreSQL database, in the schema `database_schema` (default "tillmora"),
// one schema per shop; without it the files are the data directory's SQLite files. A tool that
// opens files of two shops chooses for each share() or create(); files already open stay where
// they are.
void use_database(std::string conninfo, std::string schema = "tillmora");
// A shop on a PostgreSQL server: the connection string and the schema that holds its files.
struct ServerShop {
  std::string conninfo;
  std::string schema;
};
// The shop that tillmora.conf of the current directory names (`database`, `database_schema`,
// "tillmora" when not set); none when the records are the directory's own data files.
std::optional<ServerShop> server_shop_setting();
void use_data_directory();  // the SQLite files of the current directory, whatever the settings say
// The SQLite files of the directory `dir` (an absolute path), whatever the settings say: for a
// tool that reads a copy of the books beside the shop's own.
void use_data_directory(const std::string& dir);
void use_settings();        // back to the default
// Where share() and create() would open files now.
Storage chosen_storage();
namespace testing {
// Called before each hold's lock is tried: 0 lets the lock go ahead, an errno makes the try fail
// with it, as the system would (EACCES: another station's hold; EBADF, ENOLCK: a file error).
void set_hold_lock_fault(std::function<int()> fault);
}  // namespace testing
}  // namespace files

}  // namespace tillmora
