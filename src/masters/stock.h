// The stock and serial-number rules of the documents. Every change of an item's quantity on hand
// (ITM:QTYBAL, with the last-sale and cost fields) and every serial record that a document line
// adds or removes goes through move(). It touches ITMMST.DAT and SRLMST.DAT only.
//
// Rules:
// - A quantity moves by its whole part, cut toward zero (2.5 moves 2, -2.5 moves -2), so that
//   adding and removing the same line balance.
// - Each movement of an item holds it, reads it again, applies the change and rewrites it: two
//   stations moving the same item at once lose nothing. An item that cannot be read is never
//   rewritten: its movement is skipped (ITEM_MISSING) and the operator is to be told.
// - Serial records move only for a serialised item (ITM:SERIAL "Y" or "y", as stored when the
//   movement reads it) and a line that carries a serial number. The unit taken out is always one
//   of the line's item: a unit of another item with the same serial number is never touched.
//   The unit is taken under the item's hold, so two stations cannot sell one unit twice.
// - Only item records are held, never while waiting for the operator; an item held and rewritten
//   stays held until the unit of work ends. The caller holds no item record when it moves stock.
// - The ITM and SRL buffers (and the current records of both files) are left as they were; a
//   caller that shows the new stock reads the item again. The sequence of SRLMST.DAT is not kept.
//
// A line write and its movement succeed or fail together, and with everything else the document
// operation writes: the caller opens one unit of work naming the line file, ITMMST, SRLMST and
// every other file the operation writes (the header whose amount follows the lines, say), and
// shows its messages only after the unit has ended, never waiting for a key inside it:
//
//     // in a line form's write step, after the hold-and-compare of a change:
//     stock::Movement m;
//     {
//       files::Unit unit{files::INVITM, files::ITMMST, files::SRLMST, files::INVOICE};
//       m = stock::move({.op = stock::Op::INVOICE_LINE_ADDED,
//                        .line = stock::line(INI.ITMCDGRP, INI.QTY, INI.SERIALNO),
//                        .date = INV.DATE},
//                       [] { return files::INVITM.add(); });
//       if (m.ok() && store_amount() == 0) unit.commit();  // else: nothing moved or written
//     }
//     switch (m.outcome()) {
//       case stock::Outcome::DONE: break;
//       case stock::Outcome::ITEM_MISSING: stock::tell(m); break;     // the line is written
//       case stock::Outcome::UNIT_MISSING: stock::tell(m); return select(SERIAL_FIELD);
//       default: STOP(m.message()); return select(current_field);     // nothing moved or written
//     }
//
// move(request, write) runs the write only after a movement that is ok(), inside a unit of its
// own nested in the caller's (ITMMST and SRLMST): a failed write takes the movement back (outcome
// WRITE_FAILED, message the file layer's error text). move(request) alone moves all or nothing of
// its items the same way. Outside any unit, move() commits ITMMST and SRLMST by itself, and a line
// write then fails ("FILE NOT IN UNIT OF WORK"): the caller is to open the unit. A line form that
// does several movements for one write (a change that replaced the item) gets them from one
// request; a document deleting its lines pairs each line's erase with that line's movement, all in
// the document's unit.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/records.h"

