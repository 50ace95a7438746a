// The file system under SQLite for the data files: the platform's own, except that the clean-up
// of a dead station's super-journal tolerates other stations cleaning up the same one at once.
// Touches only the keyed-file layer.
#pragma once

namespace tillmora::files {

// Makes it SQLite's default file system (once; every later call does nothing). Call before a
// connection is opened.
void use_journal_vfs();

}  // namespace tillmora::files
