#include "documents/as_issued.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>

#include "documents/print_hooks.h"
#include "files/journal.h"
#include "files/records.h"
#include "files/unit.h"
#include "screen/screen.h"
#include "shell/globals.h"

namespace tillmora::documents {
namespace {

namespace fs = std::filesystem;

// A second opening of a shop's file on a buffer of its own: looking the document up through it
// leaves the procedure's buffers and positions alone.
struct OwnOpening {
  explicit OwnOpening(const KeyedFile& f) : buffer(f.layout().length, '\0'), file(f.layout(), buffer.data()) {}
  std::string buffer;
  KeyedFile file;
  unsigned char* record() { return reinterpret_cast<unsigned char*>(buffer.data()); }
};

const FieldInfo* field_named(const Layout& layout, const char* name) {
  for (const FieldInfo& f : layout.fields)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

// What the journal's first share() of a file made before it writes for each record it finds.
constexpr std::string_view kJournalStarted = "JOURNAL STARTED";

// The latest journal entries of the records considered: their time and units of work.
struct LastChange {
  std::string at;
  std::vector<std::string> units;
  bool only_started = true;  // they only say that the journal began with the record there
  void take(const files::JournalEntry& e) {
    if (e.at > at) {
      at = e.at;
      units.clear();
      only_started = true;
    }
    if (e.at != at) return;
    if (std::find(units.begin(), units.end(), e.unit) == units.end()) units.push_back(e.unit);
    if (e.operation != kJournalStarted) only_started = false;
  }
  void consider(KeyedFile& f, int32_t record) {
    f.journal(0, record, [&](const files::JournalEntry& e) {
      take(e);
      return true;
    });
  }
};

// The moment one second before `at` (both local times as the journal writes them).
std::string second_before(const std::string& at) {
  std::tm t{};
  if (!strptime(at.c_str(), "%Y-%m-%d %H:%M:%S", &t)) return at;
  std::time_t s = timegm(&t) - 1;
  gmtime_r(&s, &t);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &t);
  return b;
}

// The last entry of `f`'s journal that belongs to the books at `moment`. The journal tells time
// to the second: of the entries of that second, those up to the document's own unit of work
// when the file has some of it (the document was issued after them), else all of them.
int last_entry_at(KeyedFile& f, const IssuedMoment& moment, int64_t& seq) {
  int64_t before = 0;
  if (f.journal_seq_at(moment.at, seq) != 0 || f.journal_seq_at(second_before(moment.at), before) != 0)
    return ERRORCODE();
  int64_t own_unit = 0;
  const int rc = f.journal(before, 0, [&](const files::JournalEntry& e) {
    if (e.seq > seq) return false;
    if (std::find(moment.units.begin(), moment.units.end(), e.unit) != moment.units.end()) own_unit = e.seq;
    return true;
  });
  if (own_unit) seq = own_unit;
  return rc;
}

// A whole copy of the SQLite file `from` as `to`, read in one read transaction of its own.
std::string copy_database(const std::string& from, const std::string& to) {
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  std::string why;
  if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    why = from + ": " + sqlite3_errmsg(src);
  } else if (sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    why = to + ": " + sqlite3_errmsg(dst);
  } else {
    sqlite3_busy_timeout(src, 10000);
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) {
      why = to + ": " + sqlite3_errmsg(dst);
    } else {
      const int rc = sqlite3_backup_step(b, -1);
      sqlite3_backup_finish(b);
      if (rc != SQLITE_DONE) why = from + ": " + sqlite3_errstr(rc);
    }
  }
  sqlite3_close_v2(src);
  sqlite3_close_v2(dst);
  return why;
}

// Why an entry did not replay, short enough for the stop window: an entry that breaks the chain
// or does not fit the record is the server's journal altered since it was written.
std::string replay_failure(const KeyedFile& f) {
  const std::string why = ERROR();
  return why.starts_with("JOURNAL ENTRY ") ? f.file_name() + " JOURNAL IS BROKEN" : why;
}

// Whether the file's books can be rebuilt in a copy: a SQLite file is copied as it stands; a
// server's file is rebuilt from its journal, which must then begin at its first entry.
bool journal_from_the_start(KeyedFile& f) {
  if (f.storage() == Storage::SQLITE) return true;
  int64_t first = 0;
  if (f.journal(0, 0, [&](const files::JournalEntry& e) {
        first = e.seq;
        return false;
      }) != 0)
    return false;
  return first <= 1;
}

}  // namespace

