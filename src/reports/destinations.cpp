#include "reports/destinations.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

#include "files/settings.h"
#include "maintenance/child_programs.h"
#include "files/text.h"
#include "reports/file_names.h"

extern char** environ;

namespace tillmora {
namespace fs = std::filesystem;

namespace {

std::string sys_error(const std::string& what, int err) { return what + ": " + std::strerror(err); }

std::string upper_trimmed(std::string_view s) { return cp437_upper(trim(s)); }

bool iequal(std::string_view a, std::string_view b) { return cp437_upper(a) == cp437_upper(b); }

fs::path in_data_dir(const fs::path& data_dir, const fs::path& p) {
  return p.is_absolute() ? p : data_dir / p;
}

// ---- writing to a file descriptor ----------------------------------------------------------

bool write_all(int fd, std::string_view bytes, int& err) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class FileDestination final : public Destination {
 public:
  FileDestination(int fd, std::string where) : fd_(fd), where_(std::move(where)) {}
  ~FileDestination() override {
    after_close = nullptr;  // a destination dropped on the way out tells no one
    close();
  }
  // Told once close() has put everything in the file (a kept job, to be named on the screen).
  std::function<void()> after_close;
  // Small writes (a copy's 255-byte blocks, a printer's control strings) are gathered into a
  // few KB for each write to the file; a failure shows at the write or close that meets it.
  bool write(std::string_view b) override {
    if (failed()) return false;
    if (pending_.size() + b.size() > kGathered && !flush()) return false;
    if (b.size() >= kGathered) return put(b);
    pending_.append(b);
    return true;
  }
  bool close() override {
    if (fd_ >= 0) {
      flush();
      if (::close(fd_) != 0 && !failed()) error_ = sys_error("Cannot close " + where_, errno);
      fd_ = -1;
      if (!failed() && after_close) after_close();
    }
    return !failed();
  }
  std::string where() const override { return where_; }

 private:
  static constexpr std::size_t kGathered = 8192;
  bool put(std::string_view b) {
    int err = 0;
    if (!write_all(fd_, b, err)) error_ = sys_error("Cannot write to " + where_, err);
    return !failed();
  }
  bool flush() {
    const bool ok = failed() || pending_.empty() || put(pending_);
    pending_.clear();
    return ok && !failed();
  }
  int fd_;
  std::string where_;
  std::string pending_;
};

// ---- running the spooler's programs ---------------------------------------------------------

struct RunResult {
  bool started = false;
  bool timed_out = false;
  int exit_code = -1;
  std::string out, err;
  // The first line of what the program said, for messages.
  std::string said() const {
    std::string s = rtrim(err).empty() ? out : err;
    auto nl = s.find('\n');
    return std::string(rtrim(nl == std::string::npos ? s : s.substr(0, nl)));
  }
};

// The environment for a child: ours, with the C locale so that its messages can be read.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view v(*e);
    if (v.starts_with("LC_ALL=") || v.starts_with("LANG=") || v.starts_with("LANGUAGE=")) continue;
    env.emplace_back(v);
  }
  env.emplace_back("LC_ALL=C");
  env.emplace_back("LANG=C");
  return env;
}

// Runs program with args (argument vector, no shell), stdin from stdin_fd (-1: /dev/null),
// collecting what it writes; kills it after timeout_ms.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      int stdin_fd, int timeout_ms) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildResult c = run_child(program, argv,
                            {.stdin_fd = stdin_fd >= 0 ? stdin_fd : ChildOptions::kNoInput,
                             .capture = true,
                             .timeout_ms = timeout_ms,
                             .environment = child_environment()});
  RunResult r;
  if (!c.started()) {
    r.err = sys_error("Cannot run " + program, c.spawn_error);
    return r;
  }
  r.started = true;
  r.timed_out = c.timed_out;
  r.out = std::move(c.out);
  r.err = std::move(c.err);
  if (c.timed_out)
    r.err = program + " did not answer in time";
  else if (c.wait_error != 0)
    r.err = sys_error("Lost track of " + program, c.wait_error);
  else if (c.signal != 0)
    r.err = program + " ended by signal " + std::to_string(c.signal);
  else
    r.exit_code = c.exit_code;
  // posix_spawn reports a missing program only through the child's exit status 127.
  if (r.exit_code == 127 && r.out.empty() && r.err.empty()) r.err = "Cannot run " + program;
  return r;
}

