#include "maintenance/journal_verify.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "files/journal.h"
#include "files/records.h"
#include "files/unit.h"

namespace tillmora::journal {
namespace {

using files::Change;
using files::JournalEntry;

// A point of a file's chain: an entry's number and hash (0 and 32 zero bytes before the first).
struct Head {
  int64_t seq = 0;
  std::string hash = files::kNoHash;
};

// At most this many records named per file: past it, how many more.
constexpr int kRecordsNamed = 20;
// Rounds of reading records again while other stations write to the file.
constexpr int kRounds = 1000;

std::string n(int64_t v) { return std::to_string(v); }

std::string from_hex(std::string_view hex) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  if (hex.size() % 2) return "";
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return "";
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// The journal heads a backup's MANIFEST recorded, by file name ("CSTMST.DAT").
std::map<std::string, Head> backup_heads(const std::string& dir, std::vector<std::string>& findings) {
  std::map<std::string, Head> heads;
  std::ifstream in(std::filesystem::path(dir) / "MANIFEST", std::ios::binary);
  if (!in) {
    findings.push_back("THE BACKUP HAS NO MANIFEST: " + dir);
    return heads;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag, file, hex;
    int64_t seq = -1;
    if (!(words >> tag) || tag != "JOURNAL") continue;
    if (!(words >> file >> seq >> hex) || seq < 0 || from_hex(hex).size() != 32) {
      findings.push_back("THE BACKUP'S MANIFEST HAS A JOURNAL LINE THAT CANNOT BE READ: " + line);
      continue;
    }
    heads[file] = Head{seq, from_hex(hex)};
  }
  return heads;
}

// A unit of work as one file's journal shows it: the files it names and the file seen having it.
struct UnitMark {
  uint64_t unit;
  int64_t seq;     // the first entry of the unit in `source`'s journal
  uint32_t named;  // bits by index in files::all()
  uint32_t seen;
  int source;
};

uint64_t unit_key(std::string_view unit) {
  if (unit.size() == 16) {
    uint64_t v = 0;
    bool hex = true;
    for (char c : unit) {
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) hex = false;
      v = v << 4 | static_cast<uint64_t>(d & 15);
    }
    if (hex) return v;
  }
  return std::hash<std::string_view>{}(unit);
}

int file_index(std::string_view name) {
  const auto all = files::all();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (name == all[i]->layout().name) return static_cast<int>(i);
  return -1;
}

uint32_t named_files(std::string_view files) {
  uint32_t bits = 0;
  std::istringstream words{std::string(files)};
  std::string w;
  while (words >> w)
    if (const int i = file_index(w); i >= 0) bits |= uint32_t{1} << i;
  return bits;
}

// The replayed records of one file, kept packed as the journal keeps a whole record (a few tens of
// bytes for a record of a hundred), by record number in one array while the numbers are dense:
// the largest file of a busy shop's five years replays in a fraction of the memory whole images
// in a map would take.
class ReplayedRecords {
 public:
  explicit ReplayedRecords(const Layout& layout) : layout_(layout) {}
  bool has(int32_t recno) const { return find(recno) != nullptr; }
  // The record as the replay has it; false when it has none.
  bool get(int32_t recno, std::string& image) const {
    const std::string* packed = find(recno);
    return packed && files::record_of_entry(layout_, *packed, image);
  }
  void put(int32_t recno, const std::string& image) {
    put_packed(recno, files::journal::change_data(layout_, Change::ADD, nullptr,
                                                  reinterpret_cast<const unsigned char*>(image.data())));
  }
  // `packed` as an ADD's entry holds it.
  void put_packed(int32_t recno, std::string packed) {
    if (recno > 0 && recno < kDense) {
      if (static_cast<std::size_t>(recno) >= dense_.size()) dense_.resize(static_cast<std::size_t>(recno) + 1);
      dense_[static_cast<std::size_t>(recno)] = std::move(packed);
    } else {
      sparse_[recno] = std::move(packed);
    }
  }
  void erase(int32_t recno) {
    if (recno > 0 && recno < kDense) {
      if (static_cast<std::size_t>(recno) < dense_.size()) dense_[static_cast<std::size_t>(recno)] = std::string();
    } else {
      sparse_.erase(recno);
    }
  }
  template <class Each>
  void each_recno(Each each) const {
    for (const auto& [recno, packed] : sparse_)
      if (recno <= 0) each(recno);
    for (std::size_t r = 1; r < dense_.size(); ++r)
      if (!dense_[r].empty()) each(static_cast<int32_t>(r));
    for (const auto& [recno, packed] : sparse_)
      if (recno > 0) each(recno);
  }

