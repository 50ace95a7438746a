#include "masters/form.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "files/text.h"
#include "files/unit.h"
#include "maintenance/journal_history.h"
#include "shell/globals.h"

namespace tillmora {

static int count_fields(const Screen& s) {
  int n = 0;
  for (const Item& it : s.items)
    if (it.kind == Item::Kind::Entry || it.kind == Item::Kind::Pause || it.kind == Item::Kind::List ||
        it.kind == Item::Kind::Menu)
      ++n;
  return n;
}

// The key of every update form that shows the journal's history of the record on the screen.
static constexpr int kHistoryKey = ALT_H;

// The history of the record the form shows, in a window; nothing changes.
static void show_history(KeyedFile& f, int32_t position) {
  std::vector<std::string> lines;
  if (position <= 0) {
    lines.push_back("A new record: it has no history yet.");
  } else if (journal::record_history(f, position, screen::text_window_columns, lines) != 0) {
    lines = {"The history cannot be read:", ERROR()};
  } else {
    lines.insert(lines.begin(), {f.file_name() + " record " + std::to_string(position), ""});
  }
  screen::text_window(" History ", lines, true);
}

Form::Form(FormSpec def) : def_(std::move(def)) {
  write_field_ = count_fields(def_.screen) - 1;
  confirm_ = write_field_ + 1;
  key_field_ = def_.key_field.number_on(def_.screen);
  start_on_change_ = def_.start_on_change.number_on(def_.screen);
  checks_.resize(std::max(write_field_, 0));
  for (FieldCheck& c : def_.checks) {
    const int field = c.field.number_on(def_.screen);
    if (field < 2 || field >= write_field_) throw std::logic_error("a form's check belongs to one of its entry fields");
    if (checks_[field]) throw std::logic_error("two checks for one field of a form");
    checks_[field] = std::move(c.check);
  }
  def_.checks.clear();
}

void Form::show_message() {
  if (def_.message_row <= 0) return;
  const auto& st = def_.screen.state;
  SHOW(st.top + def_.message_row - 1, st.left + def_.message_col - 1, centre(MESSAGE.trimmed(), 30));
}

static const char* request_message() {
  switch (REQUEST) {
    case REQ_ADD: return "Record will be Added";
    case REQ_CHANGE: return "Record will be Changed";
    case REQ_DELETE: return "Press Enter to Delete";
    default: return "";
  }
}

void Form::run() {
  KeyedFile& f = file();
  OPEN_SCREEN(def_.screen);
  ScreenGuard guard(def_.screen);  // closed however the form is left
  SETCURSOR();
  saved = f.snapshot();
  if (REQUEST == REQ_ADD) position = 0;
  if (REQUEST == REQ_CHANGE) position = f.pointer();
  opened_at_ = f.pointer();
  opening_ = true;
  MESSAGE = request_message();
  DISPLAY();
  SELECT();
  // A form that adds, changes or deletes a record (not a report's prompt) shows its history.
  const bool on_record = REQUEST == REQ_ADD || REQUEST == REQ_CHANGE || REQUEST == REQ_DELETE;
  const int32_t record = REQUEST == REQ_ADD ? 0 : opened_at_;
  for (;;) {
    SHOW(25, 1, def_.help_line);
    show_message();
    if (def_.before_wait) def_.before_wait(*this);
    ALERT();
    ALERT(CTRL_ENTER);
    ALERT(CTRL_ESC);
    for (const FormKey& k : def_.keys) ALERT(k.key);
    if (on_record) ALERT(kHistoryKey);
    ACCEPT();
    const int field = FIELD();
    // The start field answers at once when the form opens: the key then is the caller's.
    key_ = opening_ && field == 1 ? ENTER : KEYCODE();
    if (key_ == CTRL_ESC) break;  // nothing written, REQUEST unchanged
    if (on_record && key_ == kHistoryKey) {
      show_history(f, record);
      DISPLAY();
      SELECT(field);
      continue;
    }
    if (auto it = std::find_if(def_.keys.begin(), def_.keys.end(), [&](const FormKey& k) { return k.key == key_; });
        it != def_.keys.end()) {
      it->action();
      DISPLAY();
      SELECT(field);
      continue;
    }
    MESSAGE = request_message();
    current_ = field;
    int end = field;
    if (key_ == CTRL_ENTER) {
      UPDATE();
      end = confirm_;
    }
    bool leaving = false;
    for (int fld = field; fld <= end; ++fld) {
      Check c = run_check(fld);
      if (c.next == Check::Next::RETURN) {
        leaving = true;
        break;
      }
      if (c.next == Check::Next::SELECT) {
        const int to = c.field.number_on(def_.screen);
        // A check that skips ahead (a field that does not apply) lets the range go on from there.
        if (end > field && to > fld && to <= end) {
          fld = to - 1;
          continue;
        }
        SELECT(to);
        break;
      }
    }
    if (leaving) break;
  }
  CLOSE_SCREEN(def_.screen);
}

Check Form::run_check(int field) {
  const bool backwards = key_ == ESC || key_ == UP || key_ == SHIFT_TAB;
  if (field == 1) {
    if (!opening_ && backwards) return leave();  // Esc on the first field
    opening_ = false;
    if (REQUEST == REQ_DELETE) return select(confirm_field());
    if (REQUEST == REQ_CHANGE && start_on_change_ != 2) return select(Field(start_on_change_));
    return go_on();
  }
  if (field == write_field_) {
    // Reached on the way back from the confirmation field: nothing is written then. A delete
    // has no fields to go back to; stepping into them would let a plain Enter run on and delete.
    if (backwards) return REQUEST == REQ_DELETE ? leave() : select(Field(write_field_ - 1));
    return def_.write ? def_.write(*this) : write_step();
  }
  if (field == confirm_) {
    if (key_ == ENTER || key_ == CTRL_ENTER) return select(Field(write_field_));
    BEEP();
    return select(confirm_field());
  }
  return checks_[field] ? checks_[field](*this) : go_on();
}

Check Form::reread_and_compare() {
  KeyedFile& f = file();
  const std::string edited = f.snapshot();
  f.hold();
  const int rc = f.get(position);
  if (rc == RECORD_NOT_FOUND) {  // deleted by another station: it will be added back
    f.restore(edited);
    REQUEST = REQ_ADD;
    return go_on();
  }
  if (rc != 0) {
    const std::string text = ERROR();
    f.restore(edited);
    STOP(text);
    return select(resume_field());
  }
  if (f.snapshot() != saved) {
    MESSAGE = "CHANGED BY ANOTHER STATION";
    f.release();
    saved = f.snapshot();  // the stored record replaces the operator's changes
    DISPLAY();
    BEEP();
    show_message();
    return select(Field(key_field_));
  }
  f.restore(edited);
  return go_on();
}

Field Form::resume_field() const { return Field(current_ >= write_field_ ? write_field_ - 1 : std::max(current_, 2)); }

Check Form::write_step() {
  KeyedFile& f = file();
  if (REQUEST == REQ_CHANGE) {
    Check c = reread_and_compare();
    if (c.next != Check::Next::GO_ON) return c;
  }
  if (REQUEST == REQ_DELETE && f.pointer() != opened_at_) {
    // A lookup of the form moved the current record: the record to delete is the one opened.
    const std::string edited = f.snapshot();
    f.get(opened_at_);
    f.restore(edited);
  }
  if (def_.before_write) def_.before_write(*this);
  int rc = 0;
  std::string text;
  {
    // What goes with the record's write commits with it, or neither does.
    std::optional<files::Unit> unit;
    if (def_.with_write) unit.emplace(std::initializer_list<std::reference_wrapper<KeyedFile>>{f});
    rc = REQUEST == REQ_ADD ? f.add() : REQUEST == REQ_CHANGE ? f.put() : f.erase();
    if (rc == 0 && def_.with_write) rc = def_.with_write(*this);
    if (rc == 0 && unit) rc = unit->commit();
    if (rc != 0) text = ERROR();
  }
  if (rc != 0) {
    // Shown, and the form stays open where the operator was, with its request.
    if (f.held()) f.release();
    STOP(text);
    return select(resume_field());
  }
  if (REQUEST == REQ_ADD) position = f.pointer();
  saved = f.snapshot();
  REQUEST = 0;
  if (def_.after_write) def_.after_write(*this);
  REQUEST = 0;
  return leave();
}

Check Form::key_test(const Key& key, Field field, bool refuse_blank) {
  KeyedFile& f = key.file();
  if (refuse_blank && f.key_blank(key)) {
    BEEP();
    return select(field);
  }
  const bool taken = keeping_buffer(f, [&] { return f.get(key) == 0 && f.pointer() != position; });
  if (taken) {
    MESSAGE = "CREATES DUPLICATE KEY";
    show_message();
    BEEP();
    return select(field);
  }
  return go_on();
}

bool pick(const std::function<void()>& table) {
  const int saved = REQUEST;
  REQUEST = REQ_PICK;
  table();
  const bool chosen = REQUEST == 0;
  REQUEST = saved;
  return chosen;
}

bool lookup_or_pick(const Key& key, const std::function<void()>& table) {
  if (key.file().get(key) == 0) return true;
  return pick(table);
}

}  // namespace tillmora
