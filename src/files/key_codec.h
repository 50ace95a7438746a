// Key values as the key columns store them: each component encoded so that byte order is the
// key's order (text upper-cased in code page 437, numbers in an order-preserving big-endian
// form). A duplicates-allowed key appends the record number, so that duplicates keep one stable
// order in both directions and every sequence query is a seek on one indexed column.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "files/keyed_file.h"

namespace tillmora {

class KeyCodec {
 public:
  explicit KeyCodec(const Layout& layout) : layout_(layout) {}

  // The encoded components; `empty` tells whether every text is blank and every number zero.
  std::string encode(int key, const unsigned char* rec, bool& empty) const;
  // The value a lookup searches for; none when the key leaves the value out (entirely empty).
  std::optional<std::string> lookup_value(int key, const unsigned char* rec) const;
  // The key column of a stored record; none (NULL) when the key leaves it out.
  std::optional<std::string> column_value(int key, const unsigned char* rec, int64_t rowid) const;
  // The lowest column value >= the buffer's value, for SET(key, key).
  std::string sequence_start(int key, const unsigned char* rec) const;
  // A column value greater than every entry of the key.
  std::string beyond_all(int key) const;

 private:
  const Layout& layout_;
};

}  // namespace tillmora