 private:
  // Numbers beyond this (written by another program, say) are kept apart.
  static constexpr int32_t kDense = 1 << 26;
  const std::string* find(int32_t recno) const {
    if (recno > 0 && recno < kDense) {
      const auto r = static_cast<std::size_t>(recno);
      return r < dense_.size() && !dense_[r].empty() ? &dense_[r] : nullptr;
    }
    const auto it = sparse_.find(recno);
    return it == sparse_.end() ? nullptr : &it->second;
  }
  const Layout& layout_;
  std::vector<std::string> dense_;  // empty: no record (a packed record never is)
  std::map<int32_t, std::string> sparse_;
};

// The records of a file that no station writes (a backup's copy) by record number, through the layer.
bool read_records(KeyedFile& f, ReplayedRecords& out) {
  std::vector<int32_t> numbers;
  if (f.record_numbers(numbers) != 0) return false;
  for (int32_t r : numbers) {
    if (f.get(r) != 0) {
      if (ERRORCODE() == RECORD_NOT_FOUND) continue;
      return false;
    }
    out.put(r, f.snapshot());
  }
  return true;
}

// The fields (not groups) whose values differ between two images of a record.
std::string differing_fields(const Layout& layout, const std::string& a, const std::string& b, int& count) {
  std::string names;
  count = 0;
  for (const FieldInfo& fi : layout.fields) {
    if (fi.kind == FieldKind::GROUP) continue;
    std::string t = a;
    t.replace(fi.offset, fi.size, b, fi.offset, fi.size);
    if (files::same_record(layout, t, a)) continue;
    names += (names.empty() ? "" : ", ") + std::string(fi.name);
    ++count;
  }
  return names;
}

// What one pass over one file found.
struct FileResult {
  std::vector<std::string> findings, notes;
  std::vector<UnitMark> marks;
  Head last;                // the last entry read
  std::string first_at;     // the first entry kept (none: "")
  bool anchored = false;
  bool complete = false;    // every entry read and found sound
};

class FileCheck {
 public:
  FileCheck(KeyedFile& f, int index, const VerifyOptions& o, const Head* from_backup)
      : f_(f), layout_(f.layout()), name_(f.file_name()), index_(index), o_(o), backup_(from_backup) {}

  FileResult run() {
    Head anchor;
    std::string archived_into;
    if (f_.journal_anchor(anchor.seq, anchor.hash, archived_into) != 0) {
      r_.findings.push_back(name_ + ": THE JOURNAL'S START CANNOT BE READ: " + ERROR());
      return std::move(r_);
    }
    r_.anchored = anchor.seq > 0;
    r_.last = anchor;
    if (!start(anchor, archived_into) || !read_entries()) return std::move(r_);
    if (backup_ && r_.last.seq < backup_->seq) {
      r_.findings.push_back(name_ + ": the journal ends at entry " + n(r_.last.seq) + ", before entry " +
                            n(backup_->seq) + " that the backup recorded: entries were removed");
      return std::move(r_);
    }
    r_.complete = true;
    if (!replaying_) return std::move(r_);
    // Stations may write while the records are read: the records that the entries committed
    // since then name are read again, until no more come. Only the records that differ from the
    // replay are kept.
    std::vector<int32_t> numbers;
    if (f_.record_numbers(numbers) != 0) return cannot_read_records();
    for (const int32_t recno : numbers)
      if (!look_at(recno)) return cannot_read_records();
    records_.each_recno([&](int32_t recno) {
      if (!std::binary_search(numbers.begin(), numbers.end(), recno)) differing_[recno] = std::nullopt;
    });
    numbers = {};
    tracking_ = true;
    for (int round = 1;; ++round) {
      touched_.clear();
      if (!read_entries()) {
        r_.complete = false;
        return std::move(r_);
      }
      if (touched_.empty() || round == kRounds) break;
      for (const int32_t recno : touched_)
        if (!look_at(recno)) return cannot_read_records();
    }
    compare_records();
    return std::move(r_);
  }

 private:
  std::string entry(const JournalEntry& e) const { return name_ + ": journal entry " + n(e.seq) + " (" + e.at + ")"; }

