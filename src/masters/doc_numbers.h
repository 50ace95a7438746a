// Document numbers: the counters of the company parameter record (record 1 of PRMMST.DAT) and
// the rules every document form follows to propose, take and give back a number. A counter is
// never written from an old copy of the record: each change holds record 1, reads it again,
// changes that one counter and rewrites it, so that no station rolls back another's counters.
#pragma once
#include <cstdint>

#include "files/fields.h"
#include "files/keyed_file.h"
#include "masters/form.h"

namespace tillmora {

enum class Counter { SONO, INVNO, QUONO, PONO, PURNO, WONO, RMANO, SRNO, PAYNO, RECDNO };

// The counter's field in the parameter record buffer.
Long& counter_field(Counter c);

// Reads the parameter record into its buffer (0 on success).
int read_parameters();

// Rule 1: the number to propose for a new document, the counter + 1 (reads the record).
int32_t propose_number(Counter c);

// Sets the counter to `value` at once (held re-read, that counter only, rewrite); the buffer
// holds the record as written. False (ERROR() tells why) when the record cannot be read or
// written.
bool store_counter(Counter c, int32_t value);

// Rule 2, on completing a new document's form: when the document in its buffer would repeat a
// unique key of a record other than `editing` (0 for a new one), the number moves to a fresh
// counter + 1, the counter is stored at once and false is returned (the form shows the new
// number and waits for the operator to confirm again); otherwise the counter takes the number
// and true is returned (the document may be added).
bool take_number(KeyedFile& documents, Long& number, Counter c, int32_t editing = 0);

// The add of a new document's header with its number: take_number, then the add. A number that
// another station took between the test and the add (the add refused as a duplicate) moves on
// like a duplicate found by the test.
enum class Numbered { ADDED, RENUMBERED, FAILED };
Numbered add_numbered(KeyedFile& documents, Long& number, Counter c);

// The same for a document form's write step: go_on() when added; when the number moved on, the
// new number is shown and the form goes back to `resume` for the operator to confirm it; a file
// error is shown and the form stays on `resume`.
Check add_numbered_in_form(KeyedFile& documents, Long& number, Counter c, int resume);

// Rule 3, deleting a document: the counter steps back by one when it equals `number`.
void give_back_number(Counter c, int32_t number);

// For receipts and payments made by other forms: the counter + 1, stored at once.
int32_t next_number(Counter c);

// For a document the program numbers by itself (the receipt of a cash payment, a deposit's
// receipt): adds the record in the buffer of `documents` under the next free number, the
// counter + 1 moved on past every number another station took meanwhile, and stores the counter
// (never lowering it). The caller's unit of work names PRMMST and `documents`. 0 or the file
// code; `number` holds the number the record was added under.
int add_next_numbered(KeyedFile& documents, Long& number, Counter c);

}  // namespace tillmora
