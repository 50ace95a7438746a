#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backup/backups.h"
#include "backup/file_copy.h"
#include "files/records.h"
#include "files/sql.h"
#include "maintenance/books_check.h"

namespace tillmora::backup {
namespace fs = std::filesystem;
namespace {

// The data file of the program that a backup's file name stands for, nullptr for the others.
KeyedFile* data_file_of(const std::string& name) {
  if (!name.ends_with(".DAT")) return nullptr;
  return files::by_name(name.substr(0, name.size() - 4));
}

// SQLite's own check of every page and index of a data file ("" when it is whole).
std::string integrity(const std::string& path) {
  Connection db;
  const std::string uri = "file:" + path + "?immutable=1";
  std::string result;
  if (sqlite3_open_v2(uri.c_str(), db.out(), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    else
      result = sqlite3_errmsg(db);
    sqlite3_finalize(st);
  } else {
    result = db ? sqlite3_errmsg(db) : "cannot be opened";
  }
  db.close();
  return result == "ok" ? "" : result;
}

// A file of the manifest as it is in the backup: "" when whole, else what is wrong with it.
std::string file_problem(const std::string& dir, const ManifestFile& f) {
  const std::string path = dir + "/" + f.name;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return f.name + " IS MISSING";
  const auto size = static_cast<int64_t>(fs::file_size(path, ec));
  if (size < f.size)
    return f.name + " IS TRUNCATED (" + std::to_string(size) + " OF " + std::to_string(f.size) + " BYTES)";
  if (size > f.size) return f.name + " HAS " + std::to_string(size) + " BYTES, NOT " + std::to_string(f.size);
  std::string why;
  const std::string sum = sha256_of(path, why);
  if (sum.empty()) return f.name + " CANNOT BE READ: " + why;
  if (sum != f.sha256) return f.name + " IS DAMAGED (ITS CHECKSUM DIFFERS FROM THE MANIFEST'S)";
  if (data_file_of(f.name)) {
    const std::string bad = integrity(path);
    if (!bad.empty()) return f.name + " IS DAMAGED: " + bad;
  }
  return "";
}

// "" when the journal of the open `file` ends where the manifest says it did at the backup's
// moment, else what differs. (Whether the chain itself holds is the journal tool's check.)
std::string journal_problem(KeyedFile& file, const ManifestJournal& j) {
  int64_t seq = 0;
  std::string hash;
  if (file.journal_head(seq, hash) != 0) return j.name + ": ITS JOURNAL CANNOT BE READ: " + ERROR();
  if (seq != j.seq)
    return j.name + ": ITS JOURNAL ENDS AT ENTRY " + std::to_string(seq) + ", THE MANIFEST SAYS " + std::to_string(j.seq);
  if (hex_text(hash) != j.hash) return j.name + ": THE LAST ENTRY OF ITS JOURNAL IS NOT THE ONE THE MANIFEST NAMES";
  return "";
}

}  // namespace

void check_books_in(const std::string& dir, const Manifest& m, std::vector<std::string>& findings) {
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  for (const ManifestFile& f : m.files) {
    KeyedFile* file = data_file_of(f.name);
    if (!file) continue;
    if (file->share() != 0) {
      findings.push_back(f.name + ": " + ERROR());
    } else if (const ManifestJournal* j = m.journal_of(f.name)) {
      const std::string problem = journal_problem(*file, *j);
      if (!problem.empty()) findings.push_back(problem);
    }
    file->close();
  }
  // Whether each journal's chain holds from its start (or anchor) to that head, and gives the
  // records the backup holds, the books check below tells (it runs the journal's verify).
  // A data file the shop never had (a new shop's files appear at its first start) is not in the
  // backup; the books check would tell it as unreadable.
  auto never_had = [&m](const std::string& finding) {
    for (KeyedFile* f : files::all())
      if (finding == f->file_name() + ": CANNOT BE READ: " + error_text(FILE_NOT_FOUND))
        return std::none_of(m.files.begin(), m.files.end(), [f](const ManifestFile& mf) { return mf.name == f->file_name(); });
    return false;
  };
  if (findings.empty())
    for (const std::string& finding : books::check())
      if (!never_had(finding)) findings.push_back("BOOKS: " + finding);
  std::error_code ec;
  fs::current_path(back, ec);
}

VerifyResult verify_backup(const std::string& backup, const Progress& progress) {
  OpenedBackup opened(backup);
  if (opened.ok()) return verify_folder(opened.dir(), progress);
  VerifyResult r;
  r.findings.push_back(opened.why());
  return r;
}

bool read_manifest(const std::string& dir, Manifest& m, std::string& why) {
  std::ifstream in(dir + "/" + kManifestName, std::ios::binary);
  if (!in) {
    why = std::string(kManifestName) + " IS MISSING: THIS IS NOT A WHOLE BACKUP";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return parse_manifest(text.str(), m, why);
}

VerifyResult verify_folder(const std::string& dir, const Progress& progress) {
  VerifyResult r;
  std::string why;
  if (!read_manifest(dir, r.manifest, why)) {
    r.findings.push_back(why);
    return r;
  }
  int done = 0;
  const int total = static_cast<int>(r.manifest.files.size()) + 1;
  for (const ManifestFile& f : r.manifest.files) {
    if (progress) progress(done++, total, f.name);
    const std::string problem = file_problem(dir, f);
    if (!problem.empty()) r.findings.push_back(problem);
  }
  const bool has_company = std::any_of(r.manifest.files.begin(), r.manifest.files.end(),
                                       [](const ManifestFile& f) { return f.name == "PRMMST.DAT"; });
  if (!has_company) r.findings.push_back("THE BACKUP HOLDS NO COMPANY FILE PRMMST.DAT");
  if (!r.findings.empty()) return r;
  if (progress) progress(done, total, "the books");
  check_books_in(dir, r.manifest, r.findings);
  if (progress) progress(total, total, "");
  return r;
}

}  // namespace tillmora::backup
