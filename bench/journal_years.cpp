// Five years of a busy shop's journal: about 2,000,000 units of work (invoices with their lines,
// stock and number counter; receipts; purchases; price changes of items), written straight into
// the data files in bulk, as making them through real commits would take hours: the entries go
// into each file's journal in order, chained as the layer chains them, and the records as they
// stand after the last unit go in through the layer with the journal off, so that replaying the
// journal gives exactly the books. Then it times what the journal must keep quick at that size:
// reading one file's whole journal, the chain of every file checked, the history of one record,
// and the journal tool's verify and history when it is built beside this program; it prints the
// times, the journal's size on disk and the bytes per entry.
//
// bench-journal-years [--quick] [--units N] [--keep DIR]: --quick writes 50,000 units; --keep
// writes into DIR and leaves it there, and a DIR that already holds a journal of that many units
// is timed again as it is.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/dates.h"
#include "files/decimal.h"
#include "files/journal.h"
#include "files/journal_store.h"
#include "files/records.h"
#include "files/row_codec.h"
#include "files/unit.h"
#include "maintenance/books_check.h"
#include "shop_generator.h"

using namespace tillmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench-journal-years: %s: %s\n", what.c_str(), ERROR().c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

constexpr const char* kMarker = "JOURNAL-YEARS";
constexpr int kYears = 5;
constexpr int kHotItems = 100;  // one line in five sells one of these
constexpr std::size_t kFlushEntries = 50000;

// ---- the journals, written straight into the files ----

// One file's journal on a connection of its own, its entries appended in batches.
struct FileJournal {
  KeyedFile* file = nullptr;
  sqlite3* db = nullptr;
  files::journal::Statements st;
  std::vector<files::JournalEntry> pending;
  int64_t written = 0;

  void flush() {
    if (pending.empty()) return;
    bench::check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
    const Status s = files::journal::append(db, st, "TILLMORA_JOURNAL", file->layout().name, pending);
    if (!s.ok()) fail(std::string("journal of ") + file->file_name() + ": " + s.text);
    bench::check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    written += static_cast<int64_t>(pending.size());
    pending.clear();
  }
};

// What every entry of one unit shares.
struct UnitHead {
  std::string unit, at;
  const char* station;
  const char* operation;
  const char* files;  // every file the unit writes, by name, in name order
};

// The records that the generated units add to a file, in record-number order, written to the
// file at the end; and the file's journal.
struct Generated {
  FileJournal journal;
  std::string images;  // record after record
  int32_t count = 0;   // records added

  std::size_t length() const { return journal.file->layout().length; }
  // The record `recno` (from 1) as it stands now.
  char* image(int32_t recno) { return images.data() + static_cast<std::size_t>(recno - 1) * length(); }
};

class Shop {
 public:
  Shop(int customers, int items) : customers_(customers), items_(items) {}

  // The company record and the items as the shop generator left them.
  void read_masters() {
    if (files::PRMMST.get(1) != 0) fail("company record");
    prm_ = files::PRMMST.snapshot();
    std::vector<int32_t> numbers;
    if (files::ITMMST.record_numbers(numbers) != 0) fail("items");
    item_.assign(static_cast<std::size_t>(items_), std::string());
    for (int32_t r : numbers) {
      if (files::ITMMST.get(r) != 0) fail("item");
      const int n = r - 1;  // the generator adds its items in order
      if (n >= items_ || !(ITM.CDGRP == bench::shop_item(n))) fail("item " + std::to_string(r) + " out of order");
      item_[static_cast<std::size_t>(n)] = files::ITMMST.snapshot();
    }
  }

