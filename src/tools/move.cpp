// tillmora-move FROM TO: copies every record of the 30 data files of the shop of data directory
// FROM into the shop of data directory TO. Each directory's tillmora.conf says where its records
// live (the SQLite files of the directory, or a schema on a PostgreSQL server), so this moves a
// shop from the files to a server and back. Record numbers and notes are kept, the keys are
// rebuilt by the layer as the records are added, the target must hold no records yet, and no
// station may have either side open. Ends with the check of the books in TO.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/keyed_file.h"
#include "files/records.h"
#include "files/settings.h"
#include "files/stations.h"
#include "files/text.h"
#include "files/unit.h"
#include "maintenance/books_check.h"
#include "maintenance/books_snapshot.h"
#include "tools/options.h"

using namespace tillmora;
namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "usage: tillmora-move FROM TO\n"
    "  Copies every record of the shop of data directory FROM into the shop of data directory TO\n"
    "  (made when missing). The tillmora.conf of each says where its records live: the data files\n"
    "  of the directory, or a PostgreSQL schema (database = ..., database_schema = ...). Record\n"
    "  numbers and notes are kept and the keys rebuilt; FROM is left as it is. TO must hold no\n"
    "  records yet, and no station may have either shop open. The books of TO are checked at the\n"
    "  end.\n"
    "  Exit status: 0 moved and the books agree, 1 refused or failed (nothing of FROM changed),\n"
    "  2 wrong command line or a directory that cannot be used.\n";

// Records copied per unit of work: one durable commit each, short enough for a server's stations.
constexpr std::size_t kBatch = 2000;

int problem(const std::string& what) {
  std::fprintf(stderr, "tillmora-move: %s\n", cp437_to_utf8(what).c_str());
  return 1;
}
bool failed(const std::string& what) {
  problem(what);
  return false;
}

// One side of the move: its directory and where its records live.
struct Shop {
  std::string dir;    // absolute
  std::string where;  // for messages: "the data files of DIR", "the PostgreSQL schema S (DIR/tillmora.conf)"
  std::string database, schema;
  // The directory is the current one while the shop's files are opened, read or written: its
  // tillmora.conf chooses the backend and its SQLite files are found there.
  bool enter() const { return ::chdir(dir.c_str()) == 0; }
};

bool same_books(const Shop& a, const Shop& b) {
  if (a.database.empty() != b.database.empty()) return false;
  return a.database.empty() ? a.dir == b.dir : a.database == b.database && a.schema == b.schema;
}

Shop shop_of(const std::string& dir) {
  Shop s;
  s.dir = dir;
  ::chdir(dir.c_str());
  const std::optional<files::ServerShop> server = files::server_shop_setting();
  if (!server) {
    s.where = "the data files of " + dir;
  } else {
    s.database = server->conninfo;
    s.schema = server->schema;
    s.where = "the PostgreSQL schema " + s.schema + " (" + dir + "/tillmora.conf)";
  }
  return s;
}

// A data file of one side, with a buffer of its own.
struct Side {
  std::vector<unsigned char> buffer;
  std::unique_ptr<KeyedFile> file;
  explicit Side(const Layout& l) : buffer(l.length), file(std::make_unique<KeyedFile>(l, buffer.data())) {}
};

// What the source holds of one file: its record numbers, its notes, its last record number.
struct Contents {
  std::vector<int64_t> records;
  std::vector<std::pair<std::string, int64_t>> notes;
  int64_t last = 0;
};

std::vector<std::string> file_names() {
  std::vector<std::string> out;
  for (KeyedFile* f : files::all()) out.push_back(f->layout().name);
  return out;
}

// Reads what each file of the current directory's shop holds. False with `why` when a file
// cannot be read; `missing` collects the files that do not exist yet (they hold nothing).
bool read_contents(const std::vector<std::string>& names, std::vector<Contents>& out,
                   std::vector<std::string>& missing, std::string& why) {
  const std::unique_ptr<books::Snapshot> s = books::take_snapshot(names);
  out.assign(names.size(), {});
  for (const std::string& n : names)
    if (!s->readable(n)) missing.push_back(n);
  const std::string not_found = std::string(".DAT: CANNOT BE READ: ") + error_text(FILE_NOT_FOUND);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    if (!s->readable(n)) continue;
    Contents& c = out[i];
    s->rows(n, "SELECT RECNO FROM " + n + " ORDER BY RECNO",
            [&](const books::Row& r) { c.records.push_back(r.whole(0)); });
    s->notes(n, "", [&](std::string_view name, int64_t v) { c.notes.emplace_back(std::string(name), v); });
    s->last_record(n, c.last);
    if (!c.records.empty() && c.records.back() > c.last) c.last = c.records.back();
  }
  for (const std::string& f : s->findings) {
    const bool gone =
        std::any_of(missing.begin(), missing.end(), [&](const std::string& n) { return f == n + not_found; });
    if (!gone) {
      why = f;
      return false;
    }
  }
  return true;
}

