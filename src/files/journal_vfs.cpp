#include "files/journal_vfs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace tillmora::files {
namespace {

// Why: a station that dies while a unit of work commits leaves each file of the unit with a
// journal that names the unit's super-journal. The next reader of each file rolls that file back
// and then reads through the super-journal's list: once no journal names it any more, it deletes
// the super-journal. Two stations doing so for two files of one unit at the same time find a
// journal, or the super-journal itself, gone between SQLite's test for it and its open or delete,
// and SQLite fails their read (CANTOPEN, IOERR_DELETE_NOENT) though the books are whole. Here a
// journal that is gone by the time it is opened for that read reads as an empty one (it names no
// super-journal, as SQLite would conclude had it been gone a moment earlier), and a file that is
// already gone counts as deleted.

sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs{};

int empty_close(sqlite3_file*) { return SQLITE_OK; }
int empty_read(sqlite3_file*, void* buffer, int amount, sqlite3_int64) {
  if (amount <= 0) return SQLITE_OK;
  std::memset(buffer, 0, static_cast<std::size_t>(amount));
  return SQLITE_IOERR_SHORT_READ;
}
int empty_write(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_IOERR_WRITE; }
int empty_truncate(sqlite3_file*, sqlite3_int64) { return SQLITE_IOERR_TRUNCATE; }
int empty_sync(sqlite3_file*, int) { return SQLITE_OK; }
int empty_size(sqlite3_file*, sqlite3_int64* size) {
  *size = 0;
  return SQLITE_OK;
}
int empty_lock(sqlite3_file*, int) { return SQLITE_OK; }
int empty_reserved(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
int empty_control(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int empty_sector(sqlite3_file*) { return 512; }
int empty_characteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods kEmptyFile = {
    .iVersion = 1,
    .xClose = empty_close,
    .xRead = empty_read,
    .xWrite = empty_write,
    .xTruncate = empty_truncate,
    .xSync = empty_sync,
    .xFileSize = empty_size,
    .xLock = empty_lock,
    .xUnlock = empty_lock,
    .xCheckReservedLock = empty_reserved,
    .xFileControl = empty_control,
    .xSectorSize = empty_sector,
    .xDeviceCharacteristics = empty_characteristics,
};

int journal_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  const int rc = g_base->xOpen(g_base, name, file, flags, out_flags);
  // The super-journal clean-up is SQLite's only read-only open of a super-journal kind.
  constexpr int kCleanUp = SQLITE_OPEN_READONLY | SQLITE_OPEN_SUPER_JOURNAL;
  if ((rc & 0xFF) != SQLITE_CANTOPEN || (flags & kCleanUp) != kCleanUp || !name) return rc;
  if (access(name, F_OK) == 0 || errno != ENOENT) return rc;
  file->pMethods = &kEmptyFile;
  if (out_flags) *out_flags = flags;
  return SQLITE_OK;
}

int journal_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  const int rc = g_base->xDelete(g_base, name, sync_dir);
  return rc == SQLITE_IOERR_DELETE_NOENT ? SQLITE_OK : rc;
}

}  // namespace

void use_journal_vfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_base = sqlite3_vfs_find(nullptr);
    if (!g_base) return;
    g_vfs = *g_base;
    g_vfs.zName = "tillmora-journal";
    g_vfs.szOsFile = std::max(g_base->szOsFile, static_cast<int>(sizeof(sqlite3_file)));
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = journal_open;
    g_vfs.xDelete = journal_delete;
    sqlite3_vfs_register(&g_vfs, 1);
  });
}

}  // namespace tillmora::files