  // Where the replay starts: the backup's copy of the file, the empty file, or nowhere (the
  // start was archived). False when the file cannot be checked further.
  bool start(const Head& anchor, const std::string& archived_into) {
    if (backup_) {
      if (backup_->seq < anchor.seq) {
        r_.findings.push_back(name_ + ": the journal entries after the backup's (from entry " + n(backup_->seq + 1) +
                              ") were archived into " + archived_into + ": verify from a later backup");
        return true;
      }
      if (backup_->seq == anchor.seq && backup_->hash != anchor.hash) {
        r_.findings.push_back(name_ + ": the journal's start (entry " + n(anchor.seq) +
                              ") is not the one the backup recorded: entries were altered");
        return false;
      }
      if (!read_backup_copy()) return false;
      replaying_ = true;
      replay_from_ = backup_->seq;
      return true;
    }
    if (anchor.seq > 0) {
      r_.notes.push_back(name_ + ": the journal begins after entry " + n(anchor.seq) + ", archived into " +
                         archived_into + ": the records were not compared (verify --from-backup " + archived_into +
                         ")");
      return true;
    }
    replaying_ = true;
    return true;
  }

  bool read_backup_copy() {
    std::string buffer(layout_.length, ' ');
    KeyedFile copy(layout_, buffer.data());
    files::use_data_directory(std::filesystem::absolute(o_.backup_dir).string());
    const int rc = copy.share();
    files::use_settings();
    if ((rc != 0 && rc != KEY_FILE_MUST_BE_REBUILT) || !read_records(copy, records_)) {
      r_.findings.push_back(name_ + ": THE BACKUP'S COPY CANNOT BE READ: " + ERROR());
      return false;
    }
    copy.close();
    return true;
  }

  // Reads the record as it is now and keeps it when it differs from the replay (nothing when
  // neither has it). False when it cannot be read.
  bool look_at(int32_t recno) {
    std::string replayed;
    const bool there = records_.get(recno, replayed);
    if (f_.get(recno) != 0) {
      if (ERRORCODE() != RECORD_NOT_FOUND) return false;
      if (!there)
        differing_.erase(recno);
      else
        differing_[recno] = std::nullopt;
      return true;
    }
    std::string now = f_.snapshot();
    if (there && files::same_record(layout_, now, replayed))
      differing_.erase(recno);
    else
      differing_[recno] = std::move(now);
    return true;
  }

  FileResult cannot_read_records() {
    r_.findings.push_back(name_ + ": THE RECORDS CANNOT BE READ: " + ERROR());
    return std::move(r_);
  }

  // The entries after the last one read: chained, marked by unit, and replayed. False when one
  // fails (told), or the journal cannot be read.
  bool read_entries() {
    bool failed = false;
    const int rc = f_.journal(r_.last.seq, 0, [&](const JournalEntry& e) {
      if (!chained(r_.last, e)) return !(failed = true);
      if (r_.first_at.empty()) r_.first_at = e.at;
      if (const uint64_t u = unit_key(e.unit); r_.marks.empty() || u != r_.marks.back().unit)
        r_.marks.push_back({u, e.seq, named_files(e.files), uint32_t{1} << index_, index_});
      if (replaying_ && e.seq > replay_from_ && !fits(e)) return !(failed = true);
      r_.last = Head{e.seq, e.hash};
      if (tracking_) touched_.insert(e.recno);
      return true;
    });
    if (rc != 0) {
      r_.findings.push_back(name_ + ": THE JOURNAL CANNOT BE READ: " + ERROR());
      return false;
    }
    return !failed;
  }

  // The entry follows `prev` in the chain (and, at the backup's head, is the entry it recorded).
  bool chained(const Head& prev, const JournalEntry& e) {
    if (e.seq > prev.seq + 1) {
      r_.findings.push_back(e.seq == prev.seq + 2 ? name_ + ": journal entry " + n(prev.seq + 1) + " is missing"
                                                  : name_ + ": journal entries " + n(prev.seq + 1) + " to " +
                                                        n(e.seq - 1) + " are missing");
      return false;
    }
    if (e.seq != prev.seq + 1 || e.hash != files::entry_hash(prev.hash, layout_.name, e)) {
      r_.findings.push_back(entry(e) + " was altered or put in afterwards");
      return false;
    }
    if (backup_ && e.seq == backup_->seq && e.hash != backup_->hash) {
      r_.findings.push_back(entry(e) + " is not the one the backup recorded: the journal was altered");
      return false;
    }
    return true;
  }

