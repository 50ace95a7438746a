// One committed moment of a shop's books, read with plain SQL from outside the keyed-file layer:
// the SQLite data files of the current directory, or the shop's schema on its PostgreSQL server
// when tillmora.conf names one. The books check reads through it, and so does the move of a
// shop (which record numbers and notes a file holds). Reads only; changes nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tillmora::books {

// One row of a query's result. Texts come in the program's character set; a NULL reads as blank
// or zero, as the layer reads it.
class Row {
 public:
  virtual ~Row() = default;
  virtual std::string text(int col) const = 0;
  virtual int64_t whole(int col) const = 0;  // a number with decimals is cut toward zero
  virtual double real(int col) const = 0;
};

class Snapshot {
 public:
  virtual ~Snapshot() = default;
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  // False when the file could not be read (a finding says why); its rules are left out.
  bool readable(const std::string& file) const;
  // Runs `sql` and hands each row to `row`. The SQL is the same on both backends: tables and
  // columns by their names in any case, RECNO the record number. A file that cannot be read (or
  // whose rows cannot) is a finding, and false is returned.
  virtual bool rows(const std::string& file, const std::string& sql, const std::function<void(const Row&)>& row) = 0;
  // The notes of `file` whose name starts with `prefix`: each one's name after the prefix and
  // its value. False as for rows().
  virtual bool notes(const std::string& file, std::string_view prefix,
                     const std::function<void(std::string_view rest, int64_t value)>& note) = 0;
  // The highest record number the file has given out (the next ADD gets a higher one).
  virtual bool last_record(const std::string& file, int64_t& out) = 0;

  // What could not be read, one line each ("INVOICE.DAT: CANNOT BE READ: ...").
  std::vector<std::string> findings;

 protected:
  Snapshot() = default;
  void unreadable(const std::string& file, const std::string& why);
  std::vector<std::string> unreadable_;
};

// The snapshot of `files` (names without extension) of the shop of the current directory, taken
// before anything is read; it waits while another station commits. Not to be taken inside a unit
// of work of this process.
std::unique_ptr<Snapshot> take_snapshot(const std::vector<std::string>& files);

}  // namespace tillmora::books
