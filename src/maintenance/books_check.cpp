#include "maintenance/books_check.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/decimal.h"
#include "files/keyed_file.h"
#include "files/text.h"
#include "files/unit.h"
#include "maintenance/books_snapshot.h"
#include "maintenance/journal_verify.h"

namespace tillmora::books {
namespace {

// The files the check reads.
const std::vector<std::string> kFiles = {"PRMMST",  "ITMMST",  "SRLMST",  "SLSORD", "SLOITM",   "INVOICE", "INVITM",
                                         "QUOTOUT", "QOITM",   "SRETURN", "SRETITM", "PURORD", "POITM",   "PURCHASE",
                                         "PURITM",  "WORKORD", "WOITM",   "RMA",     "RMAITM", "RECD",    "PAYMENT"};

// Column readers.
int64_t whole(const Row& r, int col) { return r.whole(col); }
double money(const Row& r, int col) { return r.real(col); }

// The 12-character item code from its three parts (a code's columns drop trailing blanks).
std::string item_code(const Row& r, int col) {
  return fit(r.text(col), 2) + fit(r.text(col + 1), 2) + fit(r.text(col + 2), 8);
}
// Codes and serial numbers as keys compare them: without regard to case, trailing blanks ignored.
std::string key_of(std::string_view code) { return cp437_upper(rtrim(code)); }
std::string shown(std::string_view code) { return std::string(rtrim(code)); }

int64_t cents(double amount) { return std::llround(amount * 100.0); }
std::string amount(double a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", a);
  return buf;
}
std::string n(int64_t v) { return std::to_string(v); }

using Sums = std::unordered_map<int64_t, double>;

struct Item {
  int64_t recno = 0;
  std::string code;
  int64_t qtybal = 0;
  bool serialised = false;
  int64_t opening = 0;  // the note QTYBASE:<recno>
  int64_t moved = 0;    // by the lines that exist
  std::unordered_set<std::string> serials;  // the units on file (a record twice is one unit)
};

// The items, with what their opening stock, the lines on file and the serial records give.
struct Books {
  std::vector<Item> items;
  std::unordered_map<std::string, std::size_t> item_at;  // key_of(code) -> index in items

