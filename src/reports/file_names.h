// FILEVALID: the check of a file name the operator types as the destination of a report copy.
// A name passes when it can be written as an ordinary file and names none of the program's own
// files (OwnFiles, which the port settings obey too) or devices. Leaves nothing behind.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tillmora {

// What FILEVALID refuses besides what the file system forbids. Data file names are taken from
// the data directory; each also stands for its companion files (NAME.LCK, NAME.DAT-wal,
// NAME.DAT-shm, NAME.DAT-journal). Device names are refused in any directory, alone or with an
// extension (LPT1.TXT), as they always were; LPT1 to LPT4, PRN, CON, AUX, NUL and COM1 to COM4
// are always among them. other_files (relative ones taken from the data directory) start with
// the help file, the report file's name, the port settings and the settings file. The unit of
// work's files (every name beginning .tillmora-unit), the spool folder SPOOL and the stations'
// directory .stations, with all they hold, are refused too.
struct FileNameRules {
  std::filesystem::path data_dir = ".";
  std::vector<std::string> data_files;  // "CSTMST.DAT", ... (the 30 files)
  std::vector<std::string> port_names;  // the port list
  std::vector<std::filesystem::path> other_files = {"POS.HLP", "DEVICE.PRN", "PORTS.CFG",
                                                    "tillmora.conf"};
  // This station's report file (station_report_path("DEVICE.PRN")), when known.
  std::filesystem::path report_file;
};

// The program's own files of FileNameRules, known by name and by identity (device and inode), so
// that nothing writes over them under another name: a hard or symbolic link, another spelling,
// another path to the same directory. Taken when made; make one just before the check.
class OwnFiles {
 public:
  explicit OwnFiles(const FileNameRules& rules);
  // True when the file at p is one of them, or would become one when made there.
  bool holds(const std::filesystem::path& p) const;
  // True when the file open on fd is one of them (the check after opening, before writing).
  bool holds_open(int fd) const;

 private:
  struct Id {
    dev_t dev;
    ino_t ino;
    bool operator==(const Id&) const = default;
  };
  bool is_own(Id id) const;
  bool inside_own_directory(const std::filesystem::path& p) const;
  std::filesystem::path data_;
  bool data_known_ = false;
  Id data_id_{};
  std::vector<std::string> names_;               // folded paths of the own files
  std::vector<std::string> data_dir_names_;      // folded names of those in the data directory
  std::vector<Id> ids_;                          // the own files that exist
  std::vector<Id> dirs_;                         // SPOOL and .stations, when they exist
  std::vector<std::filesystem::path> dir_paths_;
};

struct FileNameCheck {
  enum class Error {
    None,
    Empty,
    BadName,
    NoDirectory,
    IsDirectory,
    SpecialFile,
    NotWritable,
    Reserved
  };
  Error error = Error::None;
  std::string text;            // a clear text for the operator, empty when the name passes
  std::string name;            // the name to show: relative to the data directory when inside it
  std::filesystem::path path;  // the absolute, normalised path to open
  bool ok() const { return error == Error::None; }
  // The classic error numbers: 3 path not found, 5 access denied, 123 invalid name.
  int code() const;
};

// A name typed in code page 437 as the file system spells it: in the locale's character set
// (UTF-8 in the C locale); false when a character has no form there.
bool file_system_name(std::string_view cp437, std::string& out);
// A name from the file system in code page 437, for the screen.
std::string shown_name(std::string_view name);

// The typed name (code page 437, surrounding blanks ignored): not empty; not a directory, a
// device or another special file (nothing under /dev, /proc or /sys); in a directory that exists
// and can be written, and writable itself when it exists; none of the refused names, compared as
// normalised paths (symbolic links followed) without regard to case, and by file identity. A
// relative name is taken from the data directory. `path` is the file to open, spelt in the
// locale's character set: the copy goes to exactly the file checked.
FileNameCheck FILEVALID(std::string_view typed, const FileNameRules& rules);

}  // namespace tillmora
