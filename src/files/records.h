// The record buffers, files and keys of the 30 data files, expanded from layouts.h: the customer
// buffer is CST (CSTRecord), its file files::CSTMST, its keys CST_KEY and CST_TYPEKEY.
// Buffers and files exist for the whole run of the program.
#pragma once
#include <cstddef>
#include <cstring>
#include <span>

#include "files/fields.h"
#include "files/keyed_file.h"
#include "files/layouts.h"

namespace tillmora {

#define TM_FIELD_MEMBER(P, name, type, offset) type name;
#define TM_GROUP_BEGIN(P, name, bytes, offset) \
  union {                                      \
    Text<bytes> name;                          \
    struct {
#define TM_GROUP_END(P, name) \
  }                           \
  ;                           \
  }                           \
  ;
#define TM_IGNORE(...)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#define TM_RECORD_STRUCT(FILE, P, LENGTH)                                                  \
  struct P##Record {                                                                       \
    TILLMORA_LAYOUT_##FILE(TM_FIELD_MEMBER, TM_GROUP_BEGIN, TM_GROUP_END, TM_IGNORE)     \
    bool operator==(const P##Record& o) const { return std::memcmp(this, &o, LENGTH) == 0; } \
  };
TILLMORA_FILES(TM_RECORD_STRUCT)
#pragma GCC diagnostic pop

// The record buffers.
#define TM_BUFFER_DECL(FILE, P, LENGTH) extern P##Record P;
TILLMORA_FILES(TM_BUFFER_DECL)

namespace files {
#define TM_FILE_DECL(FILE, P, LENGTH) extern KeyedFile FILE;
TILLMORA_FILES(TM_FILE_DECL)
// Every file, in the order start-up opens them.
std::span<KeyedFile* const> all();
// The file of a name without extension ("CSTMST"), nullptr when there is none.
KeyedFile* by_name(std::string_view name);
}  // namespace files

// The keys.
#define TM_KEY_DECL(P, name, kind, ...) extern const Key P##_##name;
#define TM_FILE_KEYS_DECL(FILE, P, LENGTH) \
  TILLMORA_LAYOUT_##FILE(TM_IGNORE, TM_IGNORE, TM_IGNORE, TM_KEY_DECL)
TILLMORA_FILES(TM_FILE_KEYS_DECL)

// The layout of each record type (also of saved copies of a buffer).
#define TM_LAYOUT_OF_DECL(FILE, P, LENGTH) const Layout& layout_of(const P##Record&);
TILLMORA_FILES(TM_LAYOUT_OF_DECL)

// CLEAR(CST), CLEAR(CST, -1), CLEAR(CST, 1).
template <class R>
void CLEAR(R& record, int mode = 0) {
  clear_record(layout_of(record), &record, mode);
}

}  // namespace tillmora