// A spooler program: the configured path when one is given (none when it cannot be run), else
// the first `name` on PATH.
std::string spooler_program(const std::string& configured, const char* name) {
  if (!configured.empty()) return access(configured.c_str(), X_OK) == 0 ? configured : "";
  return find_program(name);
}

constexpr int kProbeTimeoutMs = 5000;
constexpr int kSubmitTimeoutMs = 60000;

// ---- the port settings file -----------------------------------------------------------------

struct PortSettings {
  std::map<std::string, std::string> targets;  // upper-case port -> target text
  std::string error;                           // the first bad line
};

PortSettings read_port_settings(const fs::path& data_dir) {
  PortSettings s;
  read_settings_file(data_dir / kPortSettingsFile, [&](const SettingsLine& l) {
    if (l.key.empty() || l.value.empty()) {
      if (s.error.empty()) s.error = bad_settings_line(kPortSettingsFile, l.number, "expected PORT = TARGET");
      return;
    }
    s.targets[upper_trimmed(l.key)] = std::string(l.value);
  });
  return s;
}

// A queue name goes to lp as an argument; one that could pass for an option is refused.
bool valid_queue_name(std::string_view q) {
  if (q.empty() || q[0] == '-' || q.size() > 127) return false;
  for (unsigned char c : q)
    if (c <= ' ' || c == '/' || c == '#' || c == '\\' || c >= 0x7F) return false;
  return true;
}

// ---- spool files ----------------------------------------------------------------------------

std::string spool_stem(std::string_view port) {
  std::string s;
  for (unsigned char c : port) s.push_back(std::isalnum(c) ? static_cast<char>(c) : '_');
  return s.empty() ? "PORT" : s;
}

