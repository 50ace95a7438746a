// The table engine: a window that lists one page of records and lets the operator move through
// them, find one by typing, pick one, and add, change or delete records through an update form.
// Two sources feed it: a key of a keyed file (KeyTable, paging through the file itself) and an
// in-memory list of record positions (ListTable: serial numbers, document lines). A table
// procedure is a declaration of its screen, columns, locator, form and extra keys.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/keyed_file.h"
#include "screen/screen.h"

namespace tillmora {

// One value shown in a table row: at a line of the record's row (0 = first) and a window column.
struct Column {
  int line = 0, col = 1;
  std::function<Value()> value;
  Picture pic;
};
Column column(int line, int col, Var v, Picture pic);
Column column(int line, int col, std::function<Value()> value, Picture pic);

// A key the table handles besides the standard ones (print keys, Alt_P).
struct TableKey {
  int key = 0;
  std::function<void()> action;
  bool needs_record = true;  // the highlighted record is read into the buffer first
};

// The locator: typed text moved into the key field of the buffer, shown at a window position.
struct Locator {
  int width = 0;  // 0: no locator, printable keys are ignored
  int row = 0, col = 0;
  std::function<void(const std::string&)> set;
};
Locator text_locator(Var field, int width, int row, int col);
// Tables whose key starts with a number read the locator text as a number.
Locator number_locator(Var field, int width, int row, int col);

inline const char* const kPickHelp =
    " F1 - Help  Ins -Add  Enter -Choose  Ctrl_Enter -Change  Del -Delete  Esc -Exit ";
inline const char* const kNormalHelp =
    " F1 - Help     Ins -Add       Enter -Change        Del -Delete        Esc -Exit ";
// A document's line table is left back to its header: Esc is "Done".
inline const char* const kLinesPickHelp =
    " F1 - Help  Ins -Add  Enter -Choose  Ctrl_Enter -Change  Del -Delete  Esc -Done ";
inline const char* const kLinesNormalHelp =
    " F1 - Help     Ins -Add       Enter -Change        Del -Delete        Esc -Done ";

struct TableSpec {
  Screen screen;                 // the window; the engine adds the list field to it
  int list_row = 1, list_col = 1, list_width = 1;  // the list area's corner and width (window)
  int rows = 1, lines = 1;       // records per page, screen lines per record
  std::vector<Column> columns;
  Locator locator;
  std::function<void()> form;    // the update form; none: Ins, Ctrl_Enter and Del do nothing
  std::vector<TableKey> keys;
  std::function<bool()> may_delete;  // asked with the highlighted record in the buffer
  std::string pick_help = kPickHelp;
  std::string normal_help = kNormalHelp;
  std::function<void()> before_wait;      // each turn, before waiting for a key
  std::function<void()> on_empty_return;  // the file stayed empty after the form
};

class Table {
 public:
  explicit Table(TableSpec def);
  virtual ~Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // The table procedure: runs until the operator leaves (or picks, in pick mode).
  void run();
  // The key that ended the last run (ESC, CTRL_ESC, ENTER when a record was picked).
  int last_key() const { return last_key_; }
  const TableSpec& def() const { return def_; }

 protected:
  // Navigation, by source.
  virtual bool opening(bool pick) = 0;     // position and first page; false: nothing to list
  virtual int32_t entries() = 0;
  virtual int32_t row_position(int row) const = 0;  // record position of a page row (1-based)
  virtual int page_rows() const = 0;
  virtual void refill() = 0;               // the same page again (after a vanished record)
  virtual void down() = 0;                 // Down on the bottom row
  virtual void up() = 0;                   // Up on the top row
  virtual void page_down() = 0;
  virtual void page_up() = 0;
  virtual void last_page() = 0;
  virtual void first_page() = 0;
  virtual void locate() = 0;               // after the locator changed the buffer's key field
  virtual void written(int request) = 0;   // after the form wrote the record in the buffer
  virtual void deleted(int32_t position) = 0;
  // After the form of an empty table: `added` when it wrote the first record (another station
  // may have added records even when it did not).
  virtual void first_added(bool added) = 0;
  virtual void closed() {}                 // the table returns: what it holds is freed
  virtual KeyedFile& file() = 0;

  // For the sources.
  void show_row(int row);                  // the record in the buffer, in page row `row`
  void blank_rows(int from);               // page rows from..rows
  void scroll_rows(int count);             // the list area by whole rows (up when positive)
  void clear_buffer();
  ListBar bar_;
  int32_t highlight_ = 0;                  // the record to highlight at the next refill

 private:
  bool read_highlighted();                 // false (and the page rebuilt) when it is gone
  void run_form(int request);
  void show_locator();
  int abs_row(int row) const;              // screen row of a page row's first line
  int abs_col(int col) const;

  TableSpec def_;
  int list_field_ = 1;
  std::string locator_text_;
  int last_key_ = 0;
};

// A table over a key of a keyed file.
class KeyTable : public Table {
 public:
  KeyTable(KeyedFile& file, const Key& key, TableSpec def);

 protected:
  bool opening(bool pick) override;
  int32_t entries() override;
  int32_t row_position(int row) const override { return page_[static_cast<std::size_t>(row - 1)]; }
  int page_rows() const override { return static_cast<int>(page_.size()); }
  void refill() override;
  void down() override;
  void up() override;
  void page_down() override;
  void page_up() override;
  void last_page() override;
  void first_page() override;
  void locate() override;
  void written(int request) override;
  void deleted(int32_t position) override;
  void first_added(bool added) override;
  void closed() override { page_.clear(); }
  KeyedFile& file() override { return file_; }

 private:
  void rebuild();  // the page from the record after the file's position
  KeyedFile& file_;
  const Key& key_;
  std::vector<int32_t> page_;
};

// A table over an in-memory list of record positions, built when the table opens.
struct ListEntry {
  int32_t position = 0;
  std::string sort;  // the sort text
};

struct ListSource {
  KeyedFile* file = nullptr;
  // Appends the entries of the list (called when the table opens and when it is rebuilt).
  std::function<void(std::vector<ListEntry>&)> build;
  // The sort text of the record in the buffer (for entries the form adds); none: no sorting,
  // new entries go at the end.
  std::function<std::string()> sort_text;
};

class ListTable : public Table {
 public:
  ListTable(ListSource source, TableSpec def);
  const std::vector<ListEntry>& list() const { return list_; }
  // Changes each time the list is built again or an entry is written or deleted through the
  // form: what is worked out from the listed records stays good while it stays the same.
  uint64_t revision() const { return revision_; }
  KeyedFile* source_file() const { return source_.file; }

 protected:
  bool opening(bool pick) override;
  int32_t entries() override { return static_cast<int32_t>(list_.size()); }
  int32_t row_position(int row) const override;
  int page_rows() const override;
  void refill() override;
  void down() override;
  void up() override;
  void page_down() override;
  void page_up() override;
  void last_page() override;
  void first_page() override;
  void locate() override {}
  void written(int request) override;
  void deleted(int32_t position) override;
  // The list is not read again: the new record's entry is added to it, as for Ins.
  void first_added(bool added) override {
    if (added) written(1);
  }
  void closed() override { std::vector<ListEntry>().swap(list_); }
  KeyedFile& file() override { return *source_.file; }

 private:
  void build();
  void sort();
  void show_page();
  ListSource source_;
  std::vector<ListEntry> list_;
  int top_ = 0;  // index of the entry on the top row
  int32_t changed_from_ = 0;
  uint64_t revision_ = 0;
};

}  // namespace tillmora
