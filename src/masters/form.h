// The update-form engine: one record of one file as a screen of entry fields, added, changed or
// deleted through the field cycle (checks run as fields are completed, Ctrl_Enter checks every
// remaining field), the write step with hold, re-read and whole-record compare, and the delete
// confirmation. A form procedure is a declaration of its screen and its field checks; document
// forms replace the write step and add keys, lookups and line tables through the same hooks.
//
// Fields: 1 the invisible start field, then the entry fields, then the invisible write field and
// the delete-confirmation pause field (the last two). Checks name the fields they belong to and
// the fields they select (the variable an entry edits, or its tag: see `Field`), so that a field
// added or removed moves no check; a check whose field the screen lacks fails when the form is
// made, and a selected field the screen lacks fails when it is selected.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/keyed_file.h"
#include "screen/screen.h"

namespace tillmora {

// What a field check tells the field cycle.
struct Check {
  enum class Next { GO_ON, SELECT, RETURN };
  Next next = Next::GO_ON;
  Field field{0};
};
inline Check go_on() { return {}; }
// Back to the field cycle with `field` current.
inline Check select(Field field) { return {Check::Next::SELECT, field}; }
// The form returns (REQUEST as the check left it).
inline Check leave() { return Check{Check::Next::RETURN}; }

struct FormKey {
  int key = 0;
  std::function<void()> action;  // the form is redrawn afterwards and editing resumes in place
};

inline const char* const kFormHelp =
    " [F1 - Help]           [Esc - Goto Previous field]          [Ctrl_Esc - Exit]   ";

class Form;

// The check of one entry field: run when the operator completes the field, and for each field
// that Ctrl_Enter passes over.
struct FieldCheck {
  Field field;
  std::function<Check(Form&)> check;
};

struct FormSpec {
  KeyedFile* file = nullptr;
  Screen screen;
  int message_row = 0, message_col = 0;  // the status message (window position); 0: none
  // Where "CHANGED BY ANOTHER STATION" puts the cursor, and the first field of a change; both
  // the first entry field (number 2, after the start field) unless named.
  Field key_field{2};
  Field start_on_change{2};
  // The checks of the entry fields, one per field at most; the engine runs those of the start,
  // write and confirmation fields itself.
  std::vector<FieldCheck> checks;
  std::vector<FormKey> keys;
  std::function<void(Form&)> before_wait;   // each cycle, before waiting for input
  std::function<void(Form&)> before_write;  // just before the record is added, rewritten or deleted
  std::function<void(Form&)> after_write;   // after a completed write, before returning
  // Writes in the form's own file that go with the record's add, rewrite or delete: run right
  // after it, while the saved copy is still the record as it was stored, and committed with it in
  // one unit of work. 0 or the file code.
  std::function<int(Form&)> with_write;
  // Replaces the standard write step (document forms).
  std::function<Check(Form&)> write;
  std::string help_line = kFormHelp;
};

class Form {
 public:
  explicit Form(FormSpec def);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // The form procedure, on the file's buffer and REQUEST (1 add, 2 change, 3 delete). Returns
  // with REQUEST 0 after a completed write or delete, unchanged otherwise.
  void run();

  KeyedFile& file() const { return *def_.file; }
  // The delete-confirmation field (a delete's write step that fails goes back to it).
  Field confirm_field() const { return Field(confirm_); }
  int key() const { return key_; }  // the key that ended the field being checked
  // Where a change starts (the instance may decide per record, before running the form).
  void set_start_on_change(Field field) { start_on_change_ = field.number_on(def_.screen); }
  // The record position the buffer held when the form opened (what a delete removes).
  int32_t opened_at() const { return opened_at_; }
  // Where the operator goes on after a write that failed: the field the range of checks began
  // on, or the last entry field when that was the write or the confirmation field.
  Field resume_field() const;

  // The record position being edited (0 for an add); kept between runs of the form.
  int32_t position = 0;
  // The saved copy of the record, for the changed-by-another-station test.
  std::string saved;

  // The standard write step: re-read and compare on a change, add / rewrite / delete, a file
  // error shown and the form kept open on the current field.
  Check write_step();
  // Holds and re-reads the record at `position` and compares it with the saved copy: GO_ON when
  // it may be written (the edited values back in the buffer; REQUEST 1 when it is gone), SELECT
  // when another station changed it (shown, released, taken as the new saved copy).
  Check reread_and_compare();
  // The key test of a key field: blank refused (beep), a value that another record of `key`
  // already has refused with "CREATES DUPLICATE KEY"; the buffer keeps the edited values.
  Check key_test(const Key& key, Field field, bool refuse_blank = true);
  // Shows the status message centred in its 30 columns.
  void show_message();

 private:
  Check run_check(int field);

  FormSpec def_;
  std::vector<std::function<Check(Form&)>> checks_;  // by field number
  int key_field_ = 0, start_on_change_ = 0;
  int write_field_ = 0, confirm_ = 0;
  int current_ = 0;  // the field the operator was on when the current range of checks began
  int key_ = 0;
  int32_t opened_at_ = 0;
  bool opening_ = true;
};

// Runs a table as a pick list (REQUEST 4, restored afterwards); true when a record was chosen
// (it is then in that table's file buffer).
bool pick(const std::function<void()>& table);

// Looks `key` up with the value already in its file's buffer; when there is none, offers the
// pick list. True when a record is in the buffer afterwards (found or chosen).
bool lookup_or_pick(const Key& key, const std::function<void()>& table);

// The check of a code field that names a record of another file: the code is looked up through
// `key`, whose field in that file's buffer is `key_field`; a code not on file opens the pick list
// `table`, and the chosen record's code replaces it. Nothing chosen: the code's field is selected
// again.
template <std::size_t N, std::size_t M>
Check code_on_file(Text<N>& code, const Key& key, Text<M>& key_field, void (*table)()) {
  key_field = code;
  if (!lookup_or_pick(key, table)) return select(code);
  code = key_field;
  DISPLAY(code);
  return go_on();
}

// The record buffer of `file` is kept across `fn` (a lookup in the same file).
template <class Fn>
auto keeping_buffer(KeyedFile& file, Fn fn) {
  const std::string copy = file.snapshot();
  auto r = fn();
  file.restore(copy);
  return r;
}

}  // namespace tillmora
