/*
 * Turns one record's journal entries into readable lines and finds which record a typed text
 * means. find_record gives a record number from digits, a live key lookup or, failing that, a scan
 * of the journal; record_history takes such a number and reads that record's entries. Both unpack
 * whole records from added and deleted entries, while shown_value formats the fields. find_record
 * overwrites the file's record buffer, whereas record_history formats from the entries' own data.
 */
#include "maintenance/journal_history.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "files/dates.h"
#include "files/fields.h"
#include "files/journal.h"
#include "files/key_codec.h"
#include "files/text.h"

namespace tillmora::journal {
namespace {

// The record layouts keep dates as day numbers in LONG fields whose names say so.
bool is_date(const FieldInfo& f) {
  const std::string_view n = f.name;
  // The size test must come first: for a name shorter than the suffix the subtraction would wrap
  // and substr would throw.
  auto ends = [&](std::string_view s) { return n.size() >= s.size() && n.substr(n.size() - s.size()) == s; };
  return f.kind == FieldKind::LONG && (ends("DATE") || ends("DT") || n == "LASTMOVEDON");
}

const char* change_word(files::Change k) {
  switch (k) {
    case files::Change::ADD: return "ADDED";
    case files::Change::PUT: return "CHANGED";
    case files::Change::DELETE: return "DELETED";
    case files::Change::NOTE: return "NOTE CHANGED";
  }
  return "?";
}

// "NAME: value" lines, the value shown blank as "(blank)"; a line longer than `width` is cut.
struct Lines {
  std::size_t width;
  // The caller's vector, held by reference, so it must outlive this object.
  std::vector<std::string>& out;
  void add(std::string line) {
    if (width && line.size() > width) line.resize(width);
    out.push_back(std::move(line));
  }
  static std::string or_blank(std::string v) { return v.empty() ? "(blank)" : v; }
  void field(const FieldInfo& f, const std::string& value) { add("    " + std::string(f.name) + ": " + or_blank(value)); }
  // On one line when it fits, else the value after on a line of its own.
  void change(const FieldInfo& f, const std::string& before, const std::string& after) {
    // With width 30, field NAME and two values of ten characters, the joined line takes
    // 4+4+2+10+4+10 = 34, so it is split into lines of 20 and 19.
    std::string line = "    " + std::string(f.name) + ": " + or_blank(before) + " -> " + or_blank(after);
    if (!width || line.size() <= width) return add(std::move(line));
    add("    " + std::string(f.name) + ": " + or_blank(before));
    add("      -> " + or_blank(after));
  }
};

bool all_digits(std::string_view s) {
  // An empty text is not a number, so find_record goes on to treat it as a key value.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The buffer's fields of the first key set from `value`, its parts separated by '/'; false when a
// numeric part is not a number or there are more parts than the key has.
bool set_key_value(const Layout& layout, unsigned char* rec, std::string_view value) {
  const KeyInfo& key = layout.keys[0];
  for (int c = 0; c < key.count; ++c) {
    std::string_view part = value;
    // Each part but the last ends at the next slash. When slashes run out the rest is empty, so
    // "12/7" for a three-part key gives 12, 7 and a blank or zero third part.
    if (c + 1 < key.count) {
      const std::size_t slash = value.find('/');
      part = value.substr(0, slash);
      value = slash == std::string_view::npos ? std::string_view{} : value.substr(slash + 1);
    } else if (value.find('/') != std::string_view::npos && key.count > 1) {
      // A slash left in the last part means too many parts. A key of one part skips this test, so
      // its text may contain slashes.
      return false;
    }
    const FieldInfo& f = layout.fields[key.component[c]];
    unsigned char* at = rec + f.offset;
    const std::string_view t = trim(part);
    switch (f.kind) {
      case FieldKind::TEXT:
      case FieldKind::GROUP: {
        const std::string fitted = fit(part, f.size);
        std::memcpy(at, fitted.data(), f.size);
        break;
      }
      case FieldKind::LONG: {
        // Stays 0 for an empty part, which therefore looks for a zero in the key.
        int32_t v = 0;
        if (!t.empty() && std::from_chars(t.data(), t.data() + t.size(), v).ec != std::errc{}) return false;
        std::memcpy(at, &v, 4);
        break;
      }
      case FieldKind::DECIMAL:
      case FieldKind::REAL: {
        char* end = nullptr;
        const std::string s(t);
        const double v = s.empty() ? 0 : std::strtod(s.c_str(), &end);
        // strtod stops at the first character it cannot use, so "12x" leaves end on the x and is
        // refused. end is set only when s is not empty, hence the order of the tests.
        if (!s.empty() && *end) return false;
        if (f.kind == FieldKind::REAL)
          std::memcpy(at, &v, 8);
        else
          packed_set(at, f.size, f.digits, f.decimals, v);
        break;
      }
    }
  }
  return true;
}

// Nothing to tell about a record: a blank text, a zero number or date.
bool blank_value(const FieldInfo& f, const std::string& shown) {
  if (shown.empty()) return true;
  // Works on the shown text: "0.00" parses to 0 and is blank, while a date such as 03/05/24 parses
  // as 3 up to the slash and is kept. A zero date is already "" and caught above.
  return f.kind != FieldKind::TEXT && std::strtod(shown.c_str(), nullptr) == 0;
}

}  // namespace

std::string shown_value(const FieldInfo& f, const unsigned char* b) {
  char buf[64];
  switch (f.kind) {
    case FieldKind::TEXT:
    case FieldKind::GROUP: return std::string(rtrim(std::string_view(reinterpret_cast<const char*>(b), f.size)));
    case FieldKind::LONG: {
      int32_t v;
      // Copied rather than cast, because a field's offset in the record need not be aligned for
      // its type.
      std::memcpy(&v, b, 4);
      if (is_date(f)) return v == 0 ? "" : std::string(rtrim(format_mmddyy(v)));
      return std::to_string(v);
    }
    case FieldKind::DECIMAL:
      std::snprintf(buf, sizeof buf, "%.*f", f.decimals, packed_get(b, f.size, f.decimals));
      return buf;
    case FieldKind::REAL: {
      double v;
      std::memcpy(&v, b, 8);
      std::snprintf(buf, sizeof buf, "%.10g", v);
      return buf;
    }
  }
  return "";
}

int record_history(KeyedFile& file, int32_t recno, std::size_t width, std::vector<std::string>& lines) {
  const Layout& layout = file.layout();
  lines.clear();
  Lines out{width, lines};
  // Shared by all the entries of the run, and read only after changed_fields has succeeded for the
  // current one.
  std::vector<files::FieldChange> changes;
  return file.journal(0, recno, [&](const files::JournalEntry& e) {
    out.add(e.at + "  " + change_word(e.kind) + "  " + e.operation + "  " + e.station);
    // A PUT entry tells only the fields that changed, each with its value before and after, so it
    // takes its own path instead of being unpacked as a whole record.
    if (e.kind == files::Change::PUT) {
      if (!files::changed_fields(layout, e, changes)) {
        out.add("    (the change cannot be read)");
        // Returning true goes on to the next entry, so one unreadable change does not hide the
        // later ones.
        return true;
      }
      for (const files::FieldChange& c : changes)
        out.change(*c.field, shown_value(*c.field, reinterpret_cast<const unsigned char*>(c.before.data())),
                   shown_value(*c.field, reinterpret_cast<const unsigned char*>(c.after.data())));
      return true;
    }
    std::string image;
    if (!files::record_of_entry(layout, e.data, image)) {
      out.add("    (the record cannot be read)");
      return true;
    }
    const auto* rec = reinterpret_cast<const unsigned char*>(image.data());
    for (const FieldInfo& f : layout.fields)
      if (f.kind != FieldKind::GROUP)
        if (const std::string v = shown_value(f, rec + f.offset); !blank_value(f, v)) out.field(f, v);
    return true;
  });
}

int32_t find_record(KeyedFile& file, std::string_view key_or_recno, std::string& why) {
  const Layout& layout = file.layout();
  const std::string name = file.file_name();
  // Digits alone are taken as a record number and never tried as a key. Both 0 and a number too
  // large for 32 bits, such as 2147483648, end with a reason in `why`.
  if (all_digits(key_or_recno)) {
    int32_t recno = 0;
    if (std::from_chars(key_or_recno.data(), key_or_recno.data() + key_or_recno.size(), recno).ec == std::errc{} &&
        recno > 0)
      return recno;
    why = name + ": " + std::string(key_or_recno) + " is not a record number";
    return 0;
  }
  if (layout.keys.empty()) {
    why = name + " has no key: give the record number";
    return 0;
  }
  // The key is built in the file's own buffer, so what an earlier read left there is cleared
  // first.
  clear_record(layout, file.record());
  if (!set_key_value(layout, file.record(), key_or_recno)) {
    why = name + ": \"" + std::string(key_or_recno) + "\" is not a value of the key " + layout.keys[0].name;
    return 0;
  }
  // Taken before the lookup, which works on the same buffer; the journal search below needs the
  // key as it was asked for.
  const std::string wanted = file.snapshot();
  if (file.get(Key(file, 0)) == 0) return file.pointer();
  // Only a missing record leads on to the journal; another error is reported as it is.
  if (ERRORCODE() != RECORD_NOT_FOUND) {
    why = name + ": " + ERROR();
    return 0;
  }
  // Gone since: the latest record whose added or deleted image had the value.
  const KeyCodec codec(layout);
  const std::optional<std::string> want = codec.lookup_value(0, reinterpret_cast<const unsigned char*>(wanted.data()));
  int32_t found = 0;
  if (want)
    file.journal(0, 0, [&](const files::JournalEntry& e) {
      std::string image;
      // PUT entries are passed over because they hold no whole record. Each match replaces the one
      // before, and entries come oldest first, so a key once held by record 12 and later by record
      // 40 gives 40.
      if (e.kind != files::Change::PUT && files::record_of_entry(layout, e.data, image) &&
          codec.lookup_value(0, reinterpret_cast<const unsigned char*>(image.data())) == want)
        found = e.recno;
      return true;
    });
  if (!found) why = name + ": no record has the key \"" + std::string(key_or_recno) + "\", now or in the journal";
  return found;
}

}  // namespace tillmora::journal