// Adds the target buffer as record number `want` of `file`, adding and erasing fillers for the
// numbers before it that the source no longer holds (the layer gives the next number to each
// ADD and never gives one twice). A filler is the first of `fillers` whose keys are free.
Status add_as(KeyedFile& file, int64_t& next, int64_t want, const std::string& record,
              const std::vector<std::string>& fillers) {
  auto add_filler = [&]() -> Status {
    for (const std::string& f : fillers) {
      file.restore(f);
      if (file.add() == 0) return file.erase() == 0 ? Status::Ok() : Status{ERRORCODE(), ERROR()};
      if (ERRORCODE() != DUPLICATE_KEY) break;
    }
    return {ERRORCODE(), ERROR()};
  };
  for (; next < want; ++next)
    if (Status s = add_filler(); !s.ok()) return s;
  if (record.empty()) return Status::Ok();
  file.restore(record);
  if (file.add() != 0) return {ERRORCODE(), ERROR()};
  if (file.pointer() != want)
    return Status::Error(FILE_SYSTEM_ERROR, "RECORD " + std::to_string(want) + " WAS ADDED AS " +
                                                std::to_string(file.pointer()));
  next = want + 1;
  return Status::Ok();
}

// Copies one file in units of kBatch records: a batch is read on FROM's side, then written on
// TO's side in one unit of work.
bool copy_file(const Shop& from, const Shop& to, Side& source, Side& target, const Contents& c, int64_t& copied) {
  KeyedFile& in = *source.file;
  KeyedFile& out = *target.file;
  const Layout& l = in.layout();
  const std::string name = in.file_name();
  std::string blank(l.length, ' '), highest(l.length, ' ');
  clear_record(l, blank.data(), 0);
  clear_record(l, highest.data(), 1);
  int64_t next = 1;
  std::size_t at = 0;
  do {
    std::vector<std::string> batch;
    if (!from.enter()) return failed(from.dir + ": " + std::strerror(errno));
    for (std::size_t end = std::min(at + kBatch, c.records.size()); at < end; ++at) {
      if (in.get(static_cast<int32_t>(c.records[at])) != 0)
        return failed(from.where + ": " + name + ": RECORD " + std::to_string(c.records[at]) + ": " + ERROR());
      batch.push_back(in.snapshot());
    }
    if (!to.enter()) return failed(to.dir + ": " + std::strerror(errno));
    files::Unit unit{out};
    Status s = Status::Ok();
    for (std::size_t i = 0; s.ok() && i < batch.size(); ++i) {
      const int64_t want = c.records[at - batch.size() + i];
      // A filler is the record that comes next (its keys are free until it is added) or, past
      // the last record, a blank one.
      s = add_as(out, next, want, batch[i], {batch[i]});
    }
    if (s.ok() && at == c.records.size()) {
      s = add_as(out, next, c.last + 1, "", {blank, highest});
      for (std::size_t i = 0; s.ok() && i < c.notes.size(); ++i)
        if (c.notes[i].second != 0 && out.add_to_note(c.notes[i].first, c.notes[i].second) != 0)
          s = {ERRORCODE(), ERROR()};
    }
    if (s.ok() && unit.commit() != 0) s = {ERRORCODE(), ERROR()};
    if (!s.ok())
      return failed(to.where + ": " + name + ": " + s.text + "; " + std::to_string(copied) +
                    " records were copied before it, and stay in TO");
    copied += static_cast<int64_t>(batch.size());
  } while (at < c.records.size());
  return true;
}

// Opens a file of the current directory's shop; a file not there yet is made when `make`.
int open_file(KeyedFile& f, bool make) {
  int rc = f.share();
  if (rc == FILE_NOT_FOUND && make) rc = f.create() != 0 ? ERRORCODE() : f.share();
  return rc;
}