namespace tillmora::stock {

// The document operations that move stock. Quotation, sales order, purchase order and work
// order lines move nothing.
enum class Op : uint8_t {
  INVOICE_LINE_ADDED,     // - qty; ITM:LASTMOVEDON := date, ITM:LASTMOVEDQTY := qty; unit out
  INVOICE_LINE_CHANGED,   // + old qty - new qty; another unit: the old one back, the new one out
  INVOICE_LINE_DELETED,   // + qty; unit back (also each line of an abandoned or deleted invoice)
  PURCHASE_LINE_ADDED,    // + qty; ITM:AVGCOST and ITM:RECNTCOST when a cost is given; unit in
  PURCHASE_LINE_CHANGED,  // - old qty + new qty; another unit: the old one removed, the new one in
  PURCHASE_LINE_DELETED,  // - qty; the unit's record removed when it is still there
  PURCHASE_DELETED,       // - qty for a line of a deleted purchase; serial records stay
  RETURN_LINE_ADDED,      // + qty; unit in
  RETURN_LINE_CHANGED,    // - old qty + new qty; another unit: the old one removed, the new one in
  RETURN_LINE_DELETED,    // - qty; the unit's record removed when it is still there
  RMA_LINE_ADDED,         // - qty; unit out
  RMA_LINE_CHANGED,       // + old qty - new qty; another unit: the old one back, the new one out
  RMA_LINE_RETURNED,      // + qty; unit back (return date filled in and confirmed)
  RMA_LINE_DELETED,       // + qty; unit back (for a line deleted while its item is still away)
};

// A document line as it moves stock.
struct Line {
  std::string item;    // the item code (ITM:CDGRP)
  double qty = 0;      // the line's quantity; its whole part moves
  std::string serial;  // the unit's serial number; blank when the line has none
};
template <std::size_t A, std::size_t B>
Line line(const Text<A>& item, double qty, const Text<B>& serial) {
  return Line{item.str(), qty, serial.str()};
}
template <std::size_t A>
Line line(const Text<A>& item, double qty) {
  return Line{item.str(), qty, {}};
}

struct Request {
  Op op{};
  Line line;       // the line as it is written (for a change: as it is now)
  Line before;     // the *_CHANGED operations: the line as it was stored; when its item differs,
                   // the old item gets the old quantity back and the new item gives the new one.
                   // When the item or the serial number differs, the old unit goes back as a
                   // deleted line's would and the new unit moves as an added line's (a unit
                   // taken out must be in stock for the line's item: UNIT_MISSING otherwise)
  int32_t date = 0;            // INVOICE_LINE_ADDED: the invoice date, the item's last sale
  std::optional<double> cost;  // PURCHASE_LINE_ADDED: the unit cost received; averaged into
                               // ITM:AVGCOST and set as ITM:RECNTCOST (ignored by other ops)
};

enum class Outcome : uint8_t {
  DONE,          // everything moved
  ITEM_MISSING,  // an item was not on file: its part was skipped, the rest moved
  UNIT_MISSING,  // the line's unit is not in stock for its item: nothing moved
  FAILED,        // a file error: nothing moved (message: the error text)
  WRITE_FAILED,  // move(request, write): the write failed and the movement was taken back
};

class Movement {
 public:
  Outcome outcome() const { return outcome_; }
  // DONE or ITEM_MISSING: the line may stand (move(request, write) has written it).
  bool ok() const { return outcome_ == Outcome::DONE || outcome_ == Outcome::ITEM_MISSING; }
  // What to tell the operator: "" after DONE; at most 30 characters but for file error texts.
  const std::string& message() const { return message_; }
 private:
  friend Movement move(const Request&);
  friend Movement move(const Request&, const std::function<int()>&);
  friend Movement move_in_unit(const Request&);
  Outcome outcome_ = Outcome::DONE;
  std::string message_;
};

// Moves the stock of one document operation.
Movement move(const Request& request);
// The same, paired with the line's write (its add, put or erase, returning the file code): the
// write runs only after a movement that is ok(), and a failed write leaves nothing moved.
Movement move(const Request& request, const std::function<int()>& write);

// Shows a movement's message in the status message (MESSAGE) with a beep; nothing after DONE.
void tell(const Movement& m);

// The messages of the outcomes that are not file errors.
inline constexpr const char* kItemMissing = "ITEM MISSING: STOCK NOT MOVED";
inline constexpr const char* kUnitMissing = "SERIAL # NOT IN STOCK";

// "Y" or "y": the item's units carry serial numbers.
bool serialised(const Text<1>& flag);

// Item codes and serial numbers name the same thing when they are equal as keys compare them:
// without regard to case, trailing blanks ignored.
bool same_code(std::string_view a, std::string_view b);

// The unit of `item` with the serial number `serial`, found through SRL:KEY1: its record
// position with the record in the SRL buffer; 0 (buffer unchanged) when that item has no such
// unit in stock (a blank serial number is never found).
int32_t find_unit(std::string_view item, std::string_view serial);

}  // namespace tillmora::stock
