#include "masters/stock.h"

#include "files/decimal.h"
#include "files/text.h"
#include "files/unit.h"
#include "screen/screen.h"
#include "shell/globals.h"

namespace tillmora::stock {
namespace {

// What a line does to the serial records of its (serialised) item.
enum class Unit : uint8_t {
  NONE,
  TAKE,  // the unit leaves stock: it must be there
  DROP,  // the unit's record goes when it is still there
  PUT,   // the unit comes into stock
};

// One row of the rules table of the document operations.
struct Rule {
  int sign;      // the stock moves by sign x the line's quantity (for a change: new - old)
  bool change;   // the line was changed: its old and new quantities
  Unit unit;     // for a change: what the line's new unit goes through (the old one the reverse)
  bool sale;     // the item's last sale is the line's
  bool receive;  // a purchase's cost goes into the item's costs
};

const Rule& rule_of(Op op) {
  static constexpr Rule kRules[] = {
      /* INVOICE_LINE_ADDED    */ {-1, false, Unit::TAKE, true, false},
      /* INVOICE_LINE_CHANGED  */ {-1, true, Unit::TAKE, false, false},
      /* INVOICE_LINE_DELETED  */ {+1, false, Unit::PUT, false, false},
      /* PURCHASE_LINE_ADDED   */ {+1, false, Unit::PUT, false, true},
      /* PURCHASE_LINE_CHANGED */ {+1, true, Unit::PUT, false, false},
      /* PURCHASE_LINE_DELETED */ {-1, false, Unit::DROP, false, false},
      /* PURCHASE_DELETED      */ {-1, false, Unit::NONE, false, false},
      /* RETURN_LINE_ADDED     */ {+1, false, Unit::PUT, false, false},
      /* RETURN_LINE_CHANGED   */ {+1, true, Unit::PUT, false, false},
      /* RETURN_LINE_DELETED   */ {-1, false, Unit::DROP, false, false},
      /* RMA_LINE_ADDED        */ {-1, false, Unit::TAKE, false, false},
      /* RMA_LINE_CHANGED      */ {-1, true, Unit::TAKE, false, false},
      /* RMA_LINE_RETURNED     */ {+1, false, Unit::PUT, false, false},
      /* RMA_LINE_DELETED      */ {+1, false, Unit::PUT, false, false},
  };
  static_assert(std::size(kRules) == static_cast<std::size_t>(Op::RMA_LINE_DELETED) + 1);
  return kRules[static_cast<std::size_t>(op)];
}

int32_t whole(double qty) { return cut_to_long(qty); }

// A changed line gives its old unit back the way a deleted line would: a unit that left stock
// comes back, one that came in goes (when it is still there).
Unit reverse(Unit u) {
  switch (u) {
    case Unit::TAKE: return Unit::PUT;
    case Unit::PUT: return Unit::DROP;
    default: return Unit::NONE;
  }
}

// One serial record that a movement adds or removes.
struct UnitMove {
  Unit unit = Unit::NONE;
  std::string serial;
  bool moves() const { return unit != Unit::NONE && !rtrim(serial).empty(); }
};

// What one movement does to one item.
struct ItemChange {
  std::string item;
  int32_t delta = 0;  // whole units
  double qty = 0;     // the line's quantity (last sale, cost average)
  std::vector<UnitMove> units;  // in this order
  bool sale = false;
  int32_t date = 0;
  std::optional<double> cost;

  bool moves_unit() const {
    for (const UnitMove& u : units)
      if (u.moves()) return true;
    return false;
  }
  bool empty() const { return delta == 0 && !moves_unit() && !sale && !cost; }
};

// The ITM and SRL buffers and current records of the caller, put back when a movement ends.
class Kept {
 public:
  Kept()
      : itm_(files::ITMMST.snapshot()),
        srl_(files::SRLMST.snapshot()),
        itm_at_(files::ITMMST.pointer()),
        srl_at_(files::SRLMST.pointer()) {}
  ~Kept() {
    back(files::ITMMST, itm_, itm_at_);
    back(files::SRLMST, srl_, srl_at_);
  }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;

