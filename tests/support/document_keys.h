// The operator's answers that a document form asks for while other stations add documents of the
// same kind: the proposed number typed again when another station took it first, and the form
// confirmed again when its number moved on. Scripts of the memory screen, for station tests.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "screen/cells.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"

namespace tillmora::testing {

// How the answers' keys go in: straight into the script, unless a test notes each key on its way.
inline std::function<void(const screen::Step&)>& answer_keys() {
  static std::function<void(const screen::Step&)> in = [](const screen::Step& s) {
    if (s.key >= 0)
      screen::push_key(s.key);
    else
      screen::type(s.typed);
  };
  return in;
}

inline bool shown(std::string_view text) {
  for (int r = 1; r <= screen::ROWS; ++r)
    if (screen::row_text(r).find(text) != std::string::npos) return true;
  return false;
}

// The operator confirms again (Enter) while the form titled `title` is still open after its
// write step (its number moved on because another station took it), then goes on with `then`.
inline void confirm_while_open(const char* title, std::function<void()> then = {}, int tries = 4) {
  screen::push_action([=] {
    if (tries > 0 && shown(title)) {
      answer_keys()(ENTER);
      confirm_while_open(title, then, tries - 1);
    } else if (then) {
      then();
    }
  });
}

// The operator completes the proposed number (field 2), then goes on with `then`. Another
// station may have added a document under that number since the form proposed it: the form then
// says "CREATES DUPLICATE KEY" and keeps the cursor on the number, and the operator types the
// number after the counter as it stands now.
inline void complete_number(Counter c, std::function<void()> then, int tries = 6) {
  answer_keys()(ENTER);
  screen::push_action([=] {
    if (tries > 0 && shown("CREATES DUPLICATE KEY")) {
      const int32_t fresh = keeping_buffer(files::PRMMST, [c] { return propose_number(c); });
      const std::string typed = std::to_string(fresh);
      answer_keys()(std::string_view(typed));
      complete_number(c, then, tries - 1);
    } else {
      then();
    }
  });
}

}  // namespace tillmora::testing
