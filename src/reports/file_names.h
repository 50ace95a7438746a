// FILEVALID: the check of a file name the operator types as the destination of a report copy.
// A name passes when it can be written as an ordinary file and names none of the program's own
// files or devices. Looks at the file system and leaves nothing behind.
#pragma once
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
// the help file, the report file's name and the port settings.
struct FileNameRules {
  std::filesystem::path data_dir = ".";
  std::vector<std::string> data_files;  // "CSTMST.DAT", ... (the 30 files)
  std::vector<std::string> port_names;  // the port list
  std::vector<std::filesystem::path> other_files = {"POS.HLP", "DEVICE.PRN", "PORTS.CFG"};
  // This station's report file (station_report_path("DEVICE.PRN")), when known. Everything in
  // the stations' directory (<data dir>/.stations) is refused as well.
  std::filesystem::path report_file;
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

// The typed name (code page 437, surrounding blanks ignored): not empty; not a directory, a
// device or another special file (nothing under /dev, /proc or /sys); in a directory that exists
// and can be written, and writable itself when it exists; none of the refused names, compared as
// normalised paths (symbolic links followed) without regard to case. A relative name is taken
// from the data directory.
FileNameCheck FILEVALID(std::string_view typed, const FileNameRules& rules);

}  // namespace tillmora
