/*
 * Turns record changes into the compact data of journal entries and back into record images. An
 * add or a delete carries the whole packed record, a put just the fields that differ with their
 * values before and after, and a note a name with a number. Writers and readers walk the layout's
 * fields in the same order, so an entry can be read only with the layout it was written with. Each
 * entry's hash takes in the previous one, which ties the entries into a chain.
 */
#include "files/journal.h"

#include <openssl/evp.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "files/dates.h"
#include "files/row_codec.h"
#include "files/stations.h"

namespace tillmora::files {

namespace {

bool g_journal_on = true;
std::string g_operation;

// Low byte first whatever the machine, so that the hashed bytes and stored notes are the same
// everywhere.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void put_u64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void put_text(std::string& out, std::string_view s) {
  // The length in front keeps neighbouring texts apart: "ab" then "c" must not hash like "a" then
  // "bc".
  put_u32(out, static_cast<uint32_t>(s.size()));
  out.append(s);
}
uint16_t get_u16(std::string_view s, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

std::string program_name() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name.empty() ? "tillmora" : name;
}

}  // namespace

void testing::set_journal(bool on) { g_journal_on = on; }
bool journal_on() { return g_journal_on; }

void set_operation(std::string name) { g_operation = std::move(name); }
const std::string& operation() {
  // The program's name is filled in on first use; setting an empty name brings it back at the next
  // call.
  if (g_operation.empty()) g_operation = program_name();
  return g_operation;
}

bool same_unit(const JournalEntry& a, const JournalEntry& b) {
  return a.unit == b.unit && a.at == b.at && a.station == b.station && a.operation == b.operation && a.files == b.files;
}

bool unit_left_out(const JournalEntry& e) {
  return e.unit.empty() || e.at.empty() || e.station.empty() || e.operation.empty() || e.files.empty();
}

void fill_unit(JournalEntry& e, const JournalEntry& earlier) {
  // Only empty parts are taken from the earlier entry; a part the entry states itself is kept.
  for (auto part : {&JournalEntry::unit, &JournalEntry::at, &JournalEntry::station, &JournalEntry::operation, &JournalEntry::files})
    if ((e.*part).empty()) e.*part = earlier.*part;
}

std::string entry_hash(std::string_view previous, std::string_view file, const JournalEntry& e) {
  std::string in;
  in.reserve(128 + e.data.size());
  // The order and widths of everything appended here are part of the hash: changing them makes
  // existing entries no longer match theirs. The file name is included, so the same entry hashes
  // differently in another file. The result is 32 raw bytes, not hexadecimal text.
  in.append(previous);
  in.append("TMJ1");
  put_text(in, file);
  put_u64(in, static_cast<uint64_t>(e.seq));
  put_text(in, e.unit);
  put_text(in, e.at);
  put_text(in, e.station);
  put_text(in, e.operation);
  put_text(in, e.files);
  put_u64(in, static_cast<uint64_t>(static_cast<int64_t>(e.recno)));
  in.push_back(static_cast<char>(e.kind));
  put_text(in, e.data);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(in.data(), in.size(), md, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(md), n);
}

// Two values of one field are the same when their columns would hold the same.
static bool same_field(const FieldInfo& f, const unsigned char* a, const unsigned char* b) {
  // Equal bytes settle it without a conversion. Otherwise the column values decide, so two byte
  // forms of one value do not count as a change.
  if (std::memcmp(a + f.offset, b + f.offset, f.size) == 0) return true;
  std::string sa, sb;
  const SqlValue va = field_value(f, a, sa), vb = field_value(f, b, sb);
  return va.type == vb.type && va.integer == vb.integer && va.real == vb.real && va.bytes == vb.bytes;
}

bool same_record(const Layout& layout, std::string_view a, std::string_view b) {
  // Field offsets hold only for data of the layout's full length; anything else is compared as
  // plain bytes.
  if (a.size() != layout.length || b.size() != layout.length) return a == b;
  const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
  const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
  for (const FieldInfo& f : layout.fields)
    if (f.kind != FieldKind::GROUP && !same_field(f, pa, pb)) return false;
  return true;
}

bool changed_fields(const Layout& layout, const JournalEntry& e, std::vector<FieldChange>& out) {
  out.clear();
  if (e.kind != Change::PUT) return true;
  std::string_view d = e.data;
  // Each change is a two-byte field index, the old bytes and the new bytes, so a 4-byte field
  // takes 10. When false is returned, `out` may already hold the changes read before the bad one.
  for (std::size_t at = 0; at < d.size();) {
    if (at + 2 > d.size()) return false;
    const uint16_t i = get_u16(d, at);
    if (i >= layout.fields.size()) return false;
    const FieldInfo& f = layout.fields[i];
    if (at + 2 + 2u * f.size > d.size()) return false;
    out.push_back({&f, std::string(d.substr(at + 2, f.size)), std::string(d.substr(at + 2 + f.size, f.size))});
    at += 2 + 2u * f.size;
  }
  return true;
}

// A whole record as an entry keeps it: field by field, texts without their trailing blanks (a
// length first), other fields as they are, so that a mostly blank record takes a few bytes.
static std::string packed_record(const Layout& layout, const unsigned char* rec) {
  std::string out;
  for (const FieldInfo& f : layout.fields) {
    const char* p = reinterpret_cast<const char*>(rec) + f.offset;
    if (f.kind == FieldKind::GROUP) continue;
    if (f.kind != FieldKind::TEXT) {
      out.append(p, f.size);
      continue;
    }
    std::size_t n = f.size;
    while (n > 0 && p[n - 1] == ' ') --n;
    // The low seven bits go first, and the high bit says that another byte follows: 200 is written
    // as C8 01, and a length below 128 takes one byte.
    for (std::size_t v = n;; v >>= 7) {  // the length, seven bits a byte
      out.push_back(static_cast<char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0)));
      if (v < 0x80) break;
    }
    out.append(p, n);
  }
  return out;
}

