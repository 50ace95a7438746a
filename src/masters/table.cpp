#include "masters/table.h"

#include <algorithm>
#include <cstdlib>

#include "files/text.h"
#include "shell/globals.h"

namespace tillmora {

Column column(int line, int col, Var v, Picture pic) {
  return Column{line, col, [v] { return v.get(); }, pic};
}
Column column(int line, int col, std::function<Value()> value, Picture pic) {
  return Column{line, col, std::move(value), pic};
}

Locator text_locator(Var field, int width, int row, int col) {
  return Locator{width, row, col, [field](const std::string& t) { field.set(Value(t)); }};
}

Locator number_locator(Var field, int width, int row, int col) {
  return Locator{width, row, col, [field](const std::string& t) {
                   // Digits only count; anything else typed reads as the number so far.
                   long v = 0;
                   for (char ch : t) {
                     if (ch < '0' || ch > '9') break;
                     v = v * 10 + (ch - '0');
                   }
                   field.set(Value(v));
                 }};
}

// ---------------------------------------------------------------------------------------------

Table::Table(TableSpec def) : def_(std::move(def)) {
  int fields = 0;
  for (const Item& it : def_.screen.items)
    if (it.kind == Item::Kind::Entry || it.kind == Item::Kind::Pause || it.kind == Item::Kind::List ||
        it.kind == Item::Kind::Menu)
      ++fields;
  def_.screen.items.push_back(list(def_.list_row, def_.list_col, def_.list_width, def_.rows, def_.lines, bar_));
  list_field_ = fields + 1;
}

int Table::abs_row(int row) const {
  return def_.screen.state.top + def_.list_row - 1 + (row - 1) * def_.lines;
}
int Table::abs_col(int col) const { return def_.screen.state.left + col - 1; }

void Table::show_row(int row) {
  const int top = abs_row(row);
  // The row's own area first, so that a shorter value leaves nothing of the one before.
  BLANK(top, abs_col(def_.list_col), def_.lines, def_.list_width);
  for (const Column& c : def_.columns) SHOW(top + c.line, abs_col(c.col), c.value(), c.pic);
}

void Table::blank_rows(int from) {
  if (from > def_.rows) return;
  BLANK(abs_row(from), abs_col(def_.list_col), (def_.rows - from + 1) * def_.lines, def_.list_width);
}

void Table::scroll_rows(int count) {
  SCROLL(abs_row(1), abs_col(def_.list_col), def_.rows * def_.lines, def_.list_width, count * def_.lines);
}

void Table::clear_buffer() { clear_record(file().layout(), file().record(), 0); }

bool Table::read_highlighted() {
  if (page_rows() == 0) return false;
  bar_.current = std::clamp(bar_.current, 1, page_rows());
  if (file().get(row_position(bar_.current)) == 0) return true;
  MESSAGE = ERROR();  // another station deleted it
  BEEP();
  refill();
  return false;
}

void Table::run_form(int request) {
  REQUEST = request;
  def_.form();
}

void Table::show_locator() {
  if (def_.locator.width <= 0) return;
  const int r = def_.screen.state.top + def_.locator.row - 1, c = abs_col(def_.locator.col);
  SHOW(r, c, fit(locator_text_, static_cast<std::size_t>(def_.locator.width)));
  if (locator_text_.empty())
    SETCURSOR();
  else
    SETCURSOR(r, c + static_cast<int>(locator_text_.size()));
}

void Table::run() {
  const int saved_request = REQUEST;
  const bool pick = saved_request == REQ_PICK;
  last_key_ = 0;
  locator_text_.clear();
  // A file that start-up could not open would list as empty and lead straight to the add form,
  // as if it held no records: say so instead, and leave as Esc does.
  if (!file().is_open()) {
    STOP("FILE NOT OPEN: " + file().file_name() + " - RUN REBUILD KEYS");
    last_key_ = ESC;
    return;
  }
  OPEN_SCREEN(def_.screen);
  ScreenGuard guard(def_.screen);  // closed however the table is left
  SETCURSOR();
  bar_.current = 1;
  highlight_ = 0;
  opening(pick);
  for (;;) {
    bar_.in_use = std::min<int32_t>({entries(), def_.rows, page_rows()});
    REQUEST = saved_request;
    highlight_ = 0;
    if (entries() == 0) {
      if (!def_.form) break;
      clear_buffer();
      run_form(REQ_ADD);
      const bool added = REQUEST == 0;
      if (added || entries() > 0) first_added(added);
      if (entries() == 0) {
        if (def_.on_empty_return) def_.on_empty_return();
        break;
      }
      // first_added() has placed the bar (the first row, or the record it highlights).
      bar_.in_use = std::min<int32_t>({entries(), def_.rows, page_rows()});
      REQUEST = saved_request;
    }
    // The key line is shown each turn: a form run from the table has had row 25 meanwhile.
    SHOW(25, 1, pick ? def_.pick_help : def_.normal_help);
    if (def_.before_wait) def_.before_wait();
    ALERT();
    ALERT(CTRL_ESC);
    ALERT(CTRL_ENTER);
    for (const TableKey& k : def_.keys) ALERT(k.key);
    show_locator();
    SELECT(list_field_);
    ACCEPT();
    const int key = KEYCODE();
    last_key_ = key;

    // The locator.
    if (is_printable_key(key) || key == BACKSPACE) {
      if (def_.locator.width <= 0) continue;
      if (key == BACKSPACE) {
        if (!locator_text_.empty()) locator_text_.pop_back();
      } else if (static_cast<int>(locator_text_.size()) < def_.locator.width) {
        locator_text_.push_back(static_cast<char>(key));
      }
      show_locator();
      def_.locator.set(locator_text_);
      if (KEYBOARD() || locator_text_.empty()) continue;  // more typed: search after the last
      locate();
      continue;
    }
    if (!locator_text_.empty()) {
      locator_text_.clear();
      show_locator();
    }

    if (auto extra = std::find_if(def_.keys.begin(), def_.keys.end(), [&](const TableKey& k) { return k.key == key; });
        extra != def_.keys.end()) {
      if (extra->needs_record && !read_highlighted()) continue;
      extra->action();
      continue;
    }
    switch (key) {
      case INS:
        if (!def_.form) break;
        clear_buffer();
        run_form(REQ_ADD);
        if (REQUEST == 0) written(REQ_ADD);
        break;
      case ENTER:
        if (pick) {
          if (!read_highlighted()) break;
          REQUEST = 0;
          CLOSE_SCREEN(def_.screen);
          closed();
          return;
        }
        [[fallthrough]];
      case CTRL_ENTER:
        if (!def_.form || !read_highlighted()) break;
        run_form(REQ_CHANGE);
        if (REQUEST == 0) written(REQ_CHANGE);
        break;
      case DEL: {
        if (!def_.form || !read_highlighted()) break;
        if (def_.may_delete && !def_.may_delete()) break;
        const int32_t position = row_position(bar_.current);
        run_form(REQ_DELETE);
        if (REQUEST == 0) deleted(position);
        break;
      }
      case DOWN: down(); break;
      case UP: up(); break;
      case PGDN: page_down(); break;
      case PGUP: page_up(); break;
      case CTRL_PGDN: last_page(); break;
      case CTRL_PGUP: first_page(); break;
      case ESC:
      case CTRL_ESC:
        CLOSE_SCREEN(def_.screen);
        REQUEST = saved_request;
        closed();
        return;
      default: break;
    }
  }
  // The file stayed empty (or the table has no form): back with the caller's request.
  CLOSE_SCREEN(def_.screen);
  REQUEST = saved_request;
  closed();
}

// ---------------------------------------------------------------------------------------------
// A key of a keyed file: the page is read from the file itself, around its sequence position,
// which stands on the last record shown between keys.

KeyTable::KeyTable(KeyedFile& file, const Key& key, TableSpec def)
    : Table(std::move(def)), file_(file), key_(key) {}

int32_t KeyTable::entries() { return file_.records(key_); }

void KeyTable::rebuild() {
  const int rows = def().rows;
  page_.clear();
  file_.skip(rows - 1);
  if (file_.eof()) {  // not a full page from here: the last page
    file_.set(key_);
    file_.skip(-rows);
  } else {
    file_.skip(-(rows - 1));
  }
  for (int counter = 1; counter <= rows && !file_.eof(); ++counter) {
    if (file_.next() != 0) break;
    page_.push_back(file_.pointer());
    show_row(counter);
    if (file_.pointer() == highlight_) bar_.current = counter;
  }
  clear_buffer();
  blank_rows(static_cast<int>(page_.size()) + 1);
  bar_.current = std::clamp(bar_.current, 1, std::max(1, static_cast<int>(page_.size())));
}

bool KeyTable::opening(bool pick) {
  if (pick) {
    file_.set(key_, key_);
    if (file_.next() == 0 || file_.previous() == 0) highlight_ = file_.pointer();
    file_.skip(-1);
    rebuild();
    if (!page_.empty()) file_.get(page_[static_cast<std::size_t>(bar_.current - 1)]);
  } else {
    file_.set(key_);
    rebuild();
  }
  return !page_.empty();
}

void KeyTable::refill() {
  file_.skip(-static_cast<int32_t>(page_.size()));
  rebuild();
}

void KeyTable::down() {
  if (file_.eof()) return;
  if (file_.next() != 0) return;
  scroll_rows(1);
  if (static_cast<int>(page_.size()) >= def().rows) page_.erase(page_.begin());
  page_.push_back(file_.pointer());
  show_row(static_cast<int>(page_.size()));
}

void KeyTable::up() {
  const int rows = def().rows;
  file_.skip(-(rows - 1));
  if (!file_.bof()) {
    if (file_.previous() == 0) {
      scroll_rows(-1);
      if (static_cast<int>(page_.size()) >= rows) page_.pop_back();
      page_.insert(page_.begin(), file_.pointer());
      show_row(1);
    } else {
      file_.next();
    }
  }
  file_.skip(rows - 1);
}

void KeyTable::page_down() {
  if (file_.eof()) {
    bar_.current = static_cast<int>(page_.size());
    return;
  }
  rebuild();
}

void KeyTable::page_up() {
  const int rows = def().rows;
  file_.skip(-(rows - 1));
  if (file_.bof()) {
    bar_.current = 1;
    file_.skip(rows - 1);
    return;
  }
  file_.skip(-(rows + 1));
  rebuild();
}

void KeyTable::last_page() {
  bar_.current = static_cast<int>(page_.size());
  if (file_.eof()) return;
  file_.set(key_);
  file_.skip(-def().rows);
  rebuild();
}

void KeyTable::first_page() {
  file_.set(key_);
  bar_.current = 1;
  rebuild();
}

void KeyTable::locate() {
  file_.set(key_, key_);
  if (file_.next() == 0 || file_.previous() == 0) highlight_ = file_.pointer();
  file_.skip(-1);
  rebuild();
}

void KeyTable::written(int) {
  // The record the form wrote is in the buffer: the page is rebuilt around it, so that it stands
  // on the second row (or lower on the last page), highlighted.
  highlight_ = file_.pointer();
  file_.set(key_, key_);
  file_.skip(-1);
  rebuild();
}

void KeyTable::deleted(int32_t) {
  file_.skip(-def().rows);
  rebuild();
}

void KeyTable::first_added(bool) {
  file_.set(key_);
  rebuild();
  bar_.current = 1;
}

// ---------------------------------------------------------------------------------------------
// An in-memory list of record positions: the whole list is built when the table opens and paged
// in memory, each shown row reading its record by position.

ListTable::ListTable(ListSource source, TableSpec def) : Table(std::move(def)), source_(std::move(source)) {}

void ListTable::build() {
  ++revision_;
  list_.clear();
  source_.build(list_);
  sort();
}

void ListTable::sort() {
  if (!source_.sort_text) return;
  std::stable_sort(list_.begin(), list_.end(),
                   [](const ListEntry& a, const ListEntry& b) { return a.sort < b.sort; });
}

int32_t ListTable::row_position(int row) const {
  return list_[static_cast<std::size_t>(top_ + row - 1)].position;
}

int ListTable::page_rows() const {
  return std::clamp(static_cast<int>(list_.size()) - top_, 0, def().rows);
}

void ListTable::show_page() {
  const int rows = def().rows;
  const int n = static_cast<int>(list_.size());
  top_ = std::clamp(top_, 0, std::max(0, n - rows));
  int shown = 0;
  for (int r = 1; r <= rows && top_ + r - 1 < n; ++r) {
    const ListEntry& e = list_[static_cast<std::size_t>(top_ + r - 1)];
    if (file().get(e.position) != 0) {
      // Gone meanwhile: the list is built again.
      MESSAGE = ERROR();
      BEEP();
      build();
      top_ = std::clamp(top_, 0, std::max(0, static_cast<int>(list_.size()) - rows));
      show_page();
      return;
    }
    show_row(r);
    if (e.position == highlight_) bar_.current = r;
    shown = r;
  }
  clear_buffer();
  blank_rows(shown + 1);
  bar_.current = std::clamp(bar_.current, 1, std::max(1, shown));
}

bool ListTable::opening(bool) {
  top_ = 0;
  bar_.current = 1;
  build();
  show_page();
  return !list_.empty();
}

void ListTable::refill() {
  build();
  show_page();
}

void ListTable::down() {
  const int n = static_cast<int>(list_.size()), rows = def().rows;
  if (top_ + rows >= n) return;
  ++top_;
  scroll_rows(1);
  if (file().get(row_position(rows)) == 0) show_row(rows);
  clear_buffer();
}

void ListTable::up() {
  if (top_ == 0) return;
  --top_;
  scroll_rows(-1);
  if (file().get(row_position(1)) == 0) show_row(1);
  clear_buffer();
}

void ListTable::page_down() {
  const int n = static_cast<int>(list_.size()), rows = def().rows;
  if (top_ + rows >= n) {
    bar_.current = page_rows();
    return;
  }
  top_ += rows;
  show_page();
}

void ListTable::page_up() {
  if (top_ == 0) {
    bar_.current = 1;
    return;
  }
  top_ -= def().rows;
  show_page();
}

void ListTable::last_page() {
  top_ = static_cast<int>(list_.size());
  show_page();
  bar_.current = page_rows();
}

void ListTable::first_page() {
  top_ = 0;
  show_page();
  bar_.current = 1;
}

void ListTable::written(int request) {
  // The record the form wrote is in the buffer; a changed record's entry is replaced where it
  // stands (the list keeps the order it was read in), a new one is added, and the page shows it
  // highlighted.
  ++revision_;
  const int32_t pos = file().pointer();
  ListEntry entry{pos, source_.sort_text ? source_.sort_text() : std::string()};
  auto stands = list_.end();
  if (request == REQ_CHANGE) {
    const int32_t old = row_position(bar_.current);
    stands = std::find_if(list_.begin(), list_.end(), [&](const ListEntry& e) { return e.position == old; });
  }
  if (stands != list_.end())
    *stands = std::move(entry);
  else
    list_.push_back(std::move(entry));
  sort();
  const auto it = std::find_if(list_.begin(), list_.end(), [&](const ListEntry& e) { return e.position == pos; });
  const int index = static_cast<int>(it - list_.begin());
  const int rows = def().rows;
  if (index < top_ || index >= top_ + rows) top_ = index;
  highlight_ = pos;
  show_page();
}

void ListTable::deleted(int32_t position) {
  ++revision_;
  list_.erase(std::remove_if(list_.begin(), list_.end(), [&](const ListEntry& e) { return e.position == position; }),
              list_.end());
  show_page();
}

}  // namespace tillmora