  void open_journals(const std::string& dir) {
    for (KeyedFile* f : {&files::INVOICE, &files::INVITM, &files::ITMMST, &files::PRMMST, &files::RECD,
                         &files::PURCHASE, &files::PURITM}) {
      Generated& g = by_file_[f];
      g.journal.file = f;
      const std::string path = dir + "/" + f->file_name();
      bench::check(sqlite3_open_v2(path.c_str(), &g.journal.db, SQLITE_OPEN_READWRITE, nullptr), g.journal.db, "open");
      // Losing this run's writes to a crash costs only a new run: no flush per batch.
      bench::check(sqlite3_exec(g.journal.db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), g.journal.db,
                   "pragma");
    }
  }

  void close_journals() {
    for (auto& [f, g] : by_file_) {
      g.journal.flush();
      g.journal.st.finalize_all();
      sqlite3_close(g.journal.db);
      g.journal.db = nullptr;
    }
  }

  // Unit number u of `units`, spread over the five years up to yesterday, in shop hours.
  void generate(int64_t u, int64_t units) {
    const uint64_t h = bench::mix(static_cast<uint64_t>(u));
    const int64_t days = 365 * kYears;
    const int64_t span = u * days;
    day_ = first_day_ + static_cast<int32_t>(span / units);
    const int64_t second = 8 * 3600 + (span % units) * 10 * 3600 / units;
    Civil c;
    civil_date(day_, c);
    char at[32];
    std::snprintf(at, sizeof at, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, static_cast<int>(second / 3600),
                  static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
    char id[17];
    std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(bench::mix(h)));
    static const char* const kStations[] = {"till-1 pts/1", "till-2 pts/2", "office pts/3"};
    head_.unit = id;
    head_.at = at;
    head_.station = kStations[h % 3];
    const int kind = static_cast<int>((h >> 8) % 100);
    if (kind < 45 || (kind < 80 && unpaid_.empty())) {
      invoice(h);
    } else if (kind < 80) {
      receipt();
    } else if (kind < 85) {
      purchase(h);
    } else {
      price_change(h);
    }
    ++units_;
  }

