// Document numbers: the counters of the company parameter record (record 1 of PRMMST.DAT) and
// the rules every document form follows to propose, take and give back a number. A counter is
// never written from an old copy of the record: each change holds record 1, reads it again,
// changes that one counter and rewrites it, so that no station rolls back another's counters;
// and apart from the give-back of a deleted document's number a counter only moves forward.
#pragma once
#include <cstdint>
#include <string>

#include "files/fields.h"
#include "files/keyed_file.h"
#include "masters/form.h"

namespace tillmora {

enum class Counter { SONO, INVNO, QUONO, PONO, PURNO, WONO, RMANO, SRNO, PAYNO, RECDNO };

// The counter's field in the parameter record buffer.
Long& counter_field(Counter c);

// Reads the parameter record into its buffer (0 on success).
int read_parameters();

// Rule 1: the number to propose for a new document, the counter + 1 (reads the record). A
// counter at the largest LONG has no next number: the stop message says so (numbers_used_up)
// and 0 is proposed for the operator to replace. Every function below that would go past it
// fails with that text instead.
int32_t propose_number(Counter c);
std::string numbers_used_up(Counter c);

// Raises the counter to `value` at once (held re-read, that counter only, rewrite); a counter
// already higher, stored by another station, stays. The buffer holds the record as written.
// False (ERROR() tells why) when the record cannot be read or written. Inside a unit of work,
// the unit names PRMMST.
bool store_counter(Counter c, int32_t value);

// Rule 2, on completing a new document's form: when the document in its buffer would repeat a
// unique key of a record other than `editing` (0 for a new one), the number moves to a fresh
// counter + 1, the counter is stored at once and false is returned (the form shows the new
// number and waits for the operator to confirm again); otherwise the counter takes the number
// and true is returned (the document may be added).
bool take_number(KeyedFile& documents, Long& number, Counter c, int32_t editing = 0);

// The add of a new document's header with its number: the duplicate test, the counter and the
// add in one unit of work (nested in the caller's, which then names PRMMST and `documents`), so
// that the header and its counter commit together. A number found taken moves on to a fresh
// counter + 1, stored at once, and RENUMBERED is returned for the operator to confirm it.
enum class Numbered { ADDED, RENUMBERED, FAILED };
Numbered add_numbered(KeyedFile& documents, Long& number, Counter c);

// Rule 3, deleting a document: the counter steps back by one when it equals `number`.
void give_back_number(Counter c, int32_t number);

// The counter + 1, stored at once (0 when none is left). The number is not tested against the documents, and another
// station may add under it before the caller does: a document the program numbers by itself
// is added through add_next_numbered.
int32_t next_number(Counter c);

// For a document the program numbers by itself (the receipt of a cash payment, a deposit's
// receipt): adds the record in the buffer of `documents` under the next free number, the
// counter + 1 moved on past every number another station took meanwhile, and stores the counter
// (never lowering it). The caller's unit of work names PRMMST and `documents`. 0 or the file
// code; `number` holds the number the record was added under.
int add_next_numbered(KeyedFile& documents, Long& number, Counter c);

}  // namespace tillmora
