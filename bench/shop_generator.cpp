/*
 * Builds a shop in which nothing is remembered between passes: an invoice is worked out from its
 * number alone, so it can be computed twice and come out the same. The first pass only adds up
 * what each item sells. The masters are then written with the stock that remains, the second pass
 * writes receipts, invoices and lines, and the company record gets the last receipt number at the
 * end. Records go through shared buffers such as PRM, ITM and INV, which are cleared, filled and
 * then added. While making the shop an error ends the process; add_invoice_with_lines returns 0
 * instead.
 */
#include "shop_generator.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench_support.h"
#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "files/unit.h"
#include "maintenance/books_check.h"

namespace tillmora::bench {
namespace fs = std::filesystem;

namespace {

// Records written per unit of work: large enough that commits cost little, small enough that a
// unit's journal stays a fraction of the files.
constexpr int kPerUnit = 2000;
// Must exceed what an item can sell. At the default size that averages 100 pieces: 200000 invoices
// of 5 lines of 5 pieces, over 50000 items.
constexpr int kOpeningStock = 100000;

// What one invoice holds, from its number alone.
struct Line {
  // Index from 0, turned into a code by shop_item; it also indexes the sold totals.
  int item;
  double qty, rate, disc;
};
struct Invoice {
  int customer;
  int32_t day;
  const char* tax;
  double shiphand;
  std::vector<Line> lines;
};

// Must stay a pure function of its arguments: make_shop calls it once to total the stock and again
// to write, and the books agree only if both calls give the same lines.
Invoice invoice_of(const ShopSize& s, int i, int32_t first_day, int32_t days) {
  const uint64_t h = mix(static_cast<uint64_t>(i));
  Invoice v;
  v.customer = static_cast<int>(h % static_cast<uint64_t>(s.customers));
  // Spreads the invoices evenly, the first on first_day and the last on first_day + days. The
  // product needs 64 bits in larger shops: 2 million invoices over 1825 days reach 3.65 billion.
  // The max avoids dividing by zero when there is one invoice.
  v.day = first_day + static_cast<int32_t>(static_cast<int64_t>(i) * days / std::max(1, s.invoices - 1));
  v.tax = (h >> 20) % 4 == 0 ? "T2" : "T1";
  v.shiphand = (h >> 24) % 3 == 0 ? 5.0 : 0.0;
  const int count = 1 + static_cast<int>((h >> 32) % 9);  // 1 to 9: about 5 an invoice
  for (int k = 0; k < count; ++k) {
    // Each line draws from its own value, so changing the number of lines leaves the earlier ones
    // as they were. Rates run from 1.00 to 199.99, and one line in five or so has a 5 percent
    // discount. An item may occur twice in an invoice.
    const uint64_t g = mix(h ^ static_cast<uint64_t>(k + 1));
    v.lines.push_back({static_cast<int>(g % static_cast<uint64_t>(s.items)), 1.0 + static_cast<double>((g >> 20) % 9),
                       1.0 + static_cast<double>((g >> 28) % 19900) / 100.0, (g >> 44) % 5 == 0 ? 5.0 : 0.0});
  }
  return v;
}

double tax_rate(const char* code) { return code[1] == '1' ? 7.25 : 5.0; }

// The discount is a percentage: 3 at 10.00 less 5 gives 28.50.
double line_amount(const Line& l) { return l.qty * l.rate - l.qty * l.rate * l.disc / 100; }

double amount_of(const Invoice& v) {
  double subtotal = 0;
  for (const Line& l : v.lines) subtotal += line_amount(l);
  return round_to(subtotal + v.shiphand + subtotal * tax_rate(v.tax) / 100, 2);
}

// The receipts of invoice i: most are paid whole, one in ten is left open, one in ten is paid in
// two parts that leave a quarter open.
std::vector<double> receipts_of(int i, double amount) {
  // Invoice index 7 at 100.00 gives 50.00 and 25.00; index 3 gives no receipt at all.
  switch (i % 10) {
    case 3: return {};
    case 7: return {round_to(amount / 2, 2), round_to(amount / 4, 2)};
    default: return {amount};
  }
}

// Does not return, so callers carry on without checking a result.
void fail(const char* what) {
  std::fprintf(stderr, "shop generator: %s: %s\n", what, ERROR().c_str());
  std::exit(1);
}

void add(KeyedFile& f, const char* what) {
  if (f.add() != 0) fail(what);
}

void commit(files::Unit& u) {
  if (u.commit() != 0) fail("commit");
}

// Needs one entry in sold for each item, already totalled over all invoices.
void write_masters(const ShopSize& s, int32_t today_day, const std::vector<int64_t>& sold) {
  {
    files::Unit u{files::PRMMST, files::TAXMST, files::SLSMST, files::CSTMST};
    CLEAR(PRM);
    PRM.NAME = "Busy Shop";
    PRM.CITY = "Springfield";
    PRM.STATE = "IL";
    // Invoices are numbered from 1, so their count is also the last number used. The last receipt
    // number is not known yet; make_shop fills it in later.
    PRM.INVNO = s.invoices;
    PRM.FINRATE = 2;
    add(files::PRMMST, "company");
    for (const char* code : {"T1", "T2"}) {
      CLEAR(TAX);
      TAX.CD = code;
      TAX.COUNTYNM = code[1] == '1' ? "Sangamon" : "Menard";
      TAX.TAXRATE = tax_rate(code);
      add(files::TAXMST, "tax code");
    }
    CLEAR(SLM);
    SLM.CD = "JS";
    SLM.NM = "Jo Seller";
    add(files::SLSMST, "salesperson");
    for (int c = 0; c < s.customers; ++c) {
      CLEAR(CST);
      CST.CD = shop_customer(c);
      CST.NAME = "Customer " + std::to_string(c + 1);
      CST.CONM = "Company " + std::to_string(c + 1);
      CST.ADD1 = std::to_string(c % 900 + 1) + " Main Street";
      CST.CITY = "Springfield";
      CST.STATE = "IL";
      CST.ZIP = "62701";
      CST.TERMS = "NET 30";
      add(files::CSTMST, "customer");
    }
    commit(u);
  }
  for (int from = 0; from < s.items; from += kPerUnit) {
    files::Unit u{files::ITMMST};
    for (int n = from; n < std::min(s.items, from + kPerUnit); ++n) {
      // The complement keeps the item draws apart from the invoice draws, which mix the plain
      // number.
      const uint64_t h = mix(~static_cast<uint64_t>(n));
      CLEAR(ITM);
      ITM.CDGRP = shop_item(n);
      ITM.DESC1 = "Item number " + std::to_string(n + 1);
      ITM.UNIT = "EA";
      ITM.QTYBAL = static_cast<int32_t>(kOpeningStock - sold[static_cast<std::size_t>(n)]);
      ITM.ROL = static_cast<int32_t>(h % 50);
      ITM.EOQ = 20;
      ITM.MAXSTOCK = 500;
      ITM.RATE = 1.0 + static_cast<double>((h >> 8) % 19900) / 100.0;
      ITM.AVGCOST = 0.5 + static_cast<double>((h >> 24) % 9000) / 100.0;
      ITM.RECNTCOST = static_cast<double>(ITM.AVGCOST);
      ITM.LASTMOVEDON = today_day - static_cast<int32_t>((h >> 40) % 400);
      ITM.SERIAL = "N";
      add(files::ITMMST, "item");
      // Has to follow the add, because the note is made from the pointer of the record just added.
      // It records the opening quantity from which the sales lead to QTYBAL.
      if (files::ITMMST.add_to_note(books::opening_stock_note(files::ITMMST.pointer()), kOpeningStock) != 0)
        fail("opening stock");
    }
    commit(u);
  }
}

}  // namespace

// Years are not scaled, so a smaller shop has fewer invoices a day. A factor of 0.005 gives 50
// customers (raised from 25), 250 items and 1000 invoices.
ShopSize shop_of_scale(double factor) {
  ShopSize s;
  s.customers = std::max(50, static_cast<int>(s.customers * factor));
  s.items = std::max(50, static_cast<int>(s.items * factor));
  s.invoices = std::max(10, static_cast<int>(s.invoices * factor));
  return s;
}

std::string shop_customer(int n) { return spread_code(n + 1, 6); }
std::string shop_item(int n) { return "IT00" + spread_code(n + 1, 8); }

// Changes the working directory of the whole process and leaves it changed.
ShopMade make_shop(const std::string& dir, const ShopSize& s) {
  fs::create_directories(dir);
  fs::current_path(dir);
  for (KeyedFile* f : files::all()) {
    if (f->is_open()) f->close();
    // The side files go too, since SQLite could otherwise apply an old journal to the new file.
    // Removing a file that does not exist is no error.
    for (const char* ext : {"", "-journal", "-wal", "-shm"}) fs::remove(f->file_name() + ext);
    if (f->create() != 0 || f->share() != 0) fail(f->file_name().c_str());
  }
  ShopMade made;
  made.last_day = today();
  made.first_day = made.last_day - 365 * s.years;
  const int32_t days = made.last_day - made.first_day;

  // The stock every item's lines take, so that each item is written once with its quantity on hand.
  std::vector<int64_t> sold(static_cast<std::size_t>(s.items), 0);
  // Quantities are whole numbers from 1 to 9, so the cut to an integer loses nothing.
  for (int i = 0; i < s.invoices; ++i)
    for (const Line& l : invoice_of(s, i, made.first_day, days).lines)
      sold[static_cast<std::size_t>(l.item)] += cut_to_long(l.qty);
  write_masters(s, made.last_day, sold);

  int32_t receipt_no = 0;
  // A unit takes 1000 invoices together with their lines and receipts, so a commit never splits an
  // invoice.
  for (int from = 0; from < s.invoices; from += kPerUnit / 2) {
    files::Unit u{files::INVOICE, files::INVITM, files::RECD};
    for (int i = from; i < std::min(s.invoices, from + kPerUnit / 2); ++i) {
      const Invoice v = invoice_of(s, i, made.first_day, days);
      const double amount = amount_of(v);
      const std::vector<double> paid = receipts_of(i, amount);
      double paid_total = 0;
      // Receipts come before their invoice because AMTPAID needs their sum.
      for (std::size_t k = 0; k < paid.size(); ++k) {
        CLEAR(REC);
        REC.RECDNO = ++receipt_no;
        // Invoice index 7 is paid after 7 and 22 days, but no receipt is dated later than the last
        // day.
        REC.DT = std::min(made.last_day, v.day + static_cast<int32_t>(k * 15 + i % 20));
        REC.CSTCD = shop_customer(v.customer);
        REC.INVNO = i + 1;
        REC.AMTRECD = paid[k];
        REC.CHQAMT = paid[k];
        const char* modes[] = {"C", "K", "G"};
        // For invoice index 7 the two receipts get K with number 100007, then G with an empty
        // number.
        REC.CHK_CASH = modes[(i + static_cast<int>(k)) % 3];
        REC.CHQNO = REC.CHK_CASH[0] == 'K' ? std::to_string(100000 + i) : std::string(REC.CHK_CASH[0] == 'C' ? "CASH" : "");
        add(files::RECD, "receipt");
        // Summed from the record's field, not from paid, so that AMTPAID follows what the receipt
        // holds.
        paid_total += static_cast<double>(REC.AMTRECD);
      }
      CLEAR(INV);
      INV.INVNO = i + 1;
      INV.DATE = v.day;
      INV.CSTCD = shop_customer(v.customer);
      INV.SALEPERSON = "JS";
      INV.TERMS = "NET 30";
      INV.TAXCD = v.tax;
      INV.SHIPHAND = v.shiphand;
      INV.INVAMT = amount;
      INV.AMTPAID = round_to(paid_total, 2);
      add(files::INVOICE, "invoice");
      for (const Line& l : v.lines) {
        CLEAR(INI);
        INI.INVNO = i + 1;
        INI.ITMCDGRP = shop_item(l.item);
        INI.QTY = l.qty;
        INI.RATE = l.rate;
        INI.DISC = l.disc;
        add(files::INVITM, "invoice line");
        ++made.lines;
      }
    }
    commit(u);
  }
  made.receipts = receipt_no;
  {
    files::Unit u{files::PRMMST};
    files::PRMMST.hold();
    // The company is the first record of a new file. Reading it first keeps its other fields when
    // put rewrites it.
    if (files::PRMMST.get(1) != 0) fail("company");
    PRM.RECDNO = receipt_no;
    if (files::PRMMST.put() != 0) fail("company");
    commit(u);
  }
  return made;
}

// Returns 0 at the first failing step, before the commit, so the caller must check the result.
int32_t add_invoice_with_lines(int32_t no, int lines) {
  files::Unit u{files::INVOICE, files::INVITM, files::ITMMST, files::PRMMST};
  const int items = static_cast<int>(files::ITMMST.records(ITM_KEY));
  CLEAR(INV);
  INV.INVNO = no;
  INV.DATE = today();
  INV.CSTCD = shop_customer(0);
  INV.TAXCD = "T1";
  const double subtotal = 2.0 * lines;
  // Ten lines make 20.00 plus 1.45 tax, 21.45.
  INV.INVAMT = round_to(subtotal + subtotal * tax_rate("T1") / 100, 2);
  if (files::INVOICE.add() != 0) return 0;
  const int32_t position = files::INVOICE.pointer();
  for (int k = 0; k < lines; ++k) {
    CLEAR(ITM);
    // Starts again from the first item when there are more lines than items. The max avoids a
    // remainder by zero in an empty item file, where the get then fails.
    ITM.CDGRP = shop_item(k % std::max(1, items));
    files::ITMMST.hold();
    if (files::ITMMST.get(ITM_KEY) != 0) return 0;
    ITM.QTYBAL = ITM.QTYBAL - 1;
    if (files::ITMMST.put() != 0) return 0;
    CLEAR(INI);
    INI.INVNO = no;
    INI.ITMCDGRP = ITM.CDGRP;
    INI.QTY = 1.0;
    INI.RATE = 2.0;
    if (files::INVITM.add() != 0) return 0;
  }
  files::PRMMST.hold();
  if (files::PRMMST.get(1) != 0) return 0;
  // Only ever raises the last number, so adding a lower one leaves it alone.
  if (PRM.INVNO < no) PRM.INVNO = no;
  if (files::PRMMST.put() != 0) return 0;
  if (u.commit() != 0) return 0;
  // Brings the new invoice back into INV after the commit.
  files::INVOICE.get(position);
  return position;
}

}  // namespace tillmora::bench
