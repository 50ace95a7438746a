/*
 * Moves old journal entries out of the live books once a backup holds them. The registry is held
 * from before the backup until the last file is done. Backup, verification and archiving follow in
 * that order, and a failure in either of the first two leaves the journals as they were.
 */
#include <chrono>
#include <filesystem>

#include "backup/journal_backups.h"
#include "files/records.h"

namespace tillmora::backup {
namespace fs = std::filesystem;
namespace {

// The last moment of the day before `date` ("YYYY-MM-DD"): the entries up to it are "before the
// date". False when `date` is not a date that exists.
bool eve_of(const std::string& date, std::string& eve) {
  std::string moment;
  // parse_moment vouches for the digits and the calendar, so the conversions below can rely on
  // them.
  if (date.size() != 10 || !parse_moment(date + " 00:00:00", moment)) return false;
  const auto y = std::chrono::year{std::stoi(date.substr(0, 4))};
  const auto m = std::chrono::month{static_cast<unsigned>(std::stoi(date.substr(5, 2)))};
  const auto d = std::chrono::day{static_cast<unsigned>(std::stoi(date.substr(8, 2)))};
  // Going through a day count carries over months and years: 2026-03-01 gives 2026-02-28, and
  // 2026-01-01 gives 2025-12-31.
  const std::chrono::year_month_day before{std::chrono::sys_days{y / m / d} - std::chrono::days{1}};
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02u-%02u 23:59:59", static_cast<int>(before.year()),
                static_cast<unsigned>(before.month()), static_cast<unsigned>(before.day()));
  eve = b;
  return true;
}

}  // namespace

ArchiveResult archive_journals(const std::string& data_dir_given, const std::string& date, const std::string& place,
                               const Progress& progress) {
  ArchiveResult r;
  std::string eve;
  if (!eve_of(date, eve)) {
    r.why = "\"" + date + "\" is not a date: type YYYY-MM-DD";
    return r;
  }
  std::error_code ec;
  const std::string data_dir = fs::absolute(data_dir_given, ec).lexically_normal().string();
  // No station may write between the backup and the archiving: what the journals drop must be
  // in the backup.
  files::ExclusiveRegistry registry(data_dir);
  if (!registry.ok()) {
    r.stations = registry.stations();
    r.why = registry_refusal(registry, "The journal", "archived");
    return r;
  }
  const BackupResult made = back_up_held(data_dir, place, progress);
  if (!made.ok) {
    r.why = "The backup was not made: " + made.why + ": nothing was archived";
    return r;
  }
  r.backup = made.path;
  const VerifyResult checked = verify_backup(made.path, progress);
  if (!checked.whole()) {
    r.findings = checked.findings;
    r.why = "The backup just made is damaged or incomplete: nothing was archived";
    return r;
  }
  // Only the last part of the path is recorded in the journals as the place of the entries.
  const std::string name = fs::path(made.path).filename().string();
  files::use_data_directory(data_dir);
  for (const ManifestJournal& j : made.manifest.journals) {
    // Drops the four characters of the ending: "INVHDR.DAT" is looked up as "INVHDR".
    KeyedFile* f = files::by_name(j.name.substr(0, j.name.size() - 4));
    if (!f) continue;
    int64_t through = 0, anchor = 0;
    std::string hash, kept_in;
    int rc = f->share();
    if (rc == 0) rc = f->journal_seq_at(eve, through);
    if (rc == 0) rc = f->journal_anchor(anchor, hash, kept_in);
    // `through` is the last entry to archive, `anchor` the last one archived before. With anchor
    // 120 and through 300, entries 121 to 300 go; with through 120 there is nothing to do.
    if (rc == 0 && through > anchor) rc = f->archive_journal(through, name);
    if (rc != 0) r.why = j.name + ": " + ERROR();
    f->close();
    // Stops at the first failing file. Files already done stay archived and are listed in the
    // result, although `ok` is then false.
    if (rc != 0) break;
    if (through > anchor) r.archived.push_back({.name = j.name, .from = anchor + 1, .through = through});
  }
  // Reached after a failed file too, because the loop breaks instead of returning.
  files::use_settings();
  r.ok = r.why.empty();
  return r;
}

}  // namespace tillmora::backup