bool ensure_directory(const fs::path& dir, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  if (!fs::create_directories(dir, ec) && !fs::is_directory(dir)) {
    error = "Cannot make the directory " + dir.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Opens a new spool file for one job (never one that exists).
std::unique_ptr<FileDestination> open_spool_file(const fs::path& dir, std::string_view port,
                                                 std::string& error) {
  if (!ensure_directory(dir, error)) return nullptr;
  static unsigned sequence = 0;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path p = dir / (spool_stem(port) + "-" + stamp + "-" + std::to_string(getpid()) + "-" +
                        std::to_string(++sequence) + ".prn");
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::make_unique<FileDestination>(fd, "spool file " + p.string());
    if (errno != EEXIST) {
      error = sys_error("Cannot create the spool file " + p.string(), errno);
      return nullptr;
    }
  }
  error = "Cannot create a spool file in " + dir.string();
  return nullptr;
}

// A job for the spooler: the bytes (code page 437, as the printer would get them) are kept in
// an anonymous memory file and handed to lp on close, converted to UTF-8 for a queue with a
// driver; a job lp refuses is kept in a spool file as it was written, and the failure reported.
class SpoolerDestination final : public Destination {
 public:
  SpoolerDestination(int memfd, std::string lp, std::string queue, bool raw, PortJob job,
                     std::string port, fs::path spool_dir)
      : fd_(memfd),
        lp_(std::move(lp)),
        queue_(std::move(queue)),
        raw_(raw),
        job_(std::move(job)),
        port_(std::move(port)),
        spool_dir_(std::move(spool_dir)) {}
  ~SpoolerDestination() override { close(); }

  bool write(std::string_view b) override {
    if (failed() || closed_) return false;
    if (job_.device_only && !raw_) return true;  // a driver would print it as a page
    int err = 0;
    if (!write_all(fd_, b, err)) error_ = sys_error("Cannot hold the print job", err);
    size_ += b.size();
    return !failed();
  }

  bool close() override {
    if (closed_) return !failed();
    closed_ = true;
    if (!failed() && size_ > 0) submit();
    ::close(fd_);
    fd_ = -1;
    return !failed();
  }

  std::string where() const override {
    return queue_.empty() ? "the default printer queue" : "printer queue " + queue_;
  }
  bool takes_control_strings() const override { return raw_; }

 private:
  std::string held() {
    std::string all;
    lseek(fd_, 0, SEEK_SET);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd_, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
    return all;
  }

  void submit() {
    const std::string bytes = held();
    std::vector<std::string> args;
    if (!queue_.empty()) args.push_back("-d" + queue_);
    args.push_back("-t");
    args.push_back(job_.title.empty() ? job_title(bytes) : job_.title);
    args.push_back("-o");
    args.push_back(raw_ ? "raw" : "document-format=text/plain");
    args.push_back("-");
    int in = fd_;
    int converted = -1;
    if (!raw_) {
      converted = memfd_create("tillmora-print-text", MFD_CLOEXEC);
      int err = 0;
      if (converted < 0 || !write_all(converted, cp437_to_utf8(bytes), err)) {
        error_ = sys_error("Cannot hold the print job", converted < 0 ? errno : err);
        if (converted >= 0) ::close(converted);
        if (job_.keep_if_refused) keep_in_spool_file(bytes);
        return;
      }
      in = converted;
    }
    lseek(in, 0, SEEK_SET);
    RunResult r = run_program(lp_, args, in, kSubmitTimeoutMs);
    if (converted >= 0) ::close(converted);
    if (r.started && !r.timed_out && r.exit_code == 0) return;
    std::string said = r.said().empty() ? "lp failed" : r.said();
    error_ = "The print job was not accepted by " + where() + " (" + said + ")";
    if (job_.keep_if_refused) keep_in_spool_file(bytes);
  }

  void keep_in_spool_file(const std::string& bytes) {
    std::string err;
    auto spool = open_spool_file(spool_dir_, port_, err);
    if (!spool) {
      error_ += "; " + err;
      return;
    }
    spool->write(bytes);
    spool->close();
    error_ += spool->failed() ? "; " + spool->error() : "; the output is kept in " + spool->where();
  }

  int fd_;
  std::string lp_, queue_;
  bool raw_;
  PortJob job_;
  std::string port_;
  fs::path spool_dir_;
  std::size_t size_ = 0;
  bool closed_ = false;
};

// ---- status of a file or device -------------------------------------------------------------

PrinterStatus status_of_path(const fs::path& p) {
  PrinterStatus st;
  struct stat sb;
  if (stat(p.c_str(), &sb) != 0) {
    // Missing: it will be made in its directory.
    fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    if (access(dir.c_str(), W_OK) == 0) {
      st.ax = kStatusNotBusy | kStatusSelected;
      st.text = "file " + p.string();
    } else {
      st.ax = kStatusIoError;
      st.text = sys_error("Cannot write to " + dir.string(), errno);
    }
    return st;
  }
  int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    st.ax = kStatusNotBusy | kStatusSelected;
    st.text = (S_ISREG(sb.st_mode) ? "file " : "device ") + p.string();
    return st;
  }
  int err = errno;
  // The printer drivers report paper and busy states through these.
  if (err == ENOSPC)
    st.ax = kStatusNotBusy | kStatusOutOfPaper;
  else if (err == EBUSY || err == EAGAIN)
    st.ax = kStatusTimeOut;
  else
    st.ax = kStatusNotBusy | kStatusIoError;
  st.text = sys_error("Cannot open " + p.string(), err);
  return st;
}

PrinterStatus status_of_spool_dir(const fs::path& dir) {
  PrinterStatus st;
  std::error_code ec;
  fs::path probe = fs::is_directory(dir, ec) ? dir : dir.parent_path();
  struct stat sb;
  bool blocked = fs::exists(dir, ec) && !fs::is_directory(dir, ec);
  if (!blocked && stat(probe.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode) &&
      access(probe.c_str(), W_OK) == 0) {
    st.ax = kStatusNotBusy | kStatusSelected;
    st.text = "spool files in " + dir.string();
  } else {
    st.ax = kStatusIoError;
    st.text = "No print spooler, and spool files cannot be written in " + dir.string();
  }
  return st;
}

}  // namespace

