// The manifest of a backup: what was taken, when, from which shop, by which program version, each
// file's size and SHA-256, so that a damaged or incomplete backup can be told as such, and where
// each data file's journal stood at the backup's moment, so that later entries can be replayed
// onto it. Kept as the text file MANIFEST beside the files (the first member of an archive).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tillmora::backup {

inline constexpr const char* kManifestName = "MANIFEST";

struct ManifestFile {
  std::string name;  // a plain file name: "CSTMST.DAT", "POS.HLP"
  int64_t size = 0;
  std::string sha256;
};

// The last entry of a data file's journal in the backup: its number and the 64 hex digits of its
// hash (0 and zeros when the journal had none).
struct ManifestJournal {
  std::string name;  // "CSTMST.DAT"
  int64_t seq = 0;
  std::string hash;
};

struct Manifest {
  std::string shop;   // the company name of the company record, UTF-8
  std::string taken;  // "2026-12-25 09:12:40", local time
  std::string program;
  std::vector<ManifestFile> files;
  std::vector<ManifestJournal> journals;  // none in a backup from before the journal
  int64_t bytes() const;
  const ManifestJournal* journal_of(const std::string& name) const;
};

std::string manifest_text(const Manifest& m);
// False, with the reason, when `text` is not a whole manifest.
bool parse_manifest(const std::string& text, Manifest& m, std::string& why);

// True for a name a backup may hold: no folders, nothing hidden.
bool plain_file_name(const std::string& name);

}  // namespace tillmora::backup
