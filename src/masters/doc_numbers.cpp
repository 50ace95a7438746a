#include "masters/doc_numbers.h"

#include "files/records.h"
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

int32_t propose_number(Counter c) {
  read_parameters();
  return counter_field(c) + 1;
}

// Holds record 1, reads it again and applies `change` to the fresh copy before rewriting it.
template <class Change>
static bool change_counter(Counter c, Change change) {
  files::PRMMST.hold();
  if (files::PRMMST.get(1) != 0) return false;
  Long& field = counter_field(c);
  field = change(static_cast<int32_t>(field));
  return files::PRMMST.put() == 0;
}

bool store_counter(Counter c, int32_t value) {
  return change_counter(c, [&](int32_t) { return value; });
}

bool take_number(KeyedFile& documents, Long& number, Counter c, int32_t editing) {
  if (documents.duplicate(editing)) {
    // Taken meanwhile (by another station, or a number set back below used ones).
    int32_t fresh = 0;
    change_counter(c, [&](int32_t counter) { return fresh = counter + 1; });
    number = fresh;
    return false;
  }
  store_counter(c, number);
  return true;
}

Numbered add_numbered(KeyedFile& documents, Long& number, Counter c) {
  if (!take_number(documents, number, c)) return Numbered::RENUMBERED;
  const int rc = documents.add();
  if (rc == 0) return Numbered::ADDED;
  if (rc != DUPLICATE_KEY) return Numbered::FAILED;
  int32_t fresh = 0;
  change_counter(c, [&](int32_t counter) { return fresh = counter + 1; });
  number = fresh;
  set_error(Status::Ok());
  return Numbered::RENUMBERED;
}

Check add_numbered_in_form(KeyedFile& documents, Long& number, Counter c, int resume) {
  switch (add_numbered(documents, number, c)) {
    case Numbered::ADDED: return go_on();
    case Numbered::RENUMBERED:  // taken meanwhile: the operator confirms the next number
      DISPLAY();
      BEEP();
      return select(resume);
    case Numbered::FAILED: break;
  }
  STOP(ERROR());
  return select(resume);
}

void give_back_number(Counter c, int32_t number) {
  change_counter(c, [&](int32_t counter) { return counter == number ? counter - 1 : counter; });
}

int32_t next_number(Counter c) {
  int32_t taken = 0;
  change_counter(c, [&](int32_t counter) { return taken = counter + 1; });
  return taken;
}

}  // namespace tillmora