  Item* item(const std::string& code) {
    auto it = item_at.find(key_of(code));
    return it == item_at.end() ? nullptr : &items[it->second];
  }
};

// The headers of a document file: their numbers, the highest, and numbers used twice.
struct Numbers {
  std::unordered_set<int64_t> seen;
  int64_t highest = 0;
  bool any = false;
  void add(int64_t v) {
    seen.insert(v);
    if (!any || v > highest) highest = v;
    any = true;
  }
};

// One pass over a document file: its numbers (the first column), and `more` for each record with
// the other columns of `extra`. False when the file cannot be read. `unique`: a number stands for
// one document only, so a repeated one is a finding.
bool read_documents(Snapshot& s, const std::string& file, const std::string& number, const std::string& what,
                    bool unique, Numbers& out, const std::string& extra = "",
                    const std::function<void(const Row&)>& more = nullptr) {
  std::unordered_set<int64_t> repeated;
  return s.rows(file, "SELECT " + number + (extra.empty() ? "" : ", " + extra) + " FROM " + file + " ORDER BY RECNO",
                [&](const Row& st) {
                  const int64_t v = whole(st, 0);
                  if (unique && out.seen.count(v) && repeated.insert(v).second)
                    s.findings.push_back(what + " NUMBER " + n(v) + " IS USED MORE THAN ONCE");
                  out.add(v);
                  if (more) more(st);
                });
}

// A line file: which header it belongs to and what its lines do to stock.
struct LineFile {
  const char* file;
  const char* what;        // "INVOICE LINE"
  const char* number;      // the header number column
  const char* code;        // the first of the item code's three columns
  const char* qty;         // the quantity column; nullptr: the lines move no stock
  int sign;                // the stock moves by sign x whole(qty)
  const char* header;      // "INVOICE"; nullptr: a line needs no header
  const char* header_file;  // "INVOICE"
  const Numbers* headers;  // the numbers of the headers
  bool rma = false;        // away (moving) only while its return date is 0
};

// The RMA items dated but not received back: the record numbers of their notes.
std::unordered_set<int64_t> not_back(Snapshot& s) {
  std::unordered_set<int64_t> out;
  s.notes("RMAITM", kNotBackNote, [&](std::string_view record, int64_t value) {
    if (value != 0) out.insert(std::atoll(std::string(record).c_str()));
  });
  return out;
}

void read_lines(Snapshot& s, Books& b, const LineFile& l) {
  const std::unordered_set<int64_t> away = l.rma ? not_back(s) : std::unordered_set<int64_t>{};
  std::string sql = std::string("SELECT RECNO, ") + l.number + ", PC, SC, " + l.code;
  sql += std::string(", ") + (l.qty ? l.qty : "0") + (l.rma ? ", OVERDT" : ", 0") + " FROM " + l.file +
         " ORDER BY RECNO";
  s.rows(l.file, sql, [&](const Row& st) {
    const std::string code = item_code(st, 2);
    if (l.headers && !l.headers->seen.count(whole(st, 1)))
      s.findings.push_back(std::string(l.what) + " " + n(whole(st, 0)) + " (ITEM " + shown(code) + "): " + l.header +
                           " " + n(whole(st, 1)) + " IS NOT ON FILE");
    if (!l.qty || (l.rma && whole(st, 6) != 0 && !away.count(whole(st, 0)))) return;
    // A line of an item that is not on file moved nothing.
    if (Item* it = b.item(code)) it->moved += l.sign * static_cast<int64_t>(cut_to_long(st.real(5)));
  });
}

bool read_items(Snapshot& s, Books& b) {
  if (!s.rows("ITMMST", "SELECT RECNO, PC, SC, CD, QTYBAL, SERIAL FROM ITMMST ORDER BY RECNO", [&](const Row& st) {
        Item it{.recno = whole(st, 0), .code = item_code(st, 1), .qtybal = whole(st, 4)};
        const std::string flag = st.text(5);
        it.serialised = flag == "Y" || flag == "y";
        if (b.item_at.emplace(key_of(it.code), b.items.size()).second) b.items.push_back(std::move(it));
      }))
    return false;
  // The opening stock: the notes the item form keeps beside the items.
  std::unordered_map<int64_t, std::size_t> by_recno;
  for (std::size_t i = 0; i < b.items.size(); ++i) by_recno[b.items[i].recno] = i;
  return s.notes("ITMMST", kOpeningStockNote, [&](std::string_view record, int64_t value) {
    const auto it = by_recno.find(std::atoll(std::string(record).c_str()));
    if (it != by_recno.end()) b.items[it->second].opening = value;
  });
}

void check_serials(Snapshot& s, Books& b, bool items_read) {
  if (!items_read) return;
  s.rows("SRLMST", "SELECT RECNO, PC, SC, CD, SERIALNO FROM SRLMST ORDER BY RECNO", [&](const Row& st) {
    const std::string code = item_code(st, 1), serial = st.text(4);
    Item* it = b.item(code);
    if (!it) {
      s.findings.push_back("SERIAL NUMBER " + shown(serial) + " (RECORD " + n(whole(st, 0)) + "): ITEM " + shown(code) +
                           " IS NOT ON FILE");
      return;
    }
    if (!it->serials.insert(key_of(serial)).second)
      s.findings.push_back("ITEM " + shown(it->code) + ": SERIAL NUMBER " + shown(serial) + " IS RECORDED TWICE");
  });
  if (!s.readable("SRLMST")) return;
  for (const Item& it : b.items)
    if (it.serialised && it.qtybal >= 0 && static_cast<int64_t>(it.serials.size()) != it.qtybal)
      s.findings.push_back("ITEM " + shown(it.code) + ": QUANTITY ON HAND " + n(it.qtybal) + ", " + n(it.serials.size()) +
                           " SERIAL RECORDS");
}

// One check on one snapshot: the headers first (their numbers and amounts), then the lines,
// items and serial records, then the rules that compare them.
class Checker {
 public:
  explicit Checker(Snapshot& s) : s_(s) {}

  std::vector<std::string> run() {
    read_headers();
    check_stock();
    check_money();
    check_counters();
    return std::move(s_.findings);
  }

 private:
  struct Paid {
    int64_t no;
    double paid, returned;
  };