const IssuedDocument& invoice_document() {
  static const IssuedDocument d{
      .header = files::INVOICE, .header_key = INV_NOKEY.index(), .lines = &files::INVITM,
      .lines_key = INI_INVNOKEY.index(), .number = "INVNO",
      .reads = {&files::INVOICE, &files::INVITM, &files::CSTMST, &files::SLSMST, &files::TAXMST, &files::ITMMST,
                &files::PRMMST}};
  return d;
}

const IssuedDocument& receipt_document() {
  static const IssuedDocument d{.header = files::RECD, .header_key = REC_KEY.index(), .lines = nullptr,
                                .lines_key = 0, .number = "RECDNO",
                                .reads = {&files::RECD, &files::CSTMST, &files::PRMMST}};
  return d;
}

const IssuedDocument& purchase_order_document() {
  static const IssuedDocument d{
      .header = files::PURORD, .header_key = PRO_KEY.index(), .lines = &files::POITM, .lines_key = POI_KEY.index(),
      .number = "PONO",
      .reads = {&files::PURORD, &files::POITM, &files::VNDMST, &files::TAXMST, &files::ITMMST, &files::PRMMST}};
  return d;
}

bool issued_moment(const IssuedDocument& d, IssuedMoment& moment) {
  for (KeyedFile* f : d.reads)
    if (!f->is_open() || !journal_from_the_start(*f)) return false;
  OwnOpening header(d.header);
  if (header.file.share() != 0) return false;
  d.header.snapshot().copy(header.buffer.data(), header.buffer.size());
  if (header.file.get(Key(header.file, d.header_key)) != 0) return false;  // not on file: printed for the first time
  LastChange last;
  moment.header_record = header.file.pointer();
  last.consider(header.file, moment.header_record);
  if (d.lines) {
    OwnOpening lines(*d.lines);
    const FieldInfo* in_header = field_named(d.header.layout(), d.number);
    const FieldInfo* in_lines = field_named(d.lines->layout(), d.number);
    if (!in_header || !in_lines || in_header->size != in_lines->size || lines.file.share() != 0) return false;
    const auto same = [&] {
      return std::memcmp(lines.record() + in_lines->offset, header.record() + in_header->offset, in_lines->size) == 0;
    };
    std::memcpy(lines.record() + in_lines->offset, header.record() + in_header->offset, in_lines->size);
    const Key key(lines.file, d.lines_key);
    if (lines.file.set(key, key) == 0)
      while (lines.file.next() == 0 && same()) last.consider(lines.file, lines.file.pointer());
    // A line deleted later changed the document too: its entry holds the line as it was.
    int64_t from = 0;
    if (lines.file.journal_seq_at(second_before(last.at), from) != 0) return false;
    std::string was;
    lines.file.journal(from, 0, [&](const files::JournalEntry& e) {
      if (e.kind == files::Change::DELETE && files::record_of_entry(d.lines->layout(), e.data, was) &&
          std::memcmp(was.data() + in_lines->offset, header.record() + in_header->offset, in_lines->size) == 0)
        last.take(e);
      return true;
    });
  }
  // A document last changed before the journal began: the books of its issue are not known.
  if (last.at.empty() || last.only_started) return false;
  moment.at = last.at;
  moment.units = last.units;
  return true;
}

IssuedBooks::IssuedBooks(const IssuedDocument& d, const IssuedMoment& moment) {
  const Storage storage = d.reads.front()->storage();
  for (KeyedFile* f : d.reads) {
    if (!f->is_open() || f->storage() != storage) {
      why_ = f->file_name() + " IS NOT OPEN WITH THE OTHER FILES OF THE BOOKS";
      return;
    }
    // A hold would end with the file's closing, and another station could take the record.
    if (f->held()) {
      why_ = f->file_name() + " HOLDS A RECORD";
      return;
    }
  }
  char tmpl[4096];
  std::snprintf(tmpl, sizeof tmpl, "%s/tillmora-as-issued-XXXXXX", fs::temp_directory_path().c_str());
  if (!mkdtemp(tmpl)) {
    why_ = std::string("NO SCRATCH DIRECTORY: ") + std::strerror(errno);
    return;
  }
  scratch_ = tmpl;
  why_ = storage == Storage::SQLITE ? copy_data_files(d, moment) : rebuild_server_files(d, moment);
  if (why_.empty() && d.header.get(moment.header_record) != 0) why_ = ERROR();
  if (!why_.empty()) switch_back();
}