// ---- public ---------------------------------------------------------------------------------

bool MemoryDestination::write(std::string_view b) {
  bytes.append(b);
  ++writes;
  if (b.size() > largest_write) largest_write = b.size();
  return true;
}

std::unique_ptr<Destination> open_disk_file(const fs::path& path, DiskMode mode,
                                            std::string& error, const OwnFiles* refused) {
  // Emptied only after the open file is known not to be one of the program's own.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY;
  if (mode == DiskMode::Append) flags |= O_APPEND;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    error = sys_error("Cannot open " + path.string(), errno);
    return nullptr;
  }
  if (refused && refused->holds_open(fd)) {
    ::close(fd);
    error = "Not written, a program file: " + path.string();
    return nullptr;
  }
  struct stat sb;
  if (mode == DiskMode::Replace && fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) &&
      ::ftruncate(fd, 0) != 0) {
    error = sys_error("Cannot empty " + path.string(), errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileDestination>(fd, "file " + path.string());
}

static OwnFiles own_files_of(const PrintEnvironment& env) {
  FileNameRules rules;
  rules.data_dir = env.data_dir;
  rules.data_files = env.data_files;
  rules.port_names = env.port_names;
  return OwnFiles(rules);
}

const SpoolerQueue* SpoolerState::find(std::string_view name) const {
  for (const auto& q : queues)
    if (iequal(q.name, name)) return &q;
  return nullptr;
}

SpoolerState probe_spooler(const PrintEnvironment& env) {
  SpoolerState s;
  s.lp = spooler_program(env.lp, "lp");
  s.lpstat = spooler_program(env.lpstat, "lpstat");
  if (s.lp.empty() || s.lpstat.empty()) {
    s.lp.clear();
    return s;
  }
  // The queue's kind is asked of the lpoptions that belongs to the lp in use.
  std::string lpoptions = env.lpoptions;
  if (lpoptions.empty() && !env.lp.empty())
    lpoptions = (fs::path(env.lp).parent_path() / "lpoptions").string();
  s.lpoptions = spooler_program(lpoptions, "lpoptions");
  RunResult r = run_program(s.lpstat, {"-r", "-d", "-a", "-p"}, -1, kProbeTimeoutMs);
  std::string_view out = r.out;
  while (!out.empty()) {
    auto nl = out.find('\n');
    std::string_view line = out.substr(0, nl);
    out = nl == std::string_view::npos ? std::string_view{} : out.substr(nl + 1);
    if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;  // reasons, continued
    line = rtrim(line);
    constexpr std::string_view kDefault = "system default destination: ";
    constexpr std::string_view kPrinter = "printer ";
    if (line == "scheduler is running") {
      s.running = true;
    } else if (line.starts_with(kDefault)) {
      s.default_queue = std::string(trim(line.substr(kDefault.size())));
    } else if (line.starts_with(kPrinter)) {
      std::string_view rest = line.substr(kPrinter.size());
      std::string name(rest.substr(0, rest.find(' ')));
      bool disabled = rest.find(" disabled") != std::string_view::npos;
      SpoolerQueue* q = nullptr;
      for (auto& e : s.queues)
        if (e.name == name) q = &e;
      if (!q) q = &s.queues.emplace_back(SpoolerQueue{name});
      q->enabled = !disabled;
    } else if (auto sp = line.find(' '); sp != std::string_view::npos &&
                                         (line.substr(sp).starts_with(" accepting requests") ||
                                          line.substr(sp).starts_with(" not accepting requests"))) {
      std::string name(line.substr(0, sp));
      SpoolerQueue* q = nullptr;
      for (auto& e : s.queues)
        if (e.name == name) q = &e;
      if (!q) q = &s.queues.emplace_back(SpoolerQueue{name});
      q->accepting = line.substr(sp).starts_with(" accepting");
    }
  }
  return s;
}

std::string PortTarget::describe() const {
  switch (kind) {
    case Kind::Queue:
      return queue.empty() ? "the default printer queue" : "printer queue " + queue;
    case Kind::File:
      return "file " + path.string();
    case Kind::SpoolFiles:
      return "spool files in " + path.string();
    default:
      return error;
  }
}

namespace {

// The spooler is asked only when the answer depends on it.
PortTarget resolve_with(std::string_view port_name, const PrintEnvironment& env,
                        std::optional<SpoolerState>& spooler) {
  PortTarget t;
  t.port = upper_trimmed(port_name);
  if (t.port.empty() || t.port == "PRN") t.port = "LPT1";
  const fs::path spool_dir = in_data_dir(env.data_dir, kSpoolDirectory);
  PortSettings settings = read_port_settings(env.data_dir);
  if (!settings.error.empty()) {
    t.error = settings.error;
    return t;
  }
  auto found = settings.targets.find(t.port);
  if (found != settings.targets.end()) {
    t.configured = true;
    const std::string& v = found->second;
    if (iequal(std::string_view(v).substr(0, 6), "queue:")) {
      t.kind = PortTarget::Kind::Queue;
      t.queue = std::string(trim(std::string_view(v).substr(6)));
      if (!t.queue.empty() && !valid_queue_name(t.queue)) {
        t.kind = PortTarget::Kind::Invalid;
        t.error = std::string(kPortSettingsFile) + ": '" + t.queue + "' is not a queue name";
      }
    } else if (iequal(v, "spool")) {
      t.kind = PortTarget::Kind::SpoolFiles;
      t.path = spool_dir;
    } else {
      t.kind = PortTarget::Kind::File;
      t.path = in_data_dir(env.data_dir, v);
      if (own_files_of(env).holds(t.path)) {
        t.kind = PortTarget::Kind::Invalid;
        t.error = std::string(kPortSettingsFile) + ": " + t.port + " names a program file";
      }
    }
  } else {
    if (!spooler) spooler = probe_spooler(env);
    const SpoolerQueue* q = spooler->usable() ? spooler->find(t.port) : nullptr;
    if (q) {
      t.kind = PortTarget::Kind::Queue;
      t.queue = q->name;
    } else if (spooler->installed()) {
      // The default queue; a spooler that does not answer, or has no default queue, leaves
      // the port not ready rather than sending the job quietly to a spool file.
      t.kind = PortTarget::Kind::Queue;
    } else {
      t.kind = PortTarget::Kind::SpoolFiles;
      t.path = spool_dir;
    }
  }
  if (t.kind == PortTarget::Kind::Queue && !spooler) spooler = probe_spooler(env);
  return t;
}

// A spool file for a job that cannot reach a printer now; when it is closed with the job in it
// the installation is told (the operator must know where the job is).
std::unique_ptr<Destination> kept_job_file(const fs::path& dir, const std::string& port,
                                           const std::string& why, const PrintEnvironment& env,
                                           std::string& error) {
  auto d = open_spool_file(dir, port, error);
  if (d && env.on_kept) {
    const std::string message = why + (why.empty() ? "The" : "the") + " job is kept in " + d->where();
    // Not while an exception unwinds (the program ending from a stop message): no window then.
    d->after_close = [notify = env.on_kept, message] {
      if (std::uncaught_exceptions() == 0) notify(message);
    };
  }
  return d;
}

}  // namespace

PortTarget resolve_port(std::string_view port, const PrintEnvironment& env) {
  std::optional<SpoolerState> spooler;
  return resolve_with(port, env, spooler);
}

std::unique_ptr<Destination> open_port(std::string_view port, const PrintEnvironment& env,
                                       const PortJob& job, std::string& error) {
  std::optional<SpoolerState> probed;
  PortTarget t = resolve_with(port, env, probed);
  const fs::path spool_dir = in_data_dir(env.data_dir, kSpoolDirectory);
  switch (t.kind) {
    case PortTarget::Kind::File: {
      const OwnFiles own = own_files_of(env);
      return open_disk_file(t.path, DiskMode::Append, error, &own);
    }
    case PortTarget::Kind::SpoolFiles:
      // A bell kept for later would ring nothing: bytes for the device itself are not kept.
      if (job.device_only) return std::make_unique<MemoryDestination>();
      return kept_job_file(t.path, t.port, t.configured ? "" : "No print spooler on this machine; ",
                           env, error);
    case PortTarget::Kind::Queue: {
      const SpoolerState& spooler = *probed;
      if (!spooler.usable() && job.device_only) return std::make_unique<MemoryDestination>();
      if (!spooler.usable()) {
        // The spooler is away: the job waits in a spool file, and the operator is told where.
        auto d = kept_job_file(spool_dir, t.port, "The print spooler does not answer; ", env, error);
        if (!d) error = "The print spooler does not answer; " + error;
        return d;
      }
      int fd = memfd_create("tillmora-print-job", MFD_CLOEXEC);
      if (fd < 0) {
        error = sys_error("Cannot hold the print job", errno);
        return nullptr;
      }
      const std::string name = t.queue.empty() ? spooler.default_queue : t.queue;
      const bool raw = !name.empty() && queue_is_raw(spooler.lpoptions, name);
      return std::make_unique<SpoolerDestination>(fd, spooler.lp, t.queue, raw, job, t.port,
                                                  spool_dir);
    }
    default:
      error = t.error;
      return nullptr;
  }
}

PrinterStatus printer_status(std::string_view port, const PrintEnvironment& env) {
  std::optional<SpoolerState> probed;
  PortTarget t = resolve_with(port, env, probed);
  PrinterStatus st;
  switch (t.kind) {
    case PortTarget::Kind::File:
      return status_of_path(t.path);
    case PortTarget::Kind::SpoolFiles:
      return status_of_spool_dir(t.path);
    case PortTarget::Kind::Queue: {
      const SpoolerState& spooler = *probed;
      if (!spooler.usable()) {
        st.ax = kStatusIoError;
        st.text = "The print spooler does not answer";
        return st;
      }
      std::string name = t.queue.empty() ? spooler.default_queue : t.queue;
      const SpoolerQueue* q = name.empty() ? nullptr : spooler.find(name);
      if (!q) {
        st.ax = kStatusNotBusy | kStatusIoError;
        st.text =
            name.empty() ? "The print spooler has no default queue" : "No printer queue " + name;
      } else if (!q->accepting) {
        st.ax = kStatusNotBusy | kStatusIoError;
        st.text = "Printer queue " + name + " is not accepting jobs";
      } else if (!q->enabled) {
        st.ax = kStatusTimeOut;
        st.text = "Printer queue " + name + " is stopped";
      } else {
        st.ax = kStatusNotBusy | kStatusSelected;
        st.text = "printer queue " + name;
      }
      return st;
    }
    default:
      st.ax = kStatusIoError;
      st.text = t.error;
      return st;
  }
}

bool queue_is_raw(const std::string& lpoptions, const std::string& queue) {
  if (lpoptions.empty() || !valid_queue_name(queue)) return false;
  RunResult r = run_program(lpoptions, {"-p", queue}, -1, kProbeTimeoutMs);
  if (!r.started || r.timed_out || r.exit_code != 0) return false;
  // One line of name=value options; a value with blanks is quoted.
  constexpr std::string_view kModel = "printer-make-and-model=";
  auto at = r.out.find(kModel);
  if (at == std::string::npos) return false;
  std::string_view v = std::string_view(r.out).substr(at + kModel.size());
  if (!v.empty() && (v[0] == '\'' || v[0] == '"')) {
    const char quote = v[0];
    v.remove_prefix(1);
    v = v.substr(0, v.find(quote));
  } else {
    v = v.substr(0, v.find_first_of(" \n"));
  }
  return v == "Local Raw Printer";
}

std::string job_title(std::string_view text) {
  std::string heading;
  while (!text.empty() && heading.empty()) {
    auto nl = text.find_first_of("\n\f");
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    // Printable characters only; an Esc takes the letter after it (a control string) along.
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == 0x1b) {
        ++i;
      } else if (c >= 0x20 && c != 0x7f) {
        plain.push_back(static_cast<char>(c));
      }
    }
    int letters = 0;
    for (unsigned char c : plain) letters += std::isalpha(c) ? 1 : 0;
    if (letters < 2) continue;
    // Words of single letters one blank apart are one word; two blanks or more part words.
    std::vector<std::string> words;
    std::string_view rest = trim(plain);
    while (!rest.empty()) {
      auto gap = rest.find("  ");
      std::string_view part = rest.substr(0, gap);
      rest = gap == std::string_view::npos ? std::string_view{} : trim(rest.substr(gap));
      bool spaced = part.size() >= 3;
      for (std::size_t i = 0; i < part.size() && spaced; ++i) spaced = (i % 2 == 1) == (part[i] == ' ');
      std::string w;
      for (char c : part)
        if (!spaced || c != ' ') w.push_back(c);
      words.push_back(w);
    }
    for (const auto& w : words) heading += (heading.empty() ? "" : " ") + w;
  }
  std::string title = "Tillmora" + (heading.empty() ? std::string(" report") : ": " + cp437_to_utf8(heading));
  if (title.size() > 80) title.resize(80);
  while (!title.empty() && (static_cast<unsigned char>(title.back()) & 0xC0) == 0x80) title.pop_back();
  if (!title.empty() && static_cast<unsigned char>(title.back()) >= 0xC0) title.pop_back();
  return title;
}

