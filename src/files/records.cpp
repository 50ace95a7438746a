/*
 * Expands the layout lists into field tables, key tables, record buffers, file objects and keys.
 * The field and key tables are built at compile time and spanned by a Layout; each file object
 * takes its Layout and its buffer's address, and each key takes its file and its position in the
 * key table. Static assertions compare the declared offsets and lengths with the real structs, so
 * a mismatch stops the build. Definition order matters: objects here are initialised from top to
 * bottom, and the keys read layouts that must already exist.
 */
#include "files/records.h"

#include <algorithm>
#include <array>

namespace tillmora {
namespace {

// Compile-time field lookup by name, so that a key naming a field that does not exist fails to
// compile.
consteval bool same(const char* a, const char* b, std::size_t n) {
  // The token a is not terminated at n, so b must also end there: "CD" does not match a field
  // "CDX". A shorter b differs at its terminator, which ends the loop before reading past it.
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return b[n] == 0;
}
template <std::size_t N>
consteval uint8_t field_index(const FieldInfo (&fields)[N], const char* name, std::size_t len) {
  for (std::size_t i = 0; i < N; ++i)
    if (same(name, fields[i].name, len)) return static_cast<uint8_t>(i);
  throw "a key names a field that is not in the layout";
}
// Components come as the stringised list "TYPE, CD".
template <std::size_t N>
consteval KeyInfo make_key(const FieldInfo (&fields)[N], const char* name, KeyKind kind,
                           const char* list) {
  KeyInfo k{name, kind, 0, {0, 0, 0, 0}};
  const char* p = list;
  while (*p) {
    while (*p == ' ' || *p == ',') ++p;
    const char* b = p;
    while (*p && *p != ',' && *p != ' ') ++p;
    // A trailing separator leaves an empty token, which is skipped. "TYPE, CD" yields two tokens,
    // so count ends at 2 and the unused components stay 0.
    if (p > b) {
      if (k.count == 4) throw "too many key components";
      k.component[k.count++] = field_index(fields, b, static_cast<std::size_t>(p - b));
    }
  }
  return k;
}

// Left undefined, so a field type without a specialisation fails to compile.
template <class T>
struct Kind;
template <std::size_t N>
struct Kind<Text<N>> {
  static constexpr FieldKind kind = FieldKind::TEXT;
  static constexpr uint8_t digits = 0, decimals = 0;
};
template <>
struct Kind<Long> {
  static constexpr FieldKind kind = FieldKind::LONG;
  static constexpr uint8_t digits = 0, decimals = 0;
};
template <>
struct Kind<Real> {
  static constexpr FieldKind kind = FieldKind::REAL;
  static constexpr uint8_t digits = 0, decimals = 0;
};
template <int I, int D>
struct Kind<Decimal<I, D>> {
  static constexpr FieldKind kind = FieldKind::DECIMAL;
  // digits counts both sides of the point: Decimal<7, 2> gives digits 9 and decimals 2.
  static constexpr uint8_t digits = I + D, decimals = D;
};

#define TM_FIELD_INFO(P, name, type, offset)                                       \
  FieldInfo{#name, Kind<type>::kind, offsetof(P##Record, name), sizeof(type), \
            Kind<type>::digits, Kind<type>::decimals},
#define TM_GROUP_INFO(P, name, bytes, offset) \
  FieldInfo{#name, FieldKind::GROUP, offsetof(P##Record, name), bytes, 0, 0},
// Stringising the variadic part joins the component names, commas included, into the one list that
// make_key splits.
#define TM_KEY_INFO(P, name, kind, ...) make_key(P##_FIELDS, #name, KeyKind::kind, #__VA_ARGS__),
#define TM_CHECK_FIELD(P, name, type, offset)                                  \
  static_assert(offsetof(P##Record, name) == (offset), #P ":" #name " offset"); \
  static_assert(sizeof(type) == sizeof(P##Record::name));
#define TM_CHECK_GROUP(P, name, bytes, offset) \
  static_assert(offsetof(P##Record, name) == (offset), #P ":" #name " offset");

// Field tables, key tables (a sentinel ends each, since some files have no keys) and the
// compile-time checks of every offset and record length.
#define TM_TABLES(FILE, P, LENGTH)                                                          \
  static_assert(sizeof(P##Record) == (LENGTH), #FILE " record length");                     \
  static_assert(alignof(P##Record) == 1);                                                   \
  TILLMORA_LAYOUT_##FILE(TM_CHECK_FIELD, TM_CHECK_GROUP, TM_IGNORE, TM_IGNORE)              \
  constexpr FieldInfo P##_FIELDS[] = {                                                      \
      TILLMORA_LAYOUT_##FILE(TM_FIELD_INFO, TM_GROUP_INFO, TM_IGNORE, TM_IGNORE)};          \
  constexpr KeyInfo P##_KEYS[] = {                                                          \
      TILLMORA_LAYOUT_##FILE(TM_IGNORE, TM_IGNORE, TM_IGNORE, TM_KEY_INFO) KeyInfo{}};      \
  const Layout P##_LAYOUT{#FILE, #P, LENGTH, std::span<const FieldInfo>(P##_FIELDS),        \
                          std::span<const KeyInfo>(P##_KEYS, std::size(P##_KEYS) - 1)};
TILLMORA_FILES(TM_TABLES)

}  // namespace

#define TM_BUFFER_DEF(FILE, P, LENGTH) P##Record P;
TILLMORA_FILES(TM_BUFFER_DEF)

namespace files {
// The full qualification finds the record buffer even if namespace files holds the same name.
#define TM_FILE_DEF(FILE, P, LENGTH) KeyedFile FILE(P##_LAYOUT, &::tillmora::P);
TILLMORA_FILES(TM_FILE_DEF)

#define TM_FILE_PTR(FILE, P, LENGTH) &FILE,
static KeyedFile* const kAll[] = {TILLMORA_FILES(TM_FILE_PTR)};

std::span<KeyedFile* const> all() { return kAll; }

KeyedFile* by_name(std::string_view name) {
  for (KeyedFile* f : kAll)
    if (name == f->layout().name) return f;
  return nullptr;
}
}  // namespace files

// Keys are numbered in their file's declaration order.
namespace {
// T cannot be deduced, so callers must name it, as key_number<void> does. The first key listed
// gets 0, the second 1.
template <class T>
constexpr int key_number(std::span<const KeyInfo> keys, const char* name) {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (std::string_view(keys[i].name) == name) return static_cast<int>(i);
  return -1;
}
}  // namespace
// The extern declarations in the header give these const objects external linkage; without them
// each would be local to this source.
#define TM_KEY_DEF(P, name, kind, ...) \
  const Key P##_##name(files::FILE_OF_##P, key_number<void>(P##_LAYOUT.keys, #name));
#define TM_FILE_KEYS_DEF(FILE, P, LENGTH) \
  TILLMORA_LAYOUT_##FILE(TM_IGNORE, TM_IGNORE, TM_IGNORE, TM_KEY_DEF)
// The key definitions name their file through its prefix.
#define TM_FILE_ALIAS(FILE, P, LENGTH) \
  namespace files {                    \
  static KeyedFile& FILE_OF_##P = FILE;  \
  }
// Layout key entries carry only the prefix, so the aliases must be expanded before the key
// definitions that use them.
TILLMORA_FILES(TM_FILE_ALIAS)
TILLMORA_FILES(TM_FILE_KEYS_DEF)

#define TM_LAYOUT_OF_DEF(FILE, P, LENGTH) \
  const Layout& layout_of(const P##Record&) { return P##_LAYOUT; }
TILLMORA_FILES(TM_LAYOUT_OF_DEF)

}  // namespace tillmora
