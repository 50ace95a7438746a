#include "masters/doc_numbers.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "files/records.h"
#include "files/unit.h"
#include "screen/screen.h"

namespace tillmora {

Long& counter_field(Counter c) {
  switch (c) {
    case Counter::SONO: return PRM.SONO;
    case Counter::INVNO: return PRM.INVNO;
    case Counter::QUONO: return PRM.QUONO;
    case Counter::PONO: return PRM.PONO;
    case Counter::PURNO: return PRM.PURNO;
    case Counter::WONO: return PRM.WONO;
    case Counter::RMANO: return PRM.RMANO;
    case Counter::SRNO: return PRM.SRNO;
    case Counter::PAYNO: return PRM.PAYNO;
    case Counter::RECDNO: return PRM.RECDNO;
  }
  return PRM.INVNO;
}

int read_parameters() { return files::PRMMST.get(1); }

// A LONG counter at its largest value has no next number: nothing goes past it (it would come
// back as a negative number), the operator is told instead.
constexpr int32_t kLargestNumber = std::numeric_limits<int32_t>::max();

static const char* document_word(Counter c) {
  switch (c) {
    case Counter::SONO: return "SALES ORDER";
    case Counter::INVNO: return "INVOICE";
    case Counter::QUONO: return "QUOTATION";
    case Counter::PONO: return "PURCHASE ORDER";
    case Counter::PURNO: return "PURCHASE";
    case Counter::WONO: return "WORK ORDER";
    case Counter::RMANO: return "RMA";
    case Counter::SRNO: return "SALES RETURN";
    case Counter::PAYNO: return "PAYMENT";
    case Counter::RECDNO: return "RECEIPT";
  }
  return "DOCUMENT";
}

std::string numbers_used_up(Counter c) {
  return std::string("NO ") + document_word(c) + " NUMBER LEFT AFTER " + std::to_string(kLargestNumber);
}

// Sets the error state to the used-up text.
static void used_up(Counter c) { set_error(Status::Error(DISK_FULL, numbers_used_up(c))); }

int32_t propose_number(Counter c) {
  read_parameters();
  if (counter_field(c) >= kLargestNumber) {
    STOP(numbers_used_up(c));
    return 0;
  }
  return counter_field(c) + 1;
}

// Holds record 1, reads it again and applies `change` to the fresh copy before rewriting it, in
// a unit of its own (nested in the caller's, which then names PRMMST): the unit's write lock on
// the file comes before the hold on every station, so a counter change never waits on a hold
// whose keeper waits for the file.
template <class Change>
static bool change_counter(Counter c, Change change) {
  files::Unit unit{files::PRMMST};
  if (unit.status() != 0) return unit.commit() == 0;  // reports why it could not start
  files::PRMMST.hold();
  if (files::PRMMST.get(1) != 0) return false;
  Long& field = counter_field(c);
  field = change(static_cast<int32_t>(field));
  if (files::PRMMST.put() != 0) {
    const Status failed = Status::Error(ERRORCODE(), ERROR());
    files::PRMMST.release();
    set_error(failed);
    return false;
  }
  return unit.commit() == 0;
}

// Every counter write but the give-back of a deleted document's number: the counter stays at or
// above what any station stored, so that a late station never brings back numbers in use.
static bool raise_counter(Counter c, int32_t value) {
  return change_counter(c, [&](int32_t counter) { return std::max(counter, value); });
}

// A number found taken: the next one after the stored counter, stored at once; none when the
// counter is at the largest number (the error state tells it).
static std::optional<int32_t> renumber(Counter c) {
  std::optional<int32_t> fresh;
  const bool stored = change_counter(c, [&](int32_t counter) {
    if (counter < kLargestNumber) fresh = counter + 1;
    return fresh.value_or(counter);
  });
  if (stored && !fresh) used_up(c);
  return stored ? fresh : std::nullopt;
}

bool store_counter(Counter c, int32_t value) { return raise_counter(c, value); }

bool take_number(KeyedFile& documents, Long& number, Counter c, int32_t editing) {
  const bool taken = documents.duplicate(editing);
  if (ERRORCODE() != 0) return false;  // the test failed: the error state tells why
  if (taken) {
    // Taken meanwhile (by another station, or a number set back below used ones).
    if (std::optional<int32_t> fresh = renumber(c)) number = *fresh;
    return false;
  }
  raise_counter(c, number);
  return true;
}

Numbered add_numbered(KeyedFile& documents, Long& number, Counter c) {
  {
    // The counter and the header commit together, or neither does.
    files::Unit unit{files::PRMMST, documents};
    if (unit.status() != 0) {
      unit.commit();
      return Numbered::FAILED;
    }
    int rc = DUPLICATE_KEY;
    const bool taken = documents.duplicate(0);
    if (ERRORCODE() != 0) return Numbered::FAILED;
    if (!taken) {
      if (!raise_counter(c, number)) return Numbered::FAILED;
      rc = documents.add();
      if (rc == 0) return unit.commit() == 0 ? Numbered::ADDED : Numbered::FAILED;
    }
    if (rc != DUPLICATE_KEY) return Numbered::FAILED;
  }
  // Taken by another station: the form shows counter + 1 for the operator to confirm.
  const std::optional<int32_t> fresh = renumber(c);
  if (!fresh) return Numbered::FAILED;
  number = *fresh;
  set_error(Status::Ok());
  return Numbered::RENUMBERED;
}

void give_back_number(Counter c, int32_t number) {
  change_counter(c, [&](int32_t counter) {
    return counter == number && counter > std::numeric_limits<int32_t>::min() ? counter - 1 : counter;
  });
}

int32_t next_number(Counter c) { return renumber(c).value_or(0); }

// How far a number the program takes by itself moves on before it gives up: only a unique key
// other than the number (which no later number clears) gets that far.
constexpr int kMostNumbersTaken = 10000;

int add_next_numbered(KeyedFile& documents, Long& number, Counter c) {
  files::Unit unit{files::PRMMST, documents};
  if (unit.status() != 0) return unit.commit();  // reports why it could not start
  if (int rc = read_parameters(); rc != 0) return rc;
  int32_t candidate = counter_field(c);
  for (int moved = 0;; ++moved) {
    if (moved == kMostNumbersTaken) {
      set_error(Status::Error(DUPLICATE_KEY));
      return DUPLICATE_KEY;
    }
    if (candidate >= kLargestNumber) {
      used_up(c);
      return ERRORCODE();
    }
    number = ++candidate;
    const bool taken = documents.duplicate(0);
    if (ERRORCODE() != 0) return ERRORCODE();
    if (taken) continue;
    const int rc = documents.add();
    if (rc == 0) break;
    if (rc != DUPLICATE_KEY) return rc;
  }
  if (!raise_counter(c, candidate)) return ERRORCODE();
  return unit.commit();
}

}  // namespace tillmora