std::vector<KeptJob> kept_jobs(const PrintEnvironment& env) {
  std::vector<KeptJob> jobs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(in_data_dir(env.data_dir, kSpoolDirectory), ec)) {
    if (!e.is_regular_file(ec) || e.path().extension() != ".prn") continue;
    KeptJob j{e.path(), e.file_size(ec), ""};
    struct stat sb;
    if (stat(e.path().c_str(), &sb) == 0) {
      std::tm tm{};
      localtime_r(&sb.st_mtime, &tm);
      char buf[32];
      std::strftime(buf, sizeof buf, "%m/%d/%y %H:%M", &tm);
      j.when = buf;
    }
    jobs.push_back(std::move(j));
  }
  // The names carry the time the job was kept: their order is the jobs' order.
  std::sort(jobs.begin(), jobs.end(), [](const KeptJob& a, const KeptJob& b) { return a.path < b.path; });
  return jobs;
}

bool send_kept_job(const KeptJob& job, std::string_view port, const PrintEnvironment& env,
                   std::string& error) {
  std::ifstream in(job.path, std::ios::binary);
  if (!in) {
    error = "Cannot read " + job.path.string();
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Sent again, a job that cannot go out is not kept a second time: it is still here.
  if (resolve_port(port, env).kind == PortTarget::Kind::SpoolFiles) {
    error = "Port " + upper_trimmed(port) + " has no printer: the job stays in " + job.path.string();
    return false;
  }
  if (PrinterStatus st = printer_status(port, env); !st.ready()) {
    error = st.text + ": the job stays in " + job.path.string();
    return false;
  }
  auto d = open_port(port, env, PortJob{.keep_if_refused = false}, error);
  if (!d) return false;
  if (!d->write(bytes) || !d->close()) {
    error = d->error() + ": the job stays in " + job.path.string();
    return false;
  }
  std::error_code ec;
  fs::remove(job.path, ec);
  return true;
}

bool is_port_name(std::string_view name, const PrintEnvironment& env) {
  std::string n = upper_trimmed(name);
  if (n == "PRN" || n == "LPT1" || n == "LPT2" || n == "LPT3" || n == "LPT4") return true;
  for (const auto& p : env.port_names)
    if (!trim(p).empty() && upper_trimmed(p) == n) return true;
  return false;
}

std::unique_ptr<Destination> open_device(std::string_view name, bool append,
                                         const PrintEnvironment& env, StationDirectory& station,
                                         const PortJob& job, std::string& error) {
  std::string_view n = trim(name);
  if (n.empty() || is_port_name(n, env)) return open_port(n, env, job, error);
  fs::path p = station.report_path(n);
  return open_disk_file(in_data_dir(env.data_dir, p), append ? DiskMode::Append : DiskMode::Replace,
                        error);
}

// ---- station directories --------------------------------------------------------------------

namespace {

constexpr const char* kLockName = ".lock";
constexpr const char* kNewPrefix = ".new-";

// Takes the station lock on an open file: true when this process now holds it.
bool take_lock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

std::string host_name() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "station";
  std::string h;
  for (unsigned char c : std::string_view(buf))
    h.push_back(std::isalnum(c) || c == '-' || c == '.' ? static_cast<char>(c) : '_');
  return h;
}

// A directory being made right now carries the .new- prefix until its lock is held.
bool young(const fs::path& p) {
  std::error_code ec;
  auto t = fs::last_write_time(p, ec);
  return !ec && fs::file_time_type::clock::now() - t < std::chrono::minutes(10);
}

}  // namespace

