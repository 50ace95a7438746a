// Where printed bytes go on Linux: disk files, printer ports (the system spooler `lp` when the
// machine has one, otherwise spool files in the data directory, or what PORTS.CFG names), the
// printer status of a port, and the per-station directory that holds DEVICE.PRN.
// External programs are run with argument vectors only, never through a shell.
#pragma once
#include <cstdint>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tillmora {

// An open output. Writes go straight on; close() finishes the output (a printer job is handed
// to the spooler there). After a failure nothing more is written and error() says why.
class Destination {
 public:
  virtual ~Destination() = default;
  virtual bool write(std::string_view bytes) = 0;
  // Safe to call more than once; the destructors close what was left open.
  virtual bool close() = 0;
  // Where the bytes go, for messages ("file /data/X.TXT", "printer queue lj4", ...).
  virtual std::string where() const = 0;
  // False for a queue whose driver renders the job (a PDF queue, a laser): printer control
  // strings would spoil its page, so the copy leaves them out. Files, devices and raw queues
  // take them.
  virtual bool takes_control_strings() const { return true; }
  const std::string& error() const { return error_; }
  bool failed() const { return !error_.empty(); }

 protected:
  std::string error_;
};

// Keeps the bytes in memory (tests, and callers that want the text itself).
class MemoryDestination final : public Destination {
 public:
  bool write(std::string_view b) override;
  bool close() override { return true; }
  std::string where() const override { return "memory"; }
  std::string bytes;
  std::size_t writes = 0;
  std::size_t largest_write = 0;
};

// A disk file: Replace creates a missing file and empties an existing one; Append creates a
// missing file and writes after what it holds.
// refused: the program's own files; a file that turns out to be one of them once open (a link
// made meanwhile) is closed untouched and reported.
enum class DiskMode { Replace, Append };
class OwnFiles;
std::unique_ptr<Destination> open_disk_file(const std::filesystem::path& path, DiskMode mode,
                                            std::string& error,
                                            const OwnFiles* refused = nullptr);

// What the print destinations need to know of the installation.
struct PrintEnvironment {
  std::filesystem::path data_dir = ".";
  // Port names of the port list besides LPT1 to LPT4 (they count as printer devices too).
  std::vector<std::string> port_names;
  // The data files ("CSTMST.DAT", ...): no port may point at them, or at their companions.
  std::vector<std::string> data_files;
  // The spooler's programs; empty: `lp` and `lpstat` are looked for on the PATH. A path that
  // does not exist means "no spooler" (tests). `lpoptions` (what a queue is) is looked for
  // beside a configured lp, else on the PATH.
  std::string lp;
  std::string lpstat;
  std::string lpoptions;
  // Called when a job is kept in a spool file instead of reaching a printer, with a sentence
  // that says why and where ("... kept in spool file /data/SPOOL/LPT1-...prn"); a job whose
  // destination fails says so in its error instead.
  std::function<void(const std::string& message)> on_kept;
};

// The port settings file PORTS.CFG in the data directory (optional). One setting a line,
// `PORT = TARGET`, the port name in any case; blank lines and lines starting with '#' are
// ignored, and so is a comment after the value (a '#' after a blank). TARGET is one of
//   /path/file or path/file   a file or device, relative to the data directory; every job is
//                             appended to it, as a printer adds pages; never one of the
//                             program's own files (data files, settings, help, SPOOL, ...)
//   queue:NAME                the spooler queue NAME (the word queue in any case)
//   queue:                    the spooler's default queue
//   spool                     spool files only (see below), even when a spooler exists
// A port without a setting goes to the spooler queue named like the port (case-insensitive)
// when there is one, else to the spooler's default queue; when the machine has no spooler at
// all, to spool files: each job a new file SPOOL/<PORT>-<yyyymmdd>-<hhmmss>-<pid>-<n>.prn in
// the data directory. A spooler that is installed but does not answer leaves the port not ready
// (it is not taken for "no spooler"). Output is never dropped: a job the spooler refuses, or
// that is sent while it does not answer, is kept in such a spool file and the failure reported.
// A kept job holds the bytes meant for the printer, in code page 437.
constexpr const char* kPortSettingsFile = "PORTS.CFG";
constexpr const char* kSpoolDirectory = "SPOOL";

struct SpoolerQueue {
  std::string name;
  bool accepting = true;  // takes new jobs
  bool enabled = true;    // printing (CUPS stops a queue whose printer failed)
};

// True when the spooler passes the queue's jobs to the printer untouched (a raw queue, no
// driver): CUPS calls its model "Local Raw Printer". Asked of `lpoptions -p QUEUE`; a queue that
// cannot be asked counts as one with a driver, where plain text is the safe choice.
bool queue_is_raw(const std::string& lpoptions, const std::string& queue);

// What `lpstat` says about the spooler.
struct SpoolerState {
  std::string lp;      // the lp program found, "" when none
  std::string lpstat;  // the lpstat program found, "" when none
  std::string lpoptions;  // the lpoptions program found, "" when none
  bool running = false;
  std::string default_queue;
  std::vector<SpoolerQueue> queues;
  // The spooler's programs are installed (whether or not the scheduler answers).
  bool installed() const { return !lp.empty(); }
  bool usable() const { return installed() && (running || !queues.empty()); }
  const SpoolerQueue* find(std::string_view name) const;  // case-insensitive
};
SpoolerState probe_spooler(const PrintEnvironment& env);

