// Units of work: the ADDs, PUTs and DELETEs that one document operation makes in several data
// files become visible and durable together, or not at all, whatever happens to the station.
// Touches only the keyed-file layer.
//
// How: every data file is kept in SQLite's rollback-journal mode; a unit attaches the files it
// names to one connection of the station and commits them in one transaction, which SQLite makes
// atomic across the files with a super-journal. A station that dies mid-commit leaves hot
// journals that the next reader of each file rolls back (or forward, once the super-journal is
// gone) before it reads anything, so no station ever sees half a unit. On a PostgreSQL shop a
// unit is a transaction of the station's connection to the server (an inner unit a savepoint),
// which the server takes back whole when the station dies.
//
//     files::Unit unit{files::INVITM, files::ITMMST, files::SRLMST};
//     ... holds, reads, adds, puts and deletes on those files ...
//     if (unit.commit() != 0) STOP(ERROR());   // nothing of the unit was written
//
// Rules:
// - A unit names every file it writes; a write to another file while a unit is open fails
//   ("FILE NOT IN UNIT OF WORK") so that nothing escapes the unit. Reads of other files go on as
//   usual. At most 9 files take part in one unit.
// - Inside the unit, reads of its files see the unit's own writes; other stations see none of
//   them until commit().
// - Units nest: an inner unit joins the outer one (its files must be named by an enclosing unit,
//   whose start took their write locks in file-name order; any other file fails the inner unit's
//   start with "FILE NOT IN UNIT OF WORK"); its commit() keeps its writes for the outer commit,
//   and an inner unit left without commit() takes back only its own writes.
// - A unit left without commit() (a return, an exception) takes everything back.
// - Holds: a record held and then written inside a unit stays held until the unit ends, so that
//   no station reads it before the unit is committed; so does a held record whose write failed.
//   A hold that another station keeps is waited for at most kUnitHoldSeconds inside a unit;
//   then the read fails with 33 "RECORD NOT AVAILABLE" and the operation is to be given up (the
//   unit is never left waiting on another station that may in turn wait for it). A unit never
//   waits for the operator.
// - Many records at once (an import, moving a shop, a repair): ADD them inside one unit. There an
//   ADD is its INSERT alone (statements prepared once, no transaction or savepoint of its own,
//   the key counts and the last record number kept in memory and written with the commit), and
//   the whole batch costs one durable commit. RECORDS inside the unit counts the unit's ADDs. Keep
//   such a unit to the adds (and their few lookups), commit it, and show messages afterwards; for
//   very many records commit every few thousand in units of their own, so that other stations
//   waiting to write the files are not held up for long.
#pragma once
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "files/keyed_file.h"

namespace tillmora::files {

inline constexpr int kUnitHoldSeconds = 10;

class Unit {
 public:
  Unit(std::initializer_list<std::reference_wrapper<KeyedFile>> files)
      : Unit(std::span<const std::reference_wrapper<KeyedFile>>(files.begin(), files.size())) {}
  explicit Unit(std::span<const std::reference_wrapper<KeyedFile>> files);
  ~Unit();
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  // The state after the start: 0, or the file code that kept the unit from starting (every
  // write in it then fails with the same code, and commit() reports it).
  int status() const { return start_.code; }
  // Makes the unit's writes durable and visible (the outermost unit) or hands them to the
  // enclosing unit. Sets the error state; 0 on success. After a failure nothing was written.
  int commit();

 private:
  Status start_;
  int depth_ = 0;  // this unit's level, 1 for the outermost
  bool done_ = false;
};

// True while a unit of work is open in this process.
bool in_unit();

namespace testing {
// Called at each commit point of the layer: before every ADD, PUT and DELETE, before a unit's
// commit and after every commit (a write's own or a unit's). Fault-injection tests kill the
// process from it at the N-th call.
void set_commit_point_hook(std::function<void()> hook);
// Closes the station's unit-of-work connection (a forked test station opens its own).
void close_unit_connection();
}  // namespace testing

}  // namespace tillmora::files
