// A backup as one compressed archive file (tar with zstd or gzip, through libarchive): packed
// from a folder of files, unpacked into a folder, or its manifest read without unpacking.
// Touches only the archive and the folders it is given.
#pragma once
#include <string>
#include <vector>

namespace tillmora::backup {

// True when `path` names an archive backup (it ends in .tar.zst or .tar.gz).
bool is_archive_name(const std::string& path);

// Writes the files `names` of the folder `dir` (in that order) into the new archive `path`,
// compressed by its ending, and syncs it. False with the reason; nothing is left at `path` then.
bool pack(const std::string& dir, const std::vector<std::string>& names, const std::string& path, std::string& why);

// Unpacks every plain file of the archive into the folder `into` (which exists).
bool unpack(const std::string& path, const std::string& into, std::string& why);

// The contents of the member `name`, read without unpacking the rest; false when it is missing.
bool read_member(const std::string& path, const std::string& name, std::string& text, std::string& why);

}  // namespace tillmora::backup
