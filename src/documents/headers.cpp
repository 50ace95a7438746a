#include "documents/headers.h"

#include "documents/document.h"
#include "shell/globals.h"

namespace tillmora {

HeaderWrite write_header_in_unit(files::Unit& unit, Form& f, Long& number, Counter c,
                                 const std::function<int()>& also) {
  KeyedFile& headers = f.file();
  HeaderWrite w;
  if (REQUEST == REQ_ADD) {
    w.outcome = add_numbered(headers, number, c);
  } else {
    w.outcome = headers.put() == 0 ? Numbered::ADDED : Numbered::FAILED;
  }
  if (w.outcome == Numbered::ADDED) {
    w.position = headers.pointer();
    w.saved = headers.snapshot();
    if (also && also() != 0) w.outcome = Numbered::FAILED;
  }
  // A number found taken: the fresh counter is stored at once all the same.
  if (w.outcome != Numbered::FAILED && unit.commit() != 0) w.outcome = Numbered::FAILED;
  if (w.outcome == Numbered::FAILED) w.failure = ERROR();
  return w;
}

Check header_written(Form& f, const HeaderWrite& w, Field resume) {
  KeyedFile& headers = f.file();
  if (w.outcome != Numbered::ADDED) {
    if (w.outcome == Numbered::FAILED && headers.held()) headers.release();
    return numbered_outcome(w.outcome, w.failure, resume);
  }
  headers.restore(w.saved);
  f.position = w.position;
  f.saved = w.saved;
  return go_on();
}

// The header at the position the form opened on, its number given back when it is the latest,
// and its lines, in one unit of work.
static Check delete_document(Form& f, const NumberedHeader& h) {
  KeyedFile& file = f.file();
  const int32_t number = h.number;
  std::string error;
  const bool ok = run_unit({files::PRMMST, file, h.lines}, [&] {
    if (file.get(f.opened_at()) != 0 || file.erase() != 0) return false;
    give_back_number(h.counter, number);
    h.line_number = number;
    for (int32_t p : document_lines(h.lines, h.lines_key, [&] { return h.line_number == number; }))
      if (h.lines.get(p) != 0 || h.lines.erase() != 0) return false;
    return true;
  }, error);
  if (!ok) {
    STOP(error);
    return select(f.confirm_field());
  }
  REQUEST = 0;
  return leave();
}

Check save_header(Form& f, const NumberedHeader& h, const std::function<void()>& lines_table,
                  const std::function<void()>& saved, const std::function<bool()>& added) {
  if (REQUEST == REQ_DELETE) return delete_document(f, h);
  KeyedFile& file = f.file();
  // What a new header writes besides itself goes into its unit; a rewrite writes the header only.
  const std::function<int()> also = [&added] {
    if (REQUEST != REQ_ADD || !added || added()) return 0;
    return ERRORCODE() != 0 ? ERRORCODE() : -1;
  };
  if (Check c = write_header(f, h.number, h.counter, also, h.lines); c.next != Check::Next::GO_ON) return c;
  // The header as it is stored now.
  file.get(f.position);
  f.saved = file.snapshot();
  if (saved) saved();
  REQUEST = REQ_CHANGE;
  lines_table();
  // The table that called the form finds the header in its buffer, as it is stored now.
  file.get(f.position);
  REQUEST = 0;
  return leave();
}

namespace orders {

Check completion_flag(Text<1>& flag) {
  if (flag.blank()) flag = "N";
  if (flag == "Y" || flag == "N") {
    DISPLAY(flag);
    return go_on();
  }
  BEEP();
  return select(flag);
}

bool order_on_file(const Key& key, Text<1>& flag_field, Long& number_field, const char* flag, int32_t number,
                   int32_t position) {
  KeyedFile& file = key.file();
  return keeping_buffer(file, [&] {
    flag_field = flag;
    number_field = number;
    return file.get(key) == 0 && file.pointer() != position;
  });
}

const char* order_number_refused(const Key& key, Text<1>& flag_field, Long& number_field, const Text<1>& flag,
                                 int32_t number, int32_t position) {
  const bool completed = flag == "Y";
  if (!order_on_file(key, flag_field, number_field, completed ? "N" : "Y", number, position)) return nullptr;
  return completed ? kOpenOrderHasNumber : kCompletedOrderHasNumber;
}

Check refuse(Form& f, const char* message, Field field) {
  MESSAGE = message;
  f.show_message();
  BEEP();
  return select(field);
}

}  // namespace orders
}  // namespace tillmora