  // The records as they stand after the last unit. The new ones as plain rows, their keys then
  // built by the layer (as many adds into indexes this large would take the better part of an
  // hour); the items and the company record rewritten through the layer, the journal off.
  void write_records(const std::string& dir) {
    for (auto& [f, g] : by_file_) {
      if (g.count == 0) continue;
      const RowCodec rows(f->layout());
      sqlite3* db = nullptr;
      const std::string path = dir + "/" + f->file_name();
      bench::check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
      bench::check(sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
      std::string sql = "INSERT INTO \"" + std::string(f->layout().name) + "\"(RECNO," + rows.column_list() + ") VALUES(?";
      for (std::size_t i = 0; i < rows.fields().size(); ++i) sql += ",?";
      sqlite3_stmt* st = nullptr;
      bench::check(sqlite3_prepare_v2(db, (sql + ")").c_str(), -1, &st, nullptr), db, "prepare");
      for (int32_t r = 1; r <= g.count; ++r) {
        sqlite3_bind_int64(st, 1, r);
        rows.bind(st, 2, reinterpret_cast<const unsigned char*>(g.image(r)));
        bench::check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
      bench::check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
      sqlite3_close(db);
    }
    for (KeyedFile* f : files::all()) {
      const int code = f->share();
      if (code == KEY_FILE_MUST_BE_REBUILT ? f->build() != 0 : code != 0) fail("keys of " + f->file_name());
    }
    files::testing::set_journal(false);
    for (int from = 0; from < items_; from += 5000) {
      files::Unit unit{files::ITMMST};
      for (int n = from; n < std::min(items_, from + 5000); ++n) rewrite(files::ITMMST, n + 1, item_[static_cast<std::size_t>(n)]);
      if (unit.commit() != 0) fail("commit");
    }
    {
      files::Unit unit{files::PRMMST};
      rewrite(files::PRMMST, 1, prm_);
      if (unit.commit() != 0) fail("commit");
    }
    files::testing::set_journal(true);
  }

  int64_t units() const { return units_; }
  int64_t entries() const {
    int64_t n = 0;
    for (const auto& [f, g] : by_file_) n += g.journal.written;
    return n;
  }
  // An item that sells often, an invoice of the middle of the years.
  static int32_t hot_item_record() { return 1; }
  int32_t middle_invoice_record() { return std::max(1, by_file_[&files::INVOICE].count / 2); }

 private:
  int customers_, items_;
  int32_t first_day_ = today() - 365 * kYears - 1;
  int32_t day_ = 0;
  UnitHead head_;
  int64_t units_ = 0;
  std::string prm_;
  std::vector<std::string> item_;  // by item number (record number - 1)
  std::map<KeyedFile*, Generated> by_file_;
  std::deque<int32_t> unpaid_;     // invoices by record number, oldest first

  void entry(KeyedFile& f, int32_t recno, files::Change kind, std::string data) {
    FileJournal& j = by_file_[&f].journal;
    files::JournalEntry& e = j.pending.emplace_back();
    e.unit = head_.unit;
    e.at = head_.at;
    e.station = head_.station;
    e.operation = head_.operation;
    e.files = head_.files;
    e.recno = recno;
    e.kind = kind;
    e.data = std::move(data);
    if (j.pending.size() >= kFlushEntries) j.flush();
  }

  // The record in f's buffer, added: its record number.
  int32_t add(KeyedFile& f) {
    Generated& g = by_file_[&f];
    g.images += f.snapshot();
    entry(f, ++g.count, files::Change::ADD, files::journal::change_data(f.layout(), files::Change::ADD, nullptr, f.record()));
    return g.count;
  }

  // A PUT of `image` (the stored record `recno` of f) by `change`, which edits f's buffer.
  void put(KeyedFile& f, int32_t recno, std::string& image, const std::function<void()>& change) {
    f.restore(image);
    change();
    const std::string after = f.snapshot();
    std::string data = files::journal::change_data(f.layout(), files::Change::PUT,
                                                   reinterpret_cast<const unsigned char*>(image.data()), f.record());
    image = after;
    if (!data.empty()) entry(f, recno, files::Change::PUT, std::move(data));
  }
  void put_generated(KeyedFile& f, int32_t recno, const std::function<void()>& change) {
    Generated& g = by_file_[&f];
    std::string image(g.image(recno), g.length());
    put(f, recno, image, change);
    image.copy(g.image(recno), g.length());
  }

  static void rewrite(KeyedFile& f, int32_t recno, const std::string& image) {
    f.hold();
    if (f.get(recno) != 0) fail("get from " + f.file_name());
    f.restore(image);
    if (f.put() != 0) fail("put to " + f.file_name());
  }

  int item_of(uint64_t g) const {
    return (g >> 40) % 5 == 0 ? static_cast<int>(g % kHotItems) : static_cast<int>(g % static_cast<uint64_t>(items_));
  }

  void move_stock(int n, int32_t qty) {
    put(files::ITMMST, n + 1, item_[static_cast<std::size_t>(n)], [&] {
      ITM.QTYBAL = ITM.QTYBAL + qty;
      ITM.LASTMOVEDON = day_;
      ITM.LASTMOVEDQTY = qty;
    });
  }

  void invoice(uint64_t h) {
    head_.operation = "INVTBL";
    head_.files = "INVITM INVOICE ITMMST PRMMST";
    int32_t number = 0;
    put(files::PRMMST, 1, prm_, [&] { number = PRM.INVNO = PRM.INVNO + 1; });
    const int lines = 1 + static_cast<int>((h >> 16) % 6);
    double subtotal = 0;
    std::vector<std::pair<int, int32_t>> moved;
    for (int k = 0; k < lines; ++k) {
      const uint64_t g = bench::mix(h ^ static_cast<uint64_t>(k + 1));
      const int n = item_of(g);
      const int32_t qty = 1 + static_cast<int32_t>((g >> 20) % 9);
      files::ITMMST.restore(item_[static_cast<std::size_t>(n)]);
      CLEAR(INI);
      INI.INVNO = number;
      INI.DATE = day_;
      INI.ITMCDGRP = bench::shop_item(n);
      INI.QTY = qty;
      INI.RATE = static_cast<double>(ITM.RATE);
      subtotal += qty * static_cast<double>(ITM.RATE);
      add(files::INVITM);
      moved.emplace_back(n, qty);
    }
    for (auto [n, qty] : moved) move_stock(n, -qty);
    CLEAR(INV);
    INV.INVNO = number;
    INV.DATE = day_;
    INV.CSTCD = bench::shop_customer(static_cast<int>((h >> 24) % static_cast<uint64_t>(customers_)));
    INV.SALEPERSON = "JS";
    INV.TERMS = "NET 30";
    INV.TAXCD = "T1";
    INV.INVAMT = round_to(subtotal + subtotal * 7.25 / 100, 2);
    unpaid_.push_back(add(files::INVOICE));
  }

  void receipt() {
    head_.operation = "RECTBL";
    head_.files = "INVOICE PRMMST RECD";
    const int32_t inv = unpaid_.front();
    unpaid_.pop_front();
    Generated& invoices = by_file_[&files::INVOICE];
    files::INVOICE.restore(std::string(invoices.image(inv), invoices.length()));
    const std::string customer = INV.CSTCD.str();
    const int32_t invno = INV.INVNO;
    const double amount = static_cast<double>(INV.INVAMT);
    int32_t number = 0;
    put(files::PRMMST, 1, prm_, [&] { number = PRM.RECDNO = PRM.RECDNO + 1; });
    CLEAR(REC);
    REC.RECDNO = number;
    REC.DT = day_;
    REC.CSTCD = customer;
    REC.INVNO = invno;
    REC.AMTRECD = amount;
    REC.CHQAMT = amount;
    REC.CHK_CASH = "K";
    REC.CHQNO = std::to_string(100000 + number % 900000);
    add(files::RECD);
    put_generated(files::INVOICE, inv, [&] { INV.AMTPAID = amount; });
  }

  void purchase(uint64_t h) {
    head_.operation = "PURTBL";
    head_.files = "ITMMST PRMMST PURCHASE PURITM";
    int32_t number = 0;
    put(files::PRMMST, 1, prm_, [&] { number = PRM.PURNO = PRM.PURNO + 1; });
    const int lines = 2 + static_cast<int>((h >> 16) % 7);
    double total = 0;
    std::vector<std::pair<int, int32_t>> moved;
    for (int k = 0; k < lines; ++k) {
      const uint64_t g = bench::mix(~h ^ static_cast<uint64_t>(k + 1));
      const int n = item_of(g);
      const int32_t qty = 10 + static_cast<int32_t>((g >> 20) % 91);
      files::ITMMST.restore(item_[static_cast<std::size_t>(n)]);
      CLEAR(PRI);
      PRI.PURNO = number;
      PRI.ITMCDGRP = bench::shop_item(n);
      PRI.QTY = qty;
      PRI.RATE = static_cast<double>(ITM.AVGCOST);
      total += qty * static_cast<double>(ITM.AVGCOST);
      add(files::PURITM);
      moved.emplace_back(n, qty);
    }
    for (auto [n, qty] : moved) move_stock(n, qty);
    CLEAR(PUR);
    PUR.PURNO = number;
    PUR.VNDPURNO = "P" + std::to_string(number);
    PUR.DT = day_;
    PUR.VNDCD = "V00001";
    PUR.TAXCD = "T1";
    PUR.PURAMT = round_to(total, 2);
    add(files::PURCHASE);
  }

  void price_change(uint64_t h) {
    head_.operation = "ITMTBL";
    head_.files = "ITMMST";
    const int n = item_of(bench::mix(h));
    put(files::ITMMST, n + 1, item_[static_cast<std::size_t>(n)], [&] {
      ITM.RATE = round_to(static_cast<double>(ITM.RATE) * (h % 2 ? 1.03 : 0.98), 2);
    });
  }
};

// ---- the figures ----

int64_t file_bytes(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// The pages of a file's journal table and its index, when SQLite can tell them (its dbstat table);
// -1 when it cannot.
int64_t journal_pages_bytes(const std::string& path) {
  sqlite3* db = nullptr;
  int64_t bytes = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'TILLMORA_JOURNAL%'", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      bytes = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return bytes;
}

// The median of `runs` timings of `f`, in seconds.
double timed(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    f();
    t.push_back(seconds_since(t0));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The entries of one record or (recno 0) of the whole file, read through the layer.
int64_t read_journal(KeyedFile& f, int32_t recno) {
  int64_t n = 0;
  if (f.journal(0, recno, [&](const files::JournalEntry&) {
        ++n;
        return true;
      }) != 0)
    fail("journal of " + f.file_name());
  return n;
}

// The chain of the file's journal followed from its start: false at the first entry that breaks it.
bool chain_holds(KeyedFile& f, int64_t& entries) {
  std::string prev = files::kNoHash;
  bool ok = true;
  entries = 0;
  if (f.journal(0, 0, [&](const files::JournalEntry& e) {
        ++entries;
        ok = e.seq == entries && files::entry_hash(prev, f.layout().name, e) == e.hash;
        prev = e.hash;
        return ok;
      }) != 0)
    fail("journal of " + f.file_name());
  return ok;
}

// The journal tool beside this program, when it is built: its run's seconds and exit status.
std::string tool_path() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path tool = self.parent_path() / "tillmora-journal";
  return !ec && fs::exists(tool) ? tool.string() : std::string();
}

double run_tool(const std::string& tool, const std::string& dir, const std::vector<std::string>& args, int& status) {
  std::fflush(stdout);  // or the child writes what is buffered here once more
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  const bool quick = bench::quick_from(argc, argv, args);
  int64_t units = quick ? 50000 : 2000000;
  std::string dir;
  bool keep = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (std::strcmp(args[i], "--units") == 0 && i + 1 < args.size()) {
      units = std::atoll(args[++i]);
    } else if (std::strcmp(args[i], "--keep") == 0 && i + 1 < args.size()) {
      dir = fs::absolute(args[++i]).string();
      keep = true;
    } else {
      std::fprintf(stderr, "usage: bench-journal-years [--quick] [--units N] [--keep DIR]\n");
      return 2;
    }
  }
  if (units < 1) return 2;
  if (dir.empty()) {
    char tmpl[] = "/tmp/tillmora-bench-years-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  // The masters of the five-year shop (a twentieth of it with --quick); its documents are the units.
  bench::ShopSize size = quick ? bench::quick_shop() : bench::ShopSize{};
  size.invoices = 0;
  Shop shop(size.customers, size.items);
  std::string made_units;
  std::getline(std::ifstream(dir + "/" + kMarker), made_units);
  const bool reuse = made_units == std::to_string(units);
  int64_t generated_entries = 0;
  if (!reuse) {
    const auto t0 = Clock::now();
    fs::remove(dir + "/" + kMarker);
    bench::make_shop(dir, size);
    shop.read_masters();
    for (KeyedFile* f : files::all()) f->close();
    shop.open_journals(dir);
    for (int64_t u = 0; u < units; ++u) shop.generate(u, units);
    shop.close_journals();
    shop.write_records(dir);
    generated_entries = shop.entries();
    std::ofstream(dir + "/" + kMarker) << units << "\n";
    std::printf("# %lld units of work with %lld journal entries written in %.1f s\n", static_cast<long long>(units),
                static_cast<long long>(generated_entries), seconds_since(t0));
    const auto c0 = Clock::now();
    const auto findings = books::check();
    std::printf("# books check: %s in %.1f s\n", findings.empty() ? "BOOKS AGREE" : findings.front().c_str(),
                seconds_since(c0));
  } else {
    fs::current_path(dir);
    for (KeyedFile* f : files::all())
      if (f->share() != 0) fail("share " + f->file_name());
    std::printf("# the journal of %lld units of work in %s, timed again\n", static_cast<long long>(units), dir.c_str());
  }

  // Size on disk.
  int64_t journal_bytes = 0, data_bytes = 0, entries = 0;
  bool paged = true;
  for (KeyedFile* f : files::all()) {
    const std::string path = dir + "/" + f->file_name();
    data_bytes += file_bytes(path);
    const int64_t b = journal_pages_bytes(path);
    paged = paged && b >= 0;
    journal_bytes += std::max<int64_t>(b, 0);
  }

  // Every file's chain, and the whole journal of the largest read on its own.
  KeyedFile* largest = nullptr;
  int64_t largest_entries = 0;
  bool chains = true;
  const double chain_s = timed(1, [&] {
    for (KeyedFile* f : files::all()) {
      int64_t n = 0;
      if (!chain_holds(*f, n)) {
        chains = false;
        std::printf("# the chain of %s breaks at entry %lld\n", f->file_name().c_str(), static_cast<long long>(n));
      }
      entries += n;
      if (n > largest_entries) largest_entries = n, largest = f;
    }
  });
  if (paged)
    std::printf("# journal: %lld entries, %.1f MB on disk (%.0f bytes an entry); the data files %.1f MB in all\n",
                static_cast<long long>(entries), journal_bytes / 1e6, static_cast<double>(journal_bytes) / entries,
                data_bytes / 1e6);
  else
    std::printf("# journal: %lld entries; the data files %.1f MB in all (this SQLite tells no table's size)\n",
                static_cast<long long>(entries), data_bytes / 1e6);
  std::printf("# every file's chain followed from its start: %s in %.2f s (%.2f us an entry)\n",
              chains ? "whole" : "BROKEN", chain_s, chain_s * 1e6 / entries);
  const double read_s = timed(3, [&] { read_journal(*largest, 0); });
  std::printf("# the whole journal of %s read: %lld entries in %.2f s (%.2f us an entry)\n", largest->file_name().c_str(),
              static_cast<long long>(largest_entries), read_s, read_s * 1e6 / largest_entries);

  // The history of one record.
  struct History {
    KeyedFile* file;
    int32_t recno;
    const char* what;
  };
  const History histories[] = {{&files::ITMMST, Shop::hot_item_record(), "an item that sells often"},
                               {&files::INVOICE, reuse ? files::INVOICE.records(INV_NOKEY) / 2 : shop.middle_invoice_record(),
                                "an invoice"},
                               {&files::PRMMST, 1, "the company record (every document's number)"}};
  for (const History& h : histories) {
    int64_t n = 0;
    const double s = timed(5, [&] { n = read_journal(*h.file, h.recno); });
    std::printf("# history of %s (%s record %d): %lld entries in %.4f s\n", h.what, h.file->file_name().c_str(), h.recno,
                static_cast<long long>(n), s);
  }
  for (KeyedFile* f : files::all()) f->close();

  // The journal tool, when it is built.
  const std::string tool = tool_path();
  if (tool.empty()) {
    std::printf("# tillmora-journal is not built beside this program: its verify and history not timed\n");
  } else {
    int status = 0;
    double s = run_tool(tool, dir, {"verify"}, status);
    std::printf("# tillmora-journal verify: %.2f s, exit status %d\n", s, status);
    for (const History& h : histories) {
      s = run_tool(tool, dir, {"history", h.file->file_name(), std::to_string(h.recno)}, status);
      std::printf("# tillmora-journal history %s %d: %.3f s, exit status %d\n", h.file->file_name().c_str(), h.recno, s,
                  status);
    }
  }
  if (!keep) {
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(dir, ec);
  }
  return chains ? 0 : 1;
}
