// Rows for the tests that check data files or printed copies: records written straight into open
// data files (as a form or an import would have left them), and report lines laid out as a
// layout gives them.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "files/keyed_file.h"
#include "files/records.h"

namespace tillmora::testing {

// Adds one record to `file` (open): its buffer cleared, then filled by `fill`.
template <class Record>
void add_record(KeyedFile& file, Record& buffer, const std::function<void()>& fill) {
  CLEAR(buffer);
  fill();
  ASSERT_EQ(file.add(), 0) << file.file_name() << ": " << ERROR();
}

// A line as the layouts give it: texts at their columns (from 1), blanks between.
inline std::string cols(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string s;
  for (const auto& [col, text] : parts) {
    const std::size_t at = static_cast<std::size_t>(col - 1);
    if (s.size() < at + text.size()) s.resize(at + text.size(), ' ');
    s.replace(at, text.size(), text);
  }
  return s;
}

}  // namespace tillmora::testing