struct PortTarget {
  enum class Kind { Queue, File, SpoolFiles, Invalid };
  Kind kind = Kind::Invalid;
  std::string port;            // upper case, blanks removed
  std::string queue;           // Queue: the queue, "" = the default queue
  std::filesystem::path path;  // File: the file or device; SpoolFiles: the spool directory
  bool configured = false;     // named in PORTS.CFG
  std::string error;           // Invalid: why (a bad PORTS.CFG line, a bad port name)
  std::string describe() const;
};
// Where a port's output goes now (asks the spooler).
PortTarget resolve_port(std::string_view port, const PrintEnvironment& env);

// How a printer job is submitted; the queue decides the form. A raw queue gets the bytes
// untouched (`lp -o raw`), control strings included; a queue with a driver gets plain text for
// its text filter, converted from code page 437 to UTF-8 (line ends and form feeds stay), and no
// control strings (takes_control_strings() is false). The job's title names the report: the
// one given, else "Tillmora: " and the report's first heading line.
// device_only: bytes for the printer itself (a bell, a drawer kick), which a queue with a
// driver would print as a page of their own: such a queue gets nothing, and they are never kept
// in a spool file.
// keep_if_refused: a job the spooler refuses is kept in a spool file (not for a kept job sent
// again, which is still where it was).
struct PortJob {
  std::string title;
  bool device_only = false;
  bool keep_if_refused = true;
};
// The title of a print job: "Tillmora: " and the first line of the text that holds words,
// letter-spaced headings ("D A I L Y    R E P O R T") closed up, blanks run together.
std::string job_title(std::string_view text);
std::unique_ptr<Destination> open_port(std::string_view port, const PrintEnvironment& env,
                                       const PortJob& job, std::string& error);

// Jobs kept in the spool folder (SPOOL/ of the data directory), oldest first, and sending one
// to a port now: it goes as it was kept, and the file is removed once the port has taken it.
struct KeptJob {
  std::filesystem::path path;
  std::uintmax_t size = 0;
  std::string when;  // "mm/dd/yy hh:mm", from the file's time
};
std::vector<KeptJob> kept_jobs(const PrintEnvironment& env);
bool send_kept_job(const KeptJob& job, std::string_view port, const PrintEnvironment& env,
                   std::string& error);

// The printer port status word (the high byte of AX of the PC printer service): ready when
// "not busy" is set and none of out of paper, time-out and I/O error is.
constexpr uint16_t kStatusNotBusy = 0x8000;
constexpr uint16_t kStatusOutOfPaper = 0x2000;
constexpr uint16_t kStatusSelected = 0x1000;
constexpr uint16_t kStatusIoError = 0x0800;
constexpr uint16_t kStatusTimeOut = 0x0100;

struct PrinterStatus {
  uint16_t ax = 0;
  std::string text;  // what is wrong, or where the output goes when ready
  bool ready() const {
    return (ax & kStatusNotBusy) && !(ax & (kStatusOutOfPaper | kStatusTimeOut | kStatusIoError));
  }
};
// Queue disabled or rejecting, a file or device that cannot be opened for writing, or no spooler
// and no writable spool directory: not ready.
PrinterStatus printer_status(std::string_view port, const PrintEnvironment& env);

// LPT1 to LPT4, PRN, and the names of env.port_names (case-insensitive, blanks ignored).
bool is_port_name(std::string_view name, const PrintEnvironment& env);

class StationDirectory;
// The device a report names (without its '+'): 'DEVICE.PRN' is the station's report file; a
// port name a printer (PRN and an empty name, the standard printer device, are LPT1); anything
// else a disk file, relative to the data directory. append: add to what a file holds.
std::unique_ptr<Destination> open_device(std::string_view name, bool append,
                                         const PrintEnvironment& env, StationDirectory& station,
                                         const PortJob& job, std::string& error);

// The directory of this station's report file: <data dir>/.stations/<host>-<pid>-<tag>/, made on
// first use and removed when the object goes (the process's one at exit). A lock held on a file
// in it for the station's lifetime (an open-file-description lock, dropped by the kernel when
// the process dies) tells live stations from dead ones; making a new station directory removes
// the directories of dead stations. When the data directory cannot hold it, a private
// directory under /tmp serves.
constexpr const char* kReportFileName = "DEVICE.PRN";
constexpr const char* kStationsDirectory = ".stations";

class StationDirectory {
 public:
  explicit StationDirectory(std::filesystem::path data_dir);
  ~StationDirectory();
  StationDirectory(const StationDirectory&) = delete;
  StationDirectory& operator=(const StationDirectory&) = delete;

  // Makes the directory on first use.
  const std::filesystem::path& dir();
  // 'DEVICE.PRN' in any case (blanks and a leading '+' ignored) maps to this station's report
  // file; any other name comes back as it was given.
  std::filesystem::path report_path(std::string_view device);
  // Removes the directories of stations that no longer run; returns how many.
  static int remove_stale(const std::filesystem::path& data_dir);

 private:
  std::filesystem::path data_dir_;
  std::filesystem::path dir_;
  int lock_fd_ = -1;
  bool remove_at_end_ = true;
};

// The process's station directory, on the current directory.
StationDirectory& this_station();
std::filesystem::path station_report_path(std::string_view device);

}  // namespace tillmora
