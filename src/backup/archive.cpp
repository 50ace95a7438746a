/*
 * Packs named files of one directory into a compressed tar through libarchive, and unpacks such a
 * tar or reads a single member of it as text. Packing works on a .partial file that takes the
 * final name only once it is complete and synced, so a failed run leaves an earlier archive of
 * that name in place. Both reading functions open the archive through reader and walk its entries
 * in order. Failures return false with the reason in why.
 */
#include "backup/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "backup/file_copy.h"
#include "backup/manifest.h"

namespace tillmora::backup {
namespace {

using Archive = std::unique_ptr<archive, int (*)(archive*)>;

// libarchive returns null when it has no message set, and a string cannot be built from that.
std::string archive_error(archive* a, const std::string& what) {
  const char* e = archive_error_string(a);
  return what + ": " + (e ? e : "archive error");
}

bool write_member(archive* a, const std::string& dir, const std::string& name, std::string& why) {
  const std::string path = dir + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // When open fails, fstat is not called, so errno still belongs to open. The message is built
  // before close can change it.
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    why = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname(e.get(), name.c_str());
  // The tar header precedes the data and carries the size, so it must be known before the first
  // byte is written.
  archive_entry_set_size(e.get(), st.st_size);
  archive_entry_set_filetype(e.get(), AE_IFREG);
  archive_entry_set_perm(e.get(), 0644);
  archive_entry_set_mtime(e.get(), st.st_mtime, 0);
  bool ok = archive_write_header(a, e.get()) == ARCHIVE_OK;
  if (!ok) why = archive_error(a, name);
  std::vector<char> buf(1 << 20);
  while (ok) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      why = path + ": " + std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    // A short count is a failure too, not just a negative one.
    if (archive_write_data(a, buf.data(), static_cast<std::size_t>(n)) != n) {
      why = archive_error(a, name);
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

// Detects the compression from the content, so the file name plays no part here. On failure the
// result is null and why is set; the message is copied before the handle is freed.
Archive reader(const std::string& path, std::string& why) {
  Archive a(archive_read_new(), archive_read_free);
  archive_read_support_filter_all(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
    why = archive_error(a.get(), path);
    return Archive(nullptr, archive_read_free);
  }
  return a;
}

}  // namespace

bool is_archive_name(const std::string& path) { return path.ends_with(".tar.zst") || path.ends_with(".tar.gz"); }

bool pack(const std::string& dir, const std::vector<std::string>& names, const std::string& path, std::string& why) {
  // Lies beside the target, so the rename stays within one file system and replaces the old
  // archive in one step.
  const std::string partial = path + ".partial";
  bool ok = true;
  {
    Archive a(archive_write_new(), archive_write_free);
    archive_write_set_format_pax_restricted(a.get());
    // Any name not ending in .tar.zst is written as gzip.
    const int filter = path.ends_with(".tar.zst") ? archive_write_add_filter_zstd(a.get())
                                                  : archive_write_add_filter_gzip(a.get());
    if (filter != ARCHIVE_OK || archive_write_open_filename(a.get(), partial.c_str()) != ARCHIVE_OK) {
      why = archive_error(a.get(), path);
      ok = false;
    }
    for (const std::string& n : names)
      if (ok) ok = write_member(a.get(), dir, n, why);
    // Closing writes out the last buffered and compressed data, so it can fail after every member
    // went well. It runs after an earlier error too, but then the first message is kept.
    if (archive_write_close(a.get()) != ARCHIVE_OK && ok) {
      why = archive_error(a.get(), path);
      ok = false;
    }
  }
  // The sync must come before the rename; otherwise a power cut could leave the final name on
  // incomplete data.
  if (ok) ok = sync_path(partial, why);
  if (ok && ::rename(partial.c_str(), path.c_str()) != 0) {
    why = path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(partial.c_str());
  return ok;
}

// Overwrites files of the same name in into, and files written before a failure stay there.
bool unpack(const std::string& path, const std::string& into, std::string& why) {
  Archive a = reader(path, why);
  if (!a) return false;
  archive_entry* e = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) return true;
    if (rc != ARCHIVE_OK) {
      why = archive_error(a.get(), path);
      return false;
    }
    const std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
    // Skipped entries are not reported; the next header call passes over their data.
    if (archive_entry_filetype(e) != AE_IFREG || !plain_file_name(name)) continue;  // never outside `into`
    const std::string out = into + "/" + name;
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      why = out + ": " + std::strerror(errno);
      return false;
    }
    const int drc = archive_read_data_into_fd(a.get(), fd);
    ::close(fd);
    if (drc != ARCHIVE_OK) {
      why = archive_error(a.get(), path + " (" + name + ")");
      return false;
    }
  }
}

// Stops at the first entry with exactly this name, so a member near the front is found without
// decompressing the rest. If no entry matches, text is left as it was.
bool read_member(const std::string& path, const std::string& name, std::string& text, std::string& why) {
  Archive a = reader(path, why);
  if (!a) return false;
  archive_entry* e = nullptr;
  while (archive_read_next_header(a.get(), &e) == ARCHIVE_OK) {
    if (name != (archive_entry_pathname(e) ? archive_entry_pathname(e) : "")) continue;
    text.clear();
    char buf[8192];
    for (la_ssize_t n; (n = archive_read_data(a.get(), buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  why = path + ": " + name + " is missing";
  return false;
}

}  // namespace tillmora::backup