  void read_headers() {
    read_documents(s_, "INVOICE", "INVNO", "INVOICE", true, inv_, "AMTPAID, AMTRET",
                   [&](const Row& st) { invoices_.push_back({whole(st, 0), money(st, 1), money(st, 2)}); });
    read_documents(s_, "PURCHASE", "PURNO", "PURCHASE", true, pur_, "AMTPAID",
                   [&](const Row& st) { purchases_.push_back({whole(st, 0), money(st, 1), 0}); });
    // An open and a completed order may carry the same number. A completed order needs no
    // invoice or purchase: the operator may close one by hand, and deleting the invoice of an
    // order leaves it closed; the take-over itself marks the order in the unit that writes the
    // invoice or purchase.
    read_documents(s_, "SLSORD", "SONO", "SALES ORDER", false, so_);
    read_documents(s_, "PURORD", "PONO", "PURCHASE ORDER", false, po_);
    read_documents(s_, "QUOTOUT", "QUONO", "QUOTATION", true, quo_);
    read_documents(s_, "WORKORD", "WONO", "WORK ORDER", true, wo_);
    read_documents(s_, "RMA", "RMASEQNO", "RMA", false, rma_);
    read_documents(s_, "SRETURN", "SRNO", "SALES RETURN", true, sr_, "INVNO, SREAMT",
                   [&](const Row& st) { returned_of_invoice_[whole(st, 1)] += money(st, 2); });
    // Deleting an invoice deletes its receipts: a receipt of no invoice lost its credit.
    read_documents(s_, "RECD", "RECDNO", "RECEIPT", true, recd_, "INVNO, AMTRECD", [&](const Row& st) {
      const int64_t invoice = whole(st, 1);
      paid_of_invoice_[invoice] += money(st, 2);
      if (invoice != 0 && s_.readable("INVOICE") && !inv_.seen.count(invoice))
        s_.findings.push_back("RECEIPT " + n(whole(st, 0)) + " OF " + amount(money(st, 2)) + ": INVOICE " + n(invoice) +
                              " IS NOT ON FILE");
    });
    read_documents(s_, "PAYMENT", "PAYNO", "PAYMENT", true, pay_, "PURNO, AMTPAID",
                   [&](const Row& st) { paid_of_purchase_[whole(st, 1)] += money(st, 2); });
  }

  // The items, their opening stock, every line that exists, the serial records.
  void check_stock() {
    const bool items_read = read_items(s_, b_);
    const LineFile lines[] = {
        {"INVITM", "INVOICE LINE", "INVNO", "ITMCD", "QTY", -1, "INVOICE", "INVOICE", &inv_},
        {"PURITM", "PURCHASE LINE", "PURNO", "CD", "QTY", +1, "PURCHASE", "PURCHASE", &pur_},
        {"SRETITM", "SALES RETURN LINE", "SRNO", "CD", "QTY", +1, "SALES RETURN", "SRETURN", &sr_},
        // An RMA's items stay when the RMA is deleted (another RMA may carry its number).
        {"RMAITM", "RMA ITEM", "RMANO", "CD", "QTY", -1, nullptr, nullptr, nullptr, true},
        {"QOITM", "QUOTATION LINE", "QUONO", "ITMCD", nullptr, 0, "QUOTATION", "QUOTOUT", &quo_},
        {"SLOITM", "SALES ORDER LINE", "SONO", "CD", nullptr, 0, "SALES ORDER", "SLSORD", &so_},
        {"POITM", "PURCHASE ORDER LINE", "PONO", "CD", nullptr, 0, "PURCHASE ORDER", "PURORD", &po_},
        {"WOITM", "WORK ORDER LINE", "WONO", "CD", nullptr, 0, "WORK ORDER", "WORKORD", &wo_},
    };
    bool moves_read = true;
    for (LineFile l : lines) {
      if (l.header_file && !s_.readable(l.header_file)) l.headers = nullptr;  // told already
      read_lines(s_, b_, l);
      if (l.qty && !s_.readable(l.file)) moves_read = false;
    }
    if (items_read && moves_read)
      for (const Item& it : b_.items)
        if (it.opening + it.moved != it.qtybal)
          s_.findings.push_back("ITEM " + shown(it.code) + ": QUANTITY ON HAND " + n(it.qtybal) + ", THE DOCUMENTS GIVE " +
                                n(it.opening + it.moved) + " (OPENING STOCK " + n(it.opening) + ", MOVED " +
                                n(it.moved) + ")");
    check_serials(s_, b_, items_read);
  }