StationDirectory::StationDirectory(fs::path data_dir) : data_dir_(std::move(data_dir)) {}

StationDirectory::~StationDirectory() {
  std::error_code ec;
  if (!dir_.empty() && remove_at_end_) fs::remove_all(dir_, ec);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

int StationDirectory::remove_stale(const fs::path& data_dir) {
  int removed = 0;
  std::error_code ec;
  fs::path root = data_dir / kStationsDirectory;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    if (!entry.is_directory(ec)) continue;
    const fs::path& d = entry.path();
    std::string name = d.filename().string();
    if (name.starts_with(kNewPrefix) && young(d)) continue;
    int fd = ::open((d / kLockName).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && !take_lock(fd)) {
      ::close(fd);  // a live station holds it
      continue;
    }
    if (fd < 0 && !name.starts_with(kNewPrefix) && young(d)) continue;
    std::error_code rm;
    if (fs::remove_all(d, rm) > 0 && !rm) ++removed;
    if (fd >= 0) ::close(fd);
  }
  return removed;
}

const fs::path& StationDirectory::dir() {
  if (!dir_.empty()) return dir_;
  std::error_code ec;
  fs::path data = fs::absolute(data_dir_, ec);
  fs::path root = data / kStationsDirectory;
  remove_stale(data);
  fs::create_directories(root, ec);
  // Made under a temporary name and renamed once its lock is held, so that a sweep by another
  // station never takes it for a dead one. The mkdtemp suffix keeps names unique even where two
  // machines share a host name and a process id.
  std::string tmpl = (root / (std::string(kNewPrefix) + "XXXXXX")).string();
  if (mkdtemp(tmpl.data())) {
    fs::path fresh = tmpl;
    int fd = ::open((fresh / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    fs::path final_name = root / (host_name() + "-" + std::to_string(getpid()) + "-" +
                                  fresh.filename().string().substr(std::strlen(kNewPrefix)));
    if (fd >= 0 && take_lock(fd) && ::rename(fresh.c_str(), final_name.c_str()) == 0) {
      dir_ = final_name;
      lock_fd_ = fd;
      return dir_;
    }
    if (fd >= 0) ::close(fd);
    fs::remove_all(fresh, ec);
  }
  // The data directory cannot hold it: a private directory of this process.
  std::string t = "/tmp/tillmora-station-XXXXXX";
  if (mkdtemp(t.data())) {
    dir_ = t;
  } else {
    dir_ = data;  // nothing else is writable: DEVICE.PRN stays in the data directory
    remove_at_end_ = false;
  }
  return dir_;
}

fs::path StationDirectory::report_path(std::string_view device) {
  std::string_view n = trim(device);
  if (!n.empty() && n[0] == '+') n = trim(n.substr(1));
  if (!iequal(n, kReportFileName)) return fs::path(std::string(n));
  return dir() / kReportFileName;
}

StationDirectory& this_station() {
  static StationDirectory station{fs::current_path()};
  return station;
}

fs::path station_report_path(std::string_view device) { return this_station().report_path(device); }

}  // namespace tillmora