void IssuedBooks::keep_and_close(const IssuedDocument& d, const std::vector<std::string>& directories) {
  for (std::size_t i = 0; i < d.reads.size(); ++i)
    kept_.push_back({d.reads[i], d.reads[i]->snapshot(), d.reads[i]->pointer(), directories[i]});
  for (KeyedFile* f : d.reads) f->close();
  files::use_data_directory(scratch_);
}

// Each file copied whole, then taken back to the moment.
std::string IssuedBooks::copy_data_files(const IssuedDocument& d, const IssuedMoment& moment) {
  std::vector<std::string> directories;
  for (KeyedFile* f : d.reads) {
    const char* name = sqlite3_db_filename(f->db(), "main");
    const std::string path = name ? name : "";
    if (std::string why = copy_database(path, scratch_ + "/" + f->file_name()); !why.empty()) return why;
    directories.push_back(fs::path(path).parent_path().string());
  }
  keep_and_close(d, directories);
  for (KeyedFile* f : d.reads) {
    int64_t seq = 0;
    if (f->share() != 0 || last_entry_at(*f, moment, seq) != 0 || f->take_back_after(seq) != 0) return ERROR();
  }
  return "";
}

// Each file made anew from its journal on the server up to the moment. One layout's file is
// open once at a time, so the entries are read whole before the copies are opened; replaying
// checks the chain, so a journal altered on the server refuses the copy.
std::string IssuedBooks::rebuild_server_files(const IssuedDocument& d, const IssuedMoment& moment) {
  std::vector<std::vector<files::JournalEntry>> journals;
  for (KeyedFile* f : d.reads) {
    std::vector<files::JournalEntry>& entries = journals.emplace_back();
    int64_t seq = 0;
    if (last_entry_at(*f, moment, seq) != 0 || (seq > 0 && f->journal(0, 0, [&](const files::JournalEntry& e) {
                                                   if (e.seq <= seq) entries.push_back(e);
                                                   return e.seq < seq;
                                                 }) != 0))
      return f->file_name() + ": " + ERROR();
  }
  // Empty directories: the files open again from the settings.
  keep_and_close(d, std::vector<std::string>(d.reads.size()));
  for (std::size_t i = 0; i < d.reads.size(); ++i) {
    KeyedFile& f = *d.reads[i];
    if (f.create() != 0 || f.share() != 0) return ERROR();
    files::Unit unit{f};
    for (const files::JournalEntry& e : journals[i])
      if (f.replay(e) != 0) return replay_failure(f);
    if (unit.commit() != 0) return ERROR();
  }
  return "";
}

IssuedBooks::~IssuedBooks() { switch_back(); }

void IssuedBooks::switch_back() {
  std::string failed;
  if (!kept_.empty()) {
    for (const Kept& k : kept_) k.file->close();
    // Each file opens again where it was; later openings follow the settings as before.
    for (const Kept& k : kept_) {
      if (k.directory.empty())
        files::use_settings();
      else
        files::use_data_directory(k.directory);
      if (k.file->share() != 0 && failed.empty()) failed = ERROR();
      if (k.current > 0) k.file->get(k.current);
      k.file->restore(k.buffer);
    }
    files::use_settings();
    kept_.clear();
  }
  if (!scratch_.empty()) {
    std::error_code ec;
    fs::remove_all(scratch_, ec);
    scratch_.clear();
  }
  if (!failed.empty()) STOP(failed);
}

std::function<void()> offering_as_issued(const IssuedDocument& document, std::function<void()> print) {
  return [&document, print = std::move(print)] {
    // Printed straight to the port a report has no routing menu to offer the choice in.
    IssuedMoment moment;
    if (PRINTTOSCREEN != "Y" || !issued_moment(document, moment)) return print();
    VersionOffer offer;
    const OfferingVersions offering(offer);
    for (;;) {
      offer.other_asked = false;
      if (offer.as_issued) {
        IssuedBooks books(document, moment);
        if (!books.ok()) {
          STOP("CANNOT PRINT AS ISSUED: " + books.why());
          return;
        }
        print();
      } else {
        print();
      }
      if (!offer.other_asked) return;
      offer.as_issued = !offer.as_issued;
    }
  };
}

}  // namespace tillmora::documents