std::string stations_text(const files::ExclusiveRegistry& r) {
  std::string who;
  for (const files::StationEntry& s : r.stations()) who += "\n  " + s.describe();
  return who.empty() ? (r.why().empty() ? "" : " (" + r.why() + ")") : ":" + who;
}

int move(const Shop& from, const Shop& to) {
  // No station may have either side open while the books move, nor start meanwhile.
  files::ExclusiveRegistry from_alone(from.dir), to_alone(to.dir);
  if (!from_alone.ok())
    return problem("the books of FROM are open at a station; move them when no station has them open" +
                   stations_text(from_alone));
  if (!to_alone.ok())
    return problem("the books of TO are open at a station; move them when no station has them open" +
                   stations_text(to_alone));

  const std::vector<std::string> names = file_names();
  std::vector<Contents> source, target;
  std::vector<std::string> missing, target_missing;
  std::string why;
  if (!from.enter() || !read_contents(names, source, missing, why))
    return problem(from.where + ": " + (why.empty() ? std::strerror(errno) : why) + "; nothing was moved");
  if (!to.enter() || !read_contents(names, target, target_missing, why))
    return problem(to.where + ": " + (why.empty() ? std::strerror(errno) : why) + "; nothing was moved");
  std::string full;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!target[i].records.empty() || !target[i].notes.empty())
      full += "\n  " + names[i] + ".DAT: " + std::to_string(target[i].records.size()) + " records";
  if (!full.empty()) return problem(to.where + " already holds records; nothing was moved:" + full);

  std::vector<std::unique_ptr<Side>> in, out;
  for (KeyedFile* f : files::all()) {
    in.push_back(std::make_unique<Side>(f->layout()));
    out.push_back(std::make_unique<Side>(f->layout()));
  }
  int64_t copied = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    KeyedFile& src = *in[i]->file;
    KeyedFile& dst = *out[i]->file;
    const bool there = std::find(missing.begin(), missing.end(), names[i]) == missing.end();
    if (there) {
      from.enter();
      // A file whose keys need rebuilding is read by record number all the same.
      const int rc = open_file(src, false);
      if (rc != 0 && rc != KEY_FILE_MUST_BE_REBUILT)
        return problem(from.where + ": " + src.file_name() + ": " + ERROR() + "; nothing was moved");
    }
    to.enter();
    if (open_file(dst, true) != 0)
      return problem(to.where + ": " + dst.file_name() + ": " + ERROR() + "; " + std::to_string(copied) +
                     " records were copied before it, and stay in TO");
    if (there && !copy_file(from, to, *in[i], *out[i], source[i], copied)) return 1;
    if (!source[i].records.empty())
      std::printf("  %s: %zu records\n", dst.file_name().c_str(), source[i].records.size());
    src.close();
    dst.close();
  }
  std::printf("%lld records moved from %s to %s\n", static_cast<long long>(copied), from.where.c_str(),
              to.where.c_str());

  to.enter();
  const std::vector<std::string> findings = books::check();
  for (const std::string& f : findings) std::printf("%s\n", cp437_to_utf8(f).c_str());
  if (findings.empty()) {
    std::printf("BOOKS AGREE\n");
    return 0;
  }
  std::printf("%zu INCONSISTENCIES\n", findings.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (int rc = answer_options(argc, argv, "tillmora-move", kUsage); rc >= 0) return rc;
  if (argc != 3) return wrong_command_line(kUsage);
  std::error_code ec;
  const fs::path from_dir = fs::canonical(argv[1], ec);
  if (ec || !fs::is_directory(from_dir)) {
    std::fprintf(stderr, "tillmora-move: %s: %s\n", argv[1], ec ? ec.message().c_str() : "not a directory");
    return 2;
  }
  fs::create_directories(argv[2], ec);
  const fs::path to_dir = fs::canonical(argv[2], ec);
  if (ec || !fs::is_directory(to_dir)) {
    std::fprintf(stderr, "tillmora-move: %s: %s\n", argv[2], ec ? ec.message().c_str() : "not a directory");
    return 2;
  }
  const Shop from = shop_of(from_dir), to = shop_of(to_dir);
  if (same_books(from, to)) return problem("FROM and TO are the same books (" + from.where + "); nothing was moved");
  return move(from, to);
}
