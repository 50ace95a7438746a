// One consistent copy of the data files of a shop while its stations go on working: every
// document in it whole, the stock matching the documents. Touches the data files only through
// SQLite's own locks, and writes nothing but the copies.
//
// How (deadlock-free against the units of work, and consistent):
// 1. The write lock of every data file is taken (BEGIN IMMEDIATE) in file-name order, the order
//    in which every unit of work takes its files' write locks, waiting for units that commit; a
//    unit that holds some of its files' locks only ever waits for files later in that order,
//    so it and the snapshot never wait for each other. Once all are held, no unit is committing
//    anywhere (taking each lock also rolled back a dead station's hot journal).
// 2. A read transaction is started on each file from a second set of connections: all of them
//    see the same instant, for nothing can commit between them.
// 3. The write locks are let go at once: stations go on writing, and their commits wait only
//    while the read locks remain (a commit needs every reader of its files gone).
// 4. Each file's bytes are copied under those read locks (nothing can change them), then the
//    read locks go. What comes after (checksums, syncing, packing) is done without locks.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tillmora::backup {

struct CopiedFile {
  std::string name;
  int64_t size = 0;
};

// Told before each file is copied: how many are done, how many there are, the file's name.
using Progress = std::function<void(int done, int total, const std::string& name)>;

struct SnapshotResult {
  bool ok = false;
  std::string why;
  std::vector<CopiedFile> files;  // the data files copied, in file-name order
  double locked_seconds = 0;      // how long commits of other stations had to wait at most
};

// Told as each copy goes on (see CopyAdvance), with the copy's path.
using Copying = std::function<void(const std::string& path, int64_t copied, bool done)>;

// Copies the data files of the data directory `data_dir` that exist into the folder `into`.
SnapshotResult take_snapshot(const std::string& data_dir, const std::string& into, const Progress& progress,
                             const Copying& copying = {});

}  // namespace tillmora::backup