  // Money compares in cents.
  void check_money() {
    for (const Paid& i : invoices_) {
      if (s_.readable("RECD") && cents(i.paid) != cents(paid_of_invoice_[i.no]))
        s_.findings.push_back("INVOICE " + n(i.no) + ": AMOUNT PAID " + amount(i.paid) + ", ITS RECEIPTS GIVE " +
                              amount(paid_of_invoice_[i.no]));
      if (s_.readable("SRETURN") && cents(i.returned) != cents(returned_of_invoice_[i.no]))
        s_.findings.push_back("INVOICE " + n(i.no) + ": AMOUNT RETURNED " + amount(i.returned) + ", ITS RETURN GIVES " +
                              amount(returned_of_invoice_[i.no]));
    }
    if (s_.readable("PAYMENT"))
      for (const Paid& p : purchases_)
        if (cents(p.paid) != cents(paid_of_purchase_[p.no]))
          s_.findings.push_back("PURCHASE " + n(p.no) + ": AMOUNT PAID " + amount(p.paid) + ", ITS PAYMENTS GIVE " +
                                amount(paid_of_purchase_[p.no]));
  }

  // The counters at or above the highest number of their documents.
  void check_counters() {
    struct Rule {
      const char* column;
      const char* what;
      const Numbers* numbers;
      const char* file;
    };
    const Rule rules[] = {
        {"INVNO", "INVOICE", &inv_, "INVOICE"},   {"QUONO", "QUOTATION", &quo_, "QUOTOUT"},
        {"SONO", "SALES ORDER", &so_, "SLSORD"},  {"PONO", "PURCHASE ORDER", &po_, "PURORD"},
        {"PURNO", "PURCHASE", &pur_, "PURCHASE"}, {"WONO", "WORK ORDER", &wo_, "WORKORD"},
        {"RMANO", "RMA", &rma_, "RMA"},           {"SRNO", "SALES RETURN", &sr_, "SRETURN"},
        {"PAYNO", "PAYMENT", &pay_, "PAYMENT"},   {"RECDNO", "RECEIPT", &recd_, "RECD"},
    };
    std::string columns;
    for (const Rule& r : rules) columns += std::string(columns.empty() ? "" : ", ") + r.column;
    bool company = false;
    s_.rows("PRMMST", "SELECT " + columns + " FROM PRMMST WHERE RECNO = 1", [&](const Row& st) {
      company = true;
      for (int i = 0; i < static_cast<int>(std::size(rules)); ++i) {
        const Rule& r = rules[i];
        if (s_.readable(r.file) && r.numbers->any && whole(st, i) < r.numbers->highest)
          s_.findings.push_back(std::string(r.what) + " COUNTER " + n(whole(st, i)) + " IS BELOW THE HIGHEST " + r.what +
                                " NUMBER " + n(r.numbers->highest));
      }
    });
    if (!s_.readable("PRMMST") || company) return;
    for (const Rule& r : rules)
      if (s_.readable(r.file) && r.numbers->any && r.numbers->highest > 0) {
        s_.findings.push_back("PRMMST.DAT: THE COMPANY RECORD IS MISSING, AND WITH IT THE DOCUMENT COUNTERS");
        return;
      }
  }

  Snapshot& s_;
  Books b_;
  Numbers inv_, quo_, so_, po_, pur_, wo_, rma_, sr_, pay_, recd_;
  Sums paid_of_invoice_, returned_of_invoice_, paid_of_purchase_;
  std::vector<Paid> invoices_, purchases_;
};

}  // namespace

std::vector<std::string> check() {
  if (files::in_unit()) return {"THE BOOKS ARE NOT CHECKED INSIDE A UNIT OF WORK"};
  std::vector<std::string> findings = Checker(*take_snapshot(kFiles)).run();
  // The files that cannot be read are told above already.
  const journal::VerifyResult journal = journal::verify({.report_unreadable = false});
  findings.insert(findings.end(), journal.findings.begin(), journal.findings.end());
  return findings;
}

}  // namespace tillmora::books
