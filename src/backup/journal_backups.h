// The backup program's work with the journal of the books: where each file's journal stood when
// a backup was taken (read from the backup's copies), the books restored as they stood at a
// moment (a backup and the journal entries that follow it), and old entries archived into a
// backup so that the live journals keep only the newer ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "backup/backups.h"
#include "files/journal.h"
#include "files/stations.h"

namespace tillmora::backup {

// Where the journal of a copy of a data file ends, read from the file without changing a byte
// of it: false with the reason when it cannot be read; `has_journal` false for a file from before
// the journal (no table), which then has no head.
bool copy_journal_head(const std::string& path, bool& has_journal, int64_t& seq, std::string& hash, std::string& why);
// The heads of the data files among `names` in the folder `dir`, as the manifest keeps them.
bool journal_heads(const std::string& dir, const std::vector<std::string>& names, std::vector<ManifestJournal>& out,
                   std::string& why);

// "YYYY-MM-DD HH:MM" (up to the end of that minute) or "YYYY-MM-DD HH:MM:SS" as the journal's
// time "YYYY-MM-DD HH:MM:SS"; false when it is not a date and time that exist.
bool parse_moment(const std::string& typed, std::string& moment);
// The folder beside the data directory that gets the books of the moment typed:
// "<data_dir>-YYYYMMDD-HHMM" (with the seconds when they were typed).
std::string folder_for_moment(const std::string& data_dir, const std::string& typed);

struct FileReplayed {
  std::string name;      // "INVHDR.DAT"
  int64_t entries = 0;   // replayed
  int64_t through = 0;   // the journal's last entry now
};

struct PointInTimeResult {
  bool ok = false;
  std::string why;                            // why it was refused or failed
  std::vector<files::StationEntry> stations;  // the stations that keep it from going ahead
  std::vector<std::string> findings;          // what verify found wrong with the backup
  std::string moment;                         // the moment restored, "YYYY-MM-DD HH:MM:SS"
  std::string into;                           // the data directory that has the books now
  std::string replaced;                       // the folder that keeps files replaced there
  std::vector<FileReplayed> replayed;         // the files with entries replayed
  int64_t entries = 0;
  std::vector<std::string> books;             // the books check of the result: empty when they agree
};

// Restores the backup `backup` into `into` (a new folder by default, "" for
// folder_for_moment(data_dir, until)) and replays onto each file the entries of the journal of
// the same file in `data_dir` that follow the backup's and are no later than `until`; then
// checks the books there. Into `data_dir` itself only while no station has the books open.
PointInTimeResult restore_until(const std::string& backup, const std::string& data_dir, const std::string& until,
                                const std::string& into, const Progress& progress = {});

struct FileArchived {
  std::string name;
  int64_t from = 0, through = 0;  // the entries archived
};

struct ArchiveResult {
  bool ok = false;
  std::string why;
  std::vector<files::StationEntry> stations;
  std::vector<std::string> findings;  // what verify found wrong with the backup just made
  std::string backup;                 // the backup that holds the archived entries
  std::vector<FileArchived> archived;
};

// With no station open on `data_dir`: backs its books up into `place` (see back_up), verifies
// that backup, then drops from each file's journal the entries dated before `date`
// ("YYYY-MM-DD"), recording the backup's name as where they are kept.
ArchiveResult archive_journals(const std::string& data_dir, const std::string& date, const std::string& place,
                               const Progress& progress = {});

}  // namespace tillmora::backup