  // The entry fits the record as the replay has it, and is applied.
  bool fits(const JournalEntry& e) {
    if (e.kind == Change::NOTE) {
      std::string note;
      int64_t delta = 0;
      if (!files::note_of_entry(e, note, delta)) {
        r_.findings.push_back(entry(e) + " cannot be read: it was damaged");
        return false;
      }
      notes_[note] += delta;
      return true;
    }
    std::string image;
    const bool there = e.kind == Change::ADD ? records_.has(e.recno) : records_.get(e.recno, image);
    const std::string rec = " record " + n(e.recno);
    auto misfit = [&](const std::string& what) {
      r_.findings.push_back(entry(e) + " " + what + ": the journal does not fit the books' history");
      return false;
    };
    switch (e.kind) {
      case Change::ADD:
        if (there) return misfit("adds" + rec + ", which was there already");
        break;
      case Change::PUT: {
        std::vector<files::FieldChange> changes;
        if (!there) return misfit("changes" + rec + ", which was not there");
        if (!files::changed_fields(layout_, e, changes)) break;  // told as damaged below
        std::string before = image;
        for (const files::FieldChange& c : changes) before.replace(c.field->offset, c.field->size, c.before);
        if (!files::same_record(layout_, before, image)) {
          int count = 0;
          return misfit("changes" + rec + " from values it did not have (" +
                        differing_fields(layout_, image, before, count) + ")");
        }
        break;
      }
      case Change::DELETE:
        if (!there) return misfit("deletes" + rec + ", which was not there");
        if (std::string deleted; files::record_of_entry(layout_, e.data, deleted) &&
                                 !files::same_record(layout_, deleted, image))
          return misfit("deletes" + rec + " as it was not");
        break;
      case Change::NOTE:  // handled above
        break;
    }
    if (!files::apply_entry(layout_, e, image)) {
      r_.findings.push_back(entry(e) + " cannot be read: it was damaged");
      return false;
    }
    if (image.empty())
      records_.erase(e.recno);
    else if (e.kind == Change::ADD)
      records_.put_packed(e.recno, e.data);  // already packed as the replay keeps it
    else
      records_.put(e.recno, image);
    return true;
  }

  // The records as they are against the replayed ones.
  void compare_records() {
    int named = 0, more = 0;
    auto tell = [&](std::string what) {
      if (named++ < kRecordsNamed)
        r_.findings.push_back(std::move(what));
      else
        ++more;
    };
    for (const auto& [recno, now] : differing_) {
      std::string replayed;
      const bool there = records_.get(recno, replayed);
      if (!now)
        tell(name_ + " record " + n(recno) + " is in the journal but gone from the file (deleted behind the program's back)");
      else if (!there)
        tell(name_ + " record " + n(recno) + " is not in the journal (added behind the program's back)");
      else {
        int count = 0;
        const std::string fields = differing_fields(layout_, replayed, *now, count);
        tell(name_ + " record " + n(recno) + ": " + fields + (count == 1 ? " differs" : " differ") +
             " from the journal (changed behind the program's back)");
      }
    }
    if (more) r_.findings.push_back(name_ + ": " + n(more) + " more records differ from the journal");
    // The notes the journal changed, when it tells them from the start (a backup's or an
    // archive's notes are not known here).
    if (backup_ || r_.anchored) return;
    for (const auto& [note, value] : notes_) {
      const int64_t now = f_.note(note);
      if (now != value)
        r_.findings.push_back(name_ + " note " + note + " is " + n(now) + ", the journal gives " + n(value) +
                              " (changed behind the program's back)");
    }
  }

  KeyedFile& f_;
  const Layout& layout_;
  const std::string name_;
  const int index_;
  const VerifyOptions& o_;
  const Head* backup_;
  FileResult r_;
  ReplayedRecords records_{layout_};         // the replay
  std::map<std::string, int64_t> notes_;     // and the notes it changed
  std::set<int32_t> touched_;               // by the entries read last, once tracking_
  // The records as they are that differ from the replay (none: not in the file).
  std::map<int32_t, std::optional<std::string>> differing_;
  bool tracking_ = false;
  bool replaying_ = false;
  int64_t replay_from_ = 0;
};

// The units the journal of `f` has after `seq`.
std::unordered_set<uint64_t> units_after(KeyedFile& f, int64_t seq) {
  std::unordered_set<uint64_t> units;
  f.journal(seq, 0, [&](const JournalEntry& e) {
    units.insert(unit_key(e.unit));
    return true;
  });
  return units;
}

struct Opened {
  std::string buffer;
  KeyedFile file;
  explicit Opened(const Layout& l) : buffer(l.length, ' '), file(l, buffer.data()) {}
};

}  // namespace

