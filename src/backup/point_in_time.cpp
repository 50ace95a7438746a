#include <chrono>
#include <ctime>
#include <filesystem>

#include "backup/file_copy.h"
#include "backup/journal_backups.h"
#include "files/records.h"
#include "files/text.h"
#include "files/unit.h"

namespace tillmora::backup {
namespace fs = std::filesystem;
namespace {

// Entries read from the books' journal and replayed at a time: the live file is read only for
// as long as a batch takes, and a batch is one commit of the new books.
constexpr std::size_t kBatch = 20000;

bool digits(const std::string& s, std::size_t at, std::size_t n, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// Each data file of the backup with its journal's head there, in file-name order.
struct Plan {
  KeyedFile* file;
  ManifestJournal head;
  std::string hash;  // the head's hash as bytes
};

// The name under which the journal chains a file's entries: "CSTMST".
std::string chain_name(const KeyedFile& f) { return f.layout().name; }

// "" when the journal of the books here (`f`, open) goes on from the backup's head, with no
// entry of the backup later than `moment`; else why the books cannot be taken to the moment.
std::string continues(KeyedFile& f, const Plan& p, const std::string& moment) {
  const std::string name = p.head.name;
  std::vector<files::JournalEntry> first;
  if (f.journal(std::max<int64_t>(p.head.seq - 1, 0), 0, [&](const files::JournalEntry& e) {
        first.push_back(e);
        return first.size() < 2;
      }) != 0)
    return name + ": ITS JOURNAL CANNOT BE READ: " + ERROR();
  int64_t anchor_seq = 0;
  std::string anchor_hash, anchor_backup;
  if (f.journal_anchor(anchor_seq, anchor_hash, anchor_backup) != 0) return name + ": ITS JOURNAL CANNOT BE READ: " + ERROR();
  const std::string broken = name + ": THE JOURNAL OF THE BOOKS DOES NOT CONTINUE THE BACKUP'S (WHICH ENDS AT ENTRY " +
                             std::to_string(p.head.seq) + ")";
  if (anchor_seq > p.head.seq)
    return name + ": THE JOURNAL ENTRIES AFTER THE BACKUP'S WERE ARCHIVED INTO " + anchor_backup +
           ": USE THAT BACKUP OR A LATER ONE";
  std::size_t next = 0;
  if (p.head.seq > 0) {
    if (!first.empty() && first[0].seq == p.head.seq) {
      if (first[0].hash != p.hash) return broken;
      if (first[0].at > moment)
        return "THE BACKUP IS LATER THAN THE MOMENT: " + name + " HOLDS A CHANGE OF " + first[0].at + "; CHOOSE AN OLDER BACKUP";
      next = 1;
    } else if (anchor_seq != p.head.seq || anchor_hash != p.hash) {
      return broken;
    }
  }
  if (next < first.size()) {
    const files::JournalEntry& e = first[next];
    if (e.seq != p.head.seq + 1 || files::entry_hash(p.hash, chain_name(f), e) != e.hash)
      return broken + ": ITS ENTRY " + std::to_string(e.seq) + " DOES NOT FOLLOW THE BACKUP'S LAST";
  }
  return "";
}

// Whether the journal of `f` (open) begins no later than `moment`.
bool has_entries_until(KeyedFile& f, const std::string& moment) {
  bool any = false;
  f.journal(0, 0, [&](const files::JournalEntry& e) {
    any = e.at <= moment;
    return false;
  });
  return any;
}

// Checks, with the books of `source`, that each file's journal goes on from the backup's.
std::string check_source(const std::string& source, const Manifest& m, const std::vector<Plan>& plans,
                         const std::string& moment) {
  files::use_data_directory(source);
  std::string why;
  for (const Plan& p : plans) {
    if (p.file->share() != 0) {
      why = p.head.name + ": " + ERROR();
      break;
    }
    why = continues(*p.file, p, moment);
    p.file->close();
    if (!why.empty()) break;
  }
  // A file the backup does not hold (one the shop did not have then) must have no change to
  // replay, for there is nothing to replay it onto.
  for (KeyedFile* f : files::all()) {
    if (!why.empty()) break;
    if (m.journal_of(f->file_name()) || !fs::exists(source + "/" + f->file_name())) continue;
    if (f->share() != 0) continue;
    if (has_entries_until(*f, moment)) why = f->file_name() + ": THE BACKUP DOES NOT HOLD IT: NO BOOKS TO REPLAY ITS CHANGES ONTO";
    f->close();
  }
  files::use_settings();
  return why;
}

// Replays onto the file of `target` the entries of the same file in `source` after the head, up
// to the moment, a batch at a time.
bool replay_file(const Plan& p, const std::string& source, const std::string& target, const std::string& moment,
                 FileReplayed& done, std::string& why) {
  KeyedFile& f = *p.file;
  done = {.name = p.head.name, .entries = 0, .through = p.head.seq};
  std::vector<files::JournalEntry> batch;
  for (bool more = true; more;) {
    batch.clear();
    files::use_data_directory(source);
    int rc = f.share();
    if (rc == 0)
      rc = f.journal(done.through, 0, [&](const files::JournalEntry& e) {
        if (e.at > moment) return more = false;
        batch.push_back(e);
        return batch.size() < kBatch;
      });
    if (rc != 0) why = p.head.name + " OF THE BOOKS: " + ERROR();
    f.close();
    if (rc != 0) return false;
    if (batch.size() < kBatch) more = false;
    if (batch.empty()) break;
    files::use_data_directory(target);
    rc = f.share();
    if (rc == 0) {
      files::Unit unit{f};
      for (const files::JournalEntry& e : batch)
        if ((rc = f.replay(e)) != 0) break;
      if (rc == 0) rc = unit.commit();
    }
    if (rc != 0) why = p.head.name + ": " + ERROR();
    f.close();
    if (rc != 0) return false;
    done.entries += static_cast<int64_t>(batch.size());
    done.through = batch.back().seq;
  }
  return true;
}

bool empty_folder(const std::string& dir) {
  std::error_code ec;
  return fs::is_empty(dir, ec) && !ec;
}

}  // namespace

bool parse_moment(const std::string& typed, std::string& moment) {
  const std::string t(trim(typed));
  int y, mo, d, h, mi, s = 59;
  if (t.size() != 16 && t.size() != 19) return false;
  if (!digits(t, 0, 4, y) || t[4] != '-' || !digits(t, 5, 2, mo) || t[7] != '-' || !digits(t, 8, 2, d) || t[10] != ' ' ||
      !digits(t, 11, 2, h) || t[13] != ':' || !digits(t, 14, 2, mi))
    return false;
  if (t.size() == 19 && (t[16] != ':' || !digits(t, 17, 2, s))) return false;
  const std::chrono::year_month_day day{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(mo)},
                                        std::chrono::day{static_cast<unsigned>(d)}};
  if (!day.ok() || h > 23 || mi > 59 || s > 59) return false;
  moment = t.substr(0, 16) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
  return true;
}

std::string folder_for_moment(const std::string& data_dir, const std::string& typed) {
  std::string dir = fs::path(data_dir).lexically_normal().string();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string stamp;
  for (const char c : std::string(trim(typed)))
    if (c >= '0' && c <= '9') stamp += c;
  return dir + "-" + stamp.substr(0, 8) + "-" + stamp.substr(8);
}

PointInTimeResult restore_until(const std::string& backup, const std::string& data_dir_given, const std::string& until,
                                const std::string& into_given, const Progress& progress) {
  PointInTimeResult r;
  if (!parse_moment(until, r.moment)) {
    r.why = "\"" + until + "\" is not a moment: type YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS";
    return r;
  }
  std::error_code ec;
  const std::string data_dir = fs::absolute(data_dir_given, ec).lexically_normal().string();
  r.into = into_given.empty() ? folder_for_moment(data_dir, until)
                              : fs::absolute(into_given, ec).lexically_normal().string();
  while (r.into.size() > 1 && r.into.back() == '/') r.into.pop_back();
  const bool in_place = fs::equivalent(r.into, data_dir, ec);
  if (into_given.empty() && fs::exists(r.into, ec) && !empty_folder(r.into)) {
    r.why = r.into + " already exists: name another folder to restore into";
    return r;
  }
  // The books go on changing while the new ones are made beside them: a moment not yet past
  // would take each file at another instant.
  if (!in_place) {
    const std::string past = time_text(static_cast<long>(std::time(nullptr)) - 1);
    if (r.moment > past) r.moment = past;
  }
  OpenedBackup opened(backup);
  if (!opened.ok()) {
    r.why = opened.why();
    return r;
  }
  // The restore verifies the backup whole; what is planned here needs only its manifest.
  Manifest m;
  if (!read_manifest(opened.dir(), m, r.why)) {
    r.findings.push_back(r.why);
    r.why = "The backup is damaged or incomplete: nothing was restored";
    return r;
  }
  if (m.taken > r.moment) {
    r.why = "The backup was taken at " + m.taken + ", after " + r.moment + ": choose an older backup";
    return r;
  }
  std::vector<Plan> plans;
  for (const ManifestFile& f : m.files) {
    if (!f.name.ends_with(".DAT")) continue;
    KeyedFile* file = files::by_name(f.name.substr(0, f.name.size() - 4));
    if (!file) continue;
    const ManifestJournal* j = m.journal_of(f.name);
    Plan p{.file = file, .head = j ? *j : ManifestJournal{}};
    if (!j || !hex_bytes(j->hash, p.hash)) {
      r.why = "The backup holds no journal of " + f.name + " (it was taken before the journal was kept): it cannot be "
              "taken to a moment";
      return r;
    }
    plans.push_back(p);
  }
  bool made = false;
  if (!fs::exists(r.into, ec)) {
    made = fs::create_directories(r.into, ec);
    if (!made) {
      r.why = r.into + " cannot be made: " + ec.message();
      return r;
    }
  }
  auto undo = [&] {
    if (made) fs::remove_all(r.into, ec);
  };
  // The books restored into stay out of every station's reach until they are whole.
  files::ExclusiveRegistry registry(r.into);
  if (!registry.ok()) {
    r.stations = registry.stations();
    r.why = registry_refusal(registry, "The books", "restored");
    undo();
    return r;
  }
  r.why = check_source(data_dir, m, plans, r.moment);
  if (!r.why.empty()) {
    r.why += ": nothing was restored";
    undo();
    return r;
  }
  const RestoreResult restored = restore_folder_held(opened.dir(), r.into, progress);
  if (!restored.ok) {
    r.why = restored.why;
    r.findings = restored.findings;
    undo();
    return r;
  }
  r.replaced = restored.replaced;
  // In place, the journals to replay went aside with the books they belong to.
  const std::string source = in_place ? r.replaced : data_dir;
  int done = 0;
  for (const Plan& p : plans) {
    if (progress) progress(done++, static_cast<int>(plans.size()), p.head.name);
    FileReplayed f;
    const bool ok = replay_file(p, source, r.into, r.moment, f, r.why);
    files::use_settings();
    if (!ok) {
      r.why = "The journal could not be replayed: " + r.why;
      if (made) {
        undo();
      } else {
        r.why += "; the books there are the backup's with part of the journal";
      }
      return r;
    }
    if (f.entries > 0) r.replayed.push_back(f);
    r.entries += f.entries;
  }
  if (progress) progress(done, done, "the books");
  // The heads are no longer the backup's: the files are checked as a station opens them, and
  // the books against each other.
  Manifest books = m;
  books.journals.clear();
  check_books_in(r.into, books, r.books);
  if (progress) progress(done, done, "");
  r.ok = true;
  return r;
}

}  // namespace tillmora::backup