bool record_of_entry(const Layout& layout, std::string_view data, std::string& rec) {
  rec.assign(layout.length, '\0');
  // Texts are stored without their trailing blanks, so the bytes after a stored text are whatever
  // clear_record leaves there.
  clear_record(layout, rec.data());
  std::size_t at = 0;
  for (const FieldInfo& f : layout.fields) {
    if (f.kind == FieldKind::GROUP) continue;
    std::size_t n = f.size;
    if (f.kind == FieldKind::TEXT) {
      n = 0;
      for (int shift = 0;; shift += 7) {
        // Shifts run from 0 to 28, so a length of more than five bytes is refused instead of
        // shifting on without end.
        if (at >= data.size() || shift > 28) return false;
        const auto b = static_cast<unsigned char>(data[at++]);
        n |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
      }
      if (n > f.size) return false;
    }
    if (at + n > data.size()) return false;
    rec.replace(f.offset, n, data.substr(at, n));
    at += n;
  }
  // Bytes left over mean that the data does not fit this layout, so this too is a failure.
  return at == data.size();
}

std::string note_data(std::string_view name, int64_t delta) {
  std::string out;
  // The number has a fixed width of eight bytes, so the name can follow without a length and run
  // to the end. A negative number survives the unsigned round trip.
  put_u64(out, static_cast<uint64_t>(delta));
  out.append(name);
  return out;
}

bool note_of_entry(const JournalEntry& e, std::string& name, int64_t& delta) {
  if (e.kind != Change::NOTE || e.data.size() < 8) return false;
  uint64_t v = 0;
  // Starts from the last of the eight bytes, since put_u64 wrote the lowest first.
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(e.data[static_cast<std::size_t>(i)]);
  delta = static_cast<int64_t>(v);
  name = e.data.substr(8);
  return true;
}

// Brings `image` to its state after the entry. A note leaves it alone, an add replaces it and a
// delete empties it. A put needs a full-length image to start from, and changes nothing unless all
// its field changes could be read.
bool apply_entry(const Layout& layout, const JournalEntry& e, std::string& image) {
  switch (e.kind) {
    case Change::NOTE: {
      std::string name;
      int64_t delta = 0;
      return note_of_entry(e, name, delta);
    }
    case Change::ADD: return record_of_entry(layout, e.data, image);
    case Change::DELETE: {
      std::string was;
      image.clear();
      // The deleted record is unpacked merely to find out whether the data is well formed.
      return record_of_entry(layout, e.data, was);
    }
    case Change::PUT: {
      std::vector<FieldChange> fields;
      if (image.size() != layout.length || !changed_fields(layout, e, fields)) return false;
      for (const FieldChange& c : fields) image.replace(c.field->offset, c.field->size, c.after);
      return true;
    }
  }
  return false;
}

namespace journal {

// An add reads just `after` and a delete just `before`, so the other pointer is not touched. A put
// reads both, and gives empty data when no field differs.
std::string change_data(const Layout& layout, Change kind, const unsigned char* before, const unsigned char* after) {
  if (kind == Change::ADD) return packed_record(layout, after);
  if (kind == Change::DELETE) return packed_record(layout, before);
  std::string out;
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const FieldInfo& f = layout.fields[i];
    if (f.kind == FieldKind::GROUP || same_field(f, before, after)) continue;
    // Low byte first, as get_u16 expects. The index is the field's place among all fields of the
    // layout, the skipped groups included.
    out.push_back(static_cast<char>(i & 0xFF));
    out.push_back(static_cast<char>(i >> 8));
    out.append(reinterpret_cast<const char*>(before) + f.offset, f.size);
    out.append(reinterpret_cast<const char*>(after) + f.offset, f.size);
  }
  return out;
}

const std::string& station() {
  static const std::string s = host_name() + " " + terminal_name();
  return s;
}

std::string now_text() { return tillmora::now_text(); }

// A random number drawn once per process (again in a forked one), then counted up: unique across
// stations without a system call for every write.
std::string new_unit_id() {
  static pid_t drawn_in = 0;
  static uint64_t next = 0;
  // A forked process inherits the counter and would repeat its parent's numbers; the changed
  // process id makes it draw afresh.
  if (drawn_in != getpid()) {
    unsigned char raw[8];
    if (getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw))
      for (unsigned char& c : raw) c = static_cast<unsigned char>(std::rand());
    std::memcpy(&next, raw, sizeof next);
    drawn_in = getpid();
  }
  const uint64_t id = next++;
  static const char* hex = "0123456789abcdef";
  std::string out(16, '0');
  // Filled from the right, lowest digit last: 255 gives fourteen zeros and "ff".
  for (int i = 0; i < 16; ++i) out[static_cast<std::size_t>(15 - i)] = hex[(id >> (4 * i)) & 15];
  return out;
}

// States all five unit parts itself, with `file` as the list of files, so it need not borrow any
// from an earlier entry. The other members keep their defaults for the caller to set.
JournalEntry started_entry(std::string_view file, const std::string& unit, const std::string& at) {
  JournalEntry e;
  e.unit = unit;
  e.at = at;
  e.station = station();
  e.operation = "JOURNAL STARTED";
  e.files = file;
  return e;
}

}  // namespace journal
}  // namespace tillmora::files