VerifyResult verify(const VerifyOptions& o) {
  VerifyResult result;
  if (files::in_unit()) {
    result.findings.push_back("THE JOURNAL IS NOT CHECKED INSIDE A UNIT OF WORK");
    return result;
  }
  std::map<std::string, Head> heads;
  if (!o.backup_dir.empty()) heads = backup_heads(o.backup_dir, result.findings);

  const auto all = files::all();
  std::vector<FileResult> of(all.size());
  std::vector<UnitMark> marks;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Layout& layout = all[i]->layout();
    Opened opened(layout);
    KeyedFile& f = opened.file;
    if (const int rc = f.share(); rc != 0 && rc != KEY_FILE_MUST_BE_REBUILT) {
      // A file the shop never had (they appear at the program's first start) has no journal.
      if (o.report_unreadable && rc != FILE_NOT_FOUND) result.findings.push_back(f.file_name() + ": CANNOT BE READ: " + ERROR());
      continue;
    }
    const auto head = heads.find(f.file_name());
    of[i] = FileCheck(f, static_cast<int>(i), o, head == heads.end() ? nullptr : &head->second).run();
    result.findings.insert(result.findings.end(), of[i].findings.begin(), of[i].findings.end());
    result.notes.insert(result.notes.end(), of[i].notes.begin(), of[i].notes.end());
    marks.insert(marks.end(), of[i].marks.begin(), of[i].marks.end());
    of[i].marks = {};
  }

  // Every unit in the journal of every file it names: one mark per unit, with the files seen.
  std::sort(marks.begin(), marks.end(), [](const UnitMark& a, const UnitMark& b) {
    return a.unit != b.unit ? a.unit < b.unit : a.source < b.source;
  });
  std::vector<UnitMark> lacking;  // per unit: the bits of the files that lack it in `named`
  for (std::size_t i = 0; i < marks.size();) {
    UnitMark u = marks[i];
    for (++i; i < marks.size() && marks[i].unit == u.unit; ++i) {
      u.named |= marks[i].named;
      u.seen |= marks[i].seen;
    }
    uint32_t missing = u.named & ~u.seen;
    for (std::size_t t = 0; t < all.size(); ++t)
      if (!of[t].complete) missing &= ~(uint32_t{1} << t);  // told already, or not readable
    if (missing) lacking.push_back({u.unit, u.seq, missing, 0, u.source});
  }
  marks = {};
  if (lacking.empty()) return result;
  for (std::size_t t = 0; t < all.size(); ++t) {
    const uint32_t bit = uint32_t{1} << t;
    if (std::none_of(lacking.begin(), lacking.end(), [bit](const UnitMark& m) { return m.named & bit; })) continue;
    Opened target(all[t]->layout());
    if (target.file.share() != 0 && ERRORCODE() != KEY_FILE_MUST_BE_REBUILT) continue;
    // Committed since the file was read (a unit commits in every file at once).
    const std::unordered_set<uint64_t> later = units_after(target.file, of[t].last.seq);
    std::vector<const UnitMark*> sorted;
    for (const UnitMark& m : lacking)
      if ((m.named & bit) && !later.count(m.unit)) sorted.push_back(&m);
    std::sort(sorted.begin(), sorted.end(), [](const UnitMark* a, const UnitMark* b) {
      return a->source != b->source ? a->source < b->source : a->seq < b->seq;
    });
    for (const UnitMark* m : sorted) {
      Opened source(all[m->source]->layout());
      JournalEntry first;
      if (source.file.share() != 0 && ERRORCODE() != KEY_FILE_MUST_BE_REBUILT) continue;
      source.file.journal(m->seq - 1, 0, [&](const JournalEntry& e) {
        first = e;
        return false;
      });
      // Entries from before the target's first kept one may have been archived with it.
      if (of[t].anchored && (of[t].first_at.empty() || first.at <= of[t].first_at)) continue;
      result.findings.push_back(source.file.file_name() + ": journal entry " + n(first.seq) + " (" + first.at +
                                ") belongs to a unit of work that also wrote " + all[t]->file_name() +
                                ", whose journal does not have it");
      break;  // the first per file
    }
  }
  return result;
}

}  // namespace tillmora::journal