 private:
  static void back(KeyedFile& f, const std::string& copy, int32_t at) {
    const int code = ERRORCODE();
    const std::string text = ERROR();
    if (at > 0 && f.pointer() != at) f.get(at);
    f.restore(copy);
    set_error(Status::Error(code, text));
  }
  std::string itm_, srl_;
  int32_t itm_at_, srl_at_;
};

// Holds the item of `code` and reads it: 0, RECORD_NOT_FOUND or another file code.
int hold_item(std::string_view code) {
  CLEAR(ITM);
  ITM.CDGRP = code;
  files::ITMMST.hold();
  return files::ITMMST.get(ITM_KEY);
}

// Rewrites the held item; on failure the hold is given up. 0 or the file code.
int rewrite_item() {
  const int rc = files::ITMMST.put();
  if (rc != 0 && files::ITMMST.held()) files::ITMMST.release();
  return rc;
}

Outcome failed(std::string& message) {
  message = ERROR();
  return Outcome::FAILED;
}

// The serial-record part of a movement, for the item just read and held.
Outcome move_unit(const UnitMove& u, std::string& message) {
  KeyedFile& units = files::SRLMST;
  if (u.unit == Unit::PUT) {
    CLEAR(SRL);
    SRL.ITMCDGRP = ITM.CDGRP;
    SRL.SERIALNO = u.serial;
    return units.add() == 0 ? Outcome::DONE : failed(message);
  }
  if (find_unit(ITM.CDGRP.view(), u.serial) == 0) {
    if (u.unit == Unit::DROP) return Outcome::DONE;  // gone already (sold again)
    message = kUnitMissing;
    return Outcome::UNIT_MISSING;
  }
  return units.erase() == 0 ? Outcome::DONE : failed(message);
}

// One item's part of a movement: hold, read, change, rewrite. A failure leaves the taking back
// to the movement's unit of work.
Outcome apply(const ItemChange& c, std::string& message) {
  const int rc = hold_item(c.item);
  if (rc == RECORD_NOT_FOUND) {
    message = kItemMissing;
    return Outcome::ITEM_MISSING;
  }
  if (rc != 0) return failed(message);
  if (serialised(ITM.SERIAL))
    for (const UnitMove& u : c.units) {
      if (!u.moves()) continue;
      const Outcome o = move_unit(u, message);
      if (o != Outcome::DONE) {
        files::ITMMST.release();
        return o;
      }
    }
  const double stock = ITM.QTYBAL;
  if (c.cost) ITM.AVGCOST = divide(stock * ITM.AVGCOST + c.qty * *c.cost, c.qty + stock);
  ITM.QTYBAL = stock + c.delta;
  if (c.cost) ITM.RECNTCOST = *c.cost;
  if (c.sale) {
    ITM.LASTMOVEDON = c.date;
    ITM.LASTMOVEDQTY = c.qty;
  }
  return rewrite_item() == 0 ? Outcome::DONE : failed(message);
}

std::vector<ItemChange> changes_of(const Request& r) {
  const Rule& rule = rule_of(r.op);
  if (rule.change) {
    const int32_t was = whole(r.before.qty), now = whole(r.line.qty);
    // The old unit goes back the way it came, the new one the way the line moves it.
    const UnitMove old_unit{reverse(rule.unit), r.before.serial}, new_unit{rule.unit, r.line.serial};
    if (same_code(r.before.item, r.line.item)) {
      ItemChange c{.item = r.line.item, .delta = rule.sign * (now - was)};
      if (!same_code(r.before.serial, r.line.serial)) c.units = {old_unit, new_unit};
      return {c};
    }
    // The line's item was replaced: the old item gets its quantity and unit back, the new one
    // gives them (its unit must be in stock).
    return {ItemChange{.item = r.before.item, .delta = -rule.sign * was, .units = {old_unit}},
            ItemChange{.item = r.line.item, .delta = rule.sign * now, .units = {new_unit}}};
  }
  return {ItemChange{.item = r.line.item,
                     .delta = rule.sign * whole(r.line.qty),
                     .qty = r.line.qty,
                     .units = {UnitMove{rule.unit, r.line.serial}},
                     .sale = rule.sale,
                     .date = r.date,
                     .cost = rule.receive ? r.cost : std::nullopt}};
}

}  // namespace

// The movement's item changes inside the unit the caller opened (all or nothing over them:
// a movement that is not ok() leaves the unit to be taken back).
Movement move_in_unit(const Request& request) {
  const Kept kept;
  Movement m;
  for (const ItemChange& c : changes_of(request)) {
    if (c.empty()) continue;
    std::string text;
    const Outcome o = apply(c, text);
    if (o == Outcome::DONE) continue;
    m.outcome_ = o;
    m.message_ = text;
    if (o != Outcome::ITEM_MISSING) return m;
  }
  return m;
}

// Each movement has its own unit, nested in the caller's.
Movement move(const Request& request) {
  files::Unit unit{files::ITMMST, files::SRLMST};
  Movement m;
  if (unit.status() != 0) {
    m.outcome_ = failed(m.message_);
    return m;
  }
  m = move_in_unit(request);
  if (m.ok() && unit.commit() != 0) m.outcome_ = failed(m.message_);
  return m;
}

Movement move(const Request& request, const std::function<int()>& write) {
  files::Unit unit{files::ITMMST, files::SRLMST};
  Movement m;
  if (unit.status() != 0) {
    m.outcome_ = failed(m.message_);
    return m;
  }
  m = move_in_unit(request);
  if (!m.ok()) return m;
  if (write() != 0 || unit.commit() != 0) {  // the unit takes the movement back
    m.outcome_ = Outcome::WRITE_FAILED;
    m.message_ = ERROR();
  }
  return m;
}

void tell(const Movement& m) {
  if (m.message().empty()) return;
  MESSAGE = m.message();
  BEEP();
}

bool serialised(const Text<1>& flag) { return flag == "Y" || flag == "y"; }

bool same_code(std::string_view a, std::string_view b) { return cp437_upper(rtrim(a)) == cp437_upper(rtrim(b)); }

int32_t find_unit(std::string_view item, std::string_view serial) {
  if (rtrim(serial).empty()) return 0;
  KeyedFile& units = files::SRLMST;
  const std::string saved = units.snapshot();
  SRL.SERIALNO = serial;
  units.set(SRL_KEY1, SRL_KEY1);
  while (units.next() == 0 && same_code(SRL.SERIALNO.view(), serial))
    if (same_code(SRL.ITMCDGRP.view(), item)) return units.pointer();
  units.restore(saved);
  return 0;
}

}  // namespace tillmora::stock
