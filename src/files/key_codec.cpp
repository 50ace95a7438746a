/*
 * Builds the byte strings by which key columns are searched and sorted. Each component has a fixed
 * width and they are joined without separators, so the first differing component decides, and the
 * column values of one key share one length. The other methods build on encode() and differ in how
 * they treat an empty value and the record number.
 */
#include "files/key_codec.h"

#include <cmath>
#include <cstring>

#include "files/fields.h"
#include "files/text.h"

namespace tillmora {

static void put_be(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string KeyCodec::encode(int key, const unsigned char* rec, bool& empty) const {
  const KeyInfo& k = layout_.keys[key];
  std::string out;
  empty = true;
  for (int c = 0; c < k.count; ++c) {
    const FieldInfo& f = layout_.fields[k.component[c]];
    const unsigned char* p = rec + f.offset;
    switch (f.kind) {
      case FieldKind::TEXT:
      case FieldKind::GROUP:
        for (std::size_t i = 0; i < f.size; ++i) {
          if (p[i] != ' ') empty = false;
          out.push_back(static_cast<char>(cp437_upper(p[i])));
        }
        break;
      case FieldKind::LONG: {
        int32_t v;
        std::memcpy(&v, p, 4);
        if (v != 0) empty = false;
        // Flipping the sign bit puts negatives first: -1 becomes 7FFFFFFF, 0 becomes 80000000 and
        // 1 becomes 80000001.
        put_be(out, static_cast<uint32_t>(v) ^ 0x80000000u, 4);
        break;
      }
      case FieldKind::DECIMAL: {
        int64_t v = packed_scaled(p, f.size);
        if (v != 0) empty = false;
        put_be(out, static_cast<uint64_t>(v) ^ (uint64_t{1} << 63), 8);
        break;
      }
      case FieldKind::REAL: {
        double d;
        std::memcpy(&d, p, 8);
        if (d == 0 || !std::isfinite(d)) d = 0;  // one form for -0; a value that is no number is kept as 0
        if (d != 0) empty = false;
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        // A negative number has all its bits inverted, so that a larger magnitude sorts lower;
        // others get the top bit set. The values -2, -1 and 1 then begin with the bytes 3F, 40 and
        // BF.
        bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
        put_be(out, bits, 8);
        break;
      }
    }
  }
  return out;
}

std::optional<std::string> KeyCodec::lookup_value(int key, const unsigned char* rec) const {
  bool empty = false;
  std::string v = encode(key, rec, empty);
  if (empty && layout_.keys[key].kind != KeyKind::UNIQUE_KEEP_EMPTY) return std::nullopt;
  return v;
}

std::optional<std::string> KeyCodec::column_value(int key, const unsigned char* rec,
                                                  int64_t rowid) const {
  auto v = lookup_value(key, rec);
  if (v && layout_.keys[key].kind == KeyKind::DUPS) put_be(*v, static_cast<uint64_t>(rowid), 8);
  return v;
}

std::string KeyCodec::sequence_start(int key, const unsigned char* rec) const {
  bool empty = false;
  std::string v = encode(key, rec, empty);
  // Record numbers start at 1, so eight zero bytes stand before the first duplicate of the value.
  if (layout_.keys[key].kind == KeyKind::DUPS) v.append(8, '\0');
  return v;
}

std::string KeyCodec::beyond_all(int key) const {
  bool empty = false;
  std::string probe(layout_.length, ' ');
  std::size_t n = encode(key, reinterpret_cast<const unsigned char*>(probe.data()), empty).size();
  // One byte longer than the longest column value, n + 8 for a key with duplicates, so it sorts
  // after even one made of FF bytes alone.
  return std::string(n + 9, '\xFF');
}

}  // namespace tillmora
