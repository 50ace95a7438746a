// ACCEPT: the operator edits the current screen's fields one after another. Entry fields are
// edited here with their pictures and options; pause fields wait for one key; the list field
// moves the browse tables' highlight bar; a menu moves its highlight and activates an item.
#include <algorithm>
#include <cstdlib>

#include "files/text.h"
#include "screen/internal.h"

namespace tillmora {
namespace screen {
namespace {

// How a field was left.
enum class How {
  Complete,  // Enter, Tab, Down, auto-complete, any key on a pause field: the next field follows
  Back,      // Esc, Shift+Tab, Up: the previous field follows
  Ends,      // an alerted key, a menu activation, a key the list bar does not take: ACCEPT ends
             // and the field stays current
};
struct Left {
  How how;
  int key;
};

int row_of(const Screen& s, const Item& it) { return s.state.top + it.row - 1; }
int col_of(const Screen& s, const Item& it) { return s.state.left + it.col - 1; }

void help_for(const Screen& s, const Item& it) { show_help(it.help.empty() ? s.help : it.help); }

std::string left_trimmed(const std::string& s, std::size_t width) {
  std::size_t i = s.find_first_not_of(' ');
  return fit(i == std::string::npos ? std::string() : s.substr(i), width);
}

Left edit_entry(Screen& s, int f) {
  Layer& L = layer();
  FieldState& fs = s.state.fields[static_cast<std::size_t>(f - 1)];
  const Item& it = field_item(s, f);
  const int W = std::max(it.pic.width, 1);
  const bool is_text = it.pic.kind == Picture::Kind::Text;
  const unsigned char hi = item_highlight(s, it);
  const int r = row_of(s, it), c = col_of(s, it);

  const std::string shown_before = fs.shown;
  const bool dirty_before = fs.dirty;
  // Numbers, dates and times are edited from their first character; the first character typed
  // replaces the whole value, as a fresh entry.
  const std::string start = is_text ? fit(fs.shown, W) : left_trimmed(fs.shown, W);
  std::string t = start;
  int pos = 0;
  bool fresh = !is_text;
  bool touched = false;  // the operator changed the text (even back to what it was)
  const bool mode_before = L.insert;
  if (it.options & OVERWRITE) L.insert = false;
  if (it.options & INSERT) L.insert = true;
  set_reference(r, c, W);

  // Moves the typed text into the variable; an untouched field keeps its variable as it is.
  auto commit = [&]() -> bool {
    if (!touched && !dirty_before) {
      fs.shown = shown_before;
      fs.dirty = false;
      return true;
    }
    fs.shown = t;
    fs.dirty = true;
    return store_field(s, f);
  };
  auto leave = [&](How how, int key) {
    L.insert = mode_before;
    draw_field(s, f, false);
    return Left{how, key};
  };
  auto blank = [&] { return rtrim(t).empty(); };

  for (;;) {
    put_text(r, c, t, hi);
    show_cursor(CursorState{r, c + std::min(pos, W), true, L.insert});
    const int k = next_key();
    if (alerted(k)) {
      // An alerted key ends the field as Enter does, without the required rule. Text that is no
      // value of the picture leaves the variable as it was, and the field shows it again.
      if (!commit()) load_field(s, f);
      return leave(How::Ends, k);
    }
    bool complete = false;
    switch (k) {
      case F1: help_for(s, it); continue;
      case ENTER:
      case TAB:
      case DOWN: complete = true; break;
      case ESC:
        if (t != start) {  // first Esc: back to the text the field had on entry
          t = start;
          pos = 0;
          fresh = !is_text;
          touched = false;
          continue;
        }
        fs.shown = shown_before;
        fs.dirty = dirty_before;
        return leave(How::Back, k);
      case SHIFT_TAB:
      case UP:
        if (!commit()) continue;
        return leave(How::Back, k);
      case LEFT:
        if (pos > 0) --pos;
        fresh = false;
        continue;
      case RIGHT:
        if (pos < W - 1) ++pos;
        fresh = false;
        continue;
      case HOME:
        pos = 0;
        fresh = false;
        continue;
      case END:
        pos = std::min(static_cast<int>(rtrim(t).size()), W - 1);
        fresh = false;
        continue;
      case BACKSPACE:
        fresh = false;
        if (pos > 0) {
          touched = true;
          t.erase(static_cast<std::size_t>(pos - 1), 1);
          t.push_back(' ');
          --pos;
        }
        continue;
      case DEL:
        fresh = false;
        if (pos < W) {
          touched = true;
          t.erase(static_cast<std::size_t>(pos), 1);
          t.push_back(' ');
        }
        continue;
      case INS: L.insert = !L.insert; continue;
      case UNMAPPED_KEY: beep_now(); continue;
      default: break;
    }
    if (!complete) {
      if (!is_printable_key(k)) continue;  // keys the field has no use for
      unsigned char ch = static_cast<unsigned char>(k);
      if (it.options & UPPER) ch = cp437_upper(ch);
      if (!accepts_char(it.pic, ch)) {
        beep_now();
        continue;
      }
      if (fresh) {
        t.assign(static_cast<std::size_t>(W), ' ');
        pos = 0;
        fresh = false;
      }
      if (pos >= W) {  // full, and no auto-complete
        beep_now();
        continue;
      }
      if (L.insert) {
        if (t.back() != ' ') {
          beep_now();
          continue;
        }
        t.insert(static_cast<std::size_t>(pos), 1, static_cast<char>(ch));
        t.pop_back();
      } else {
        t[static_cast<std::size_t>(pos)] = static_cast<char>(ch);
      }
      ++pos;
      touched = true;
      if (pos < W || !(it.options & AUTOCOMPLETE)) continue;
    }
    // Completing the field.
    if ((it.options & REQUIRED) && blank()) {
      beep_now();
      pos = std::min(pos, W - 1);
      continue;
    }
    if (!commit()) {  // not a value of the picture: the cursor stays
      pos = std::min(pos, W - 1);
      continue;
    }
    return leave(How::Complete, k);
  }
}

Left edit_pause(Screen& s, int f) {
  const Item& it = field_item(s, f);
  set_reference(row_of(s, it), col_of(s, it), static_cast<int>(it.text.size()));
  show_cursor(CursorState{});
  for (;;) {
    draw_field(s, f, true);
    const int k = next_key();
    if (k == F1 && !alerted(k)) {
      help_for(s, it);
      continue;
    }
    draw_field(s, f, false);
    if (alerted(k)) return {How::Ends, k};
    return {k == ESC || k == UP ? How::Back : How::Complete, k};
  }
}

Left edit_list(Screen& s, int f) {
  const Item& it = field_item(s, f);
  ListBar dummy;
  ListBar& bar = it.bar ? *it.bar : dummy;
  const int c = col_of(s, it);
  for (;;) {
    const int last = std::clamp(bar.in_use, 1, std::max(it.height, 1));
    bar.current = std::clamp(bar.current, 1, last);
    const int r = row_of(s, it) + (bar.current - 1) * it.lines;
    set_reference(r, c, it.width);
    show_cursor(layer().cursor);
    Saved under = save_rect(r, c, it.lines, it.width);
    draw_field(s, f, true);
    const int k = next_key();
    restore_rect(under);
    if (alerted(k)) return {How::Ends, k};
    switch (k) {
      case F1: help_for(s, it); continue;
      case UP:
        if (bar.current > 1) {
          --bar.current;
          continue;
        }
        return {How::Ends, k};
      case DOWN:
        if (bar.current < bar.in_use) {
          ++bar.current;
          continue;
        }
        return {How::Ends, k};
      case LEFT:
      case RIGHT: continue;
      default: return {How::Ends, k};
    }
  }
}

// The menu item that the letter rule reaches from the highlighted one, 0 when none.
int by_letter(const Item& m, int key) {
  const int n = static_cast<int>(m.choices.size());
  const unsigned char want = cp437_upper(static_cast<unsigned char>(key));
  for (int step = 1; step <= n; ++step) {  // the highlighted item itself comes last
    const int i = (m.highlighted - 1 + step) % n;
    const std::string& t = m.choices[static_cast<std::size_t>(i)].text;
    if (!t.empty() && t[0] != ' ' && cp437_upper(static_cast<unsigned char>(t[0])) == want)
      return i + 1;
  }
  return 0;
}

// The nearest item in the direction of an arrow key; columns count as the same within two
// positions, and a column wraps round at its ends.
int by_arrow(const Item& m, int key) {
  const int n = static_cast<int>(m.choices.size());
  const MenuChoice& h = m.choices[static_cast<std::size_t>(m.highlighted - 1)];
  const bool vertical = key == UP || key == DOWN;
  const int dir = key == UP || key == LEFT ? -1 : 1;
  int best = 0;
  long best_score = 0;
  auto consider = [&](int i, long score) {
    if (best == 0 || score < best_score) {
      best = i + 1;
      best_score = score;
    }
  };
  for (int pass = 0; pass < 3 && best == 0; ++pass) {
    for (int i = 0; i < n; ++i) {
      if (i + 1 == m.highlighted) continue;
      const MenuChoice& c = m.choices[static_cast<std::size_t>(i)];
      const int dr = c.row - h.row, dc = c.col - h.col;
      if (vertical) {
        const bool same_column = std::abs(dc) <= 2;
        if (pass == 0 && same_column && dr * dir > 0) consider(i, std::abs(dr));
        if (pass == 1 && same_column && dr * dir < 0) consider(i, -std::abs(dr));  // wrap
        if (pass == 2 && dr * dir > 0) consider(i, std::abs(dr) * 1000L + std::abs(dc));
      } else {
        if (pass == 0 && dc * dir > 0) consider(i, std::abs(dc) * 1000L + std::abs(dr));
        if (pass == 1 && dc * dir < 0) consider(i, -std::abs(dc) * 1000L + std::abs(dr));  // wrap
      }
    }
  }
  return best;
}

Left edit_menu(Screen& s, int f) {
  Layer& L = layer();
  Item& m = field_item(s, f);
  const int n = static_cast<int>(m.choices.size());
  if (n == 0) return {How::Complete, ENTER};
  show_cursor(CursorState{});
  for (;;) {
    m.highlighted = std::clamp(m.highlighted, 1, n);
    const MenuChoice& h = m.choices[static_cast<std::size_t>(m.highlighted - 1)];
    set_reference(s.state.top + h.row - 1, s.state.left + h.col - 1, static_cast<int>(h.text.size()));
    draw_field(s, f, true);
    const int k = next_key();
    if (alerted(k)) return {How::Ends, k};
    int to = 0;
    switch (k) {
      case F1: help_for(s, m); continue;
      case ENTER: L.choice = m.highlighted; return {How::Ends, k};
      case ESC: return {How::Back, k};
      case UP:
      case DOWN:
      case LEFT:
      case RIGHT: to = by_arrow(m, k); break;
      case TAB: to = m.highlighted % n + 1; break;
      case SHIFT_TAB: to = (m.highlighted + n - 2) % n + 1; break;
      case HOME: to = 1; break;
      case END: to = n; break;
      default:
        if (!is_printable_key(k)) continue;
        to = by_letter(m, k);
        if (to == 0) {
          beep_now();
          continue;
        }
        if (m.style.activate_on_letter) {
          m.highlighted = to;
          draw_field(s, f, true);
          L.choice = to;
          return {How::Ends, k};
        }
        break;
    }
    if (to) m.highlighted = to;
  }
}

Left edit_field(Screen& s, int f) {
  switch (field_item(s, f).kind) {
    case Item::Kind::Entry: return edit_entry(s, f);
    case Item::Kind::Pause: return edit_pause(s, f);
    case Item::Kind::List: return edit_list(s, f);
    case Item::Kind::Menu: return edit_menu(s, f);
    default: return {How::Complete, ENTER};
  }
}

// Puts the SETCURSOR cursor back when ACCEPT returns, whatever way it leaves.
struct CursorBack {
  ~CursorBack() { show_cursor(layer().cursor); }
};

}  // namespace
}  // namespace screen

int ACCEPT() {
  using namespace screen;
  Layer& L = layer();
  Screen* sp = current_screen();
  if (!sp || sp->state.fields.empty()) {
    L.keycode = next_key();
    L.field = 0;
    return 0;
  }
  Screen& s = *sp;
  auto& st = s.state;
  const int n = static_cast<int>(st.fields.size());
  CursorBack cursor_back;
  for (;;) {
    const int f = std::clamp(st.current, 1, n);
    st.current = f;
    const Item& it = field_item(s, f);
    if (it.kind == Item::Kind::Entry && it.pic.none()) {
      // An invisible field ends ACCEPT at once, and the next ACCEPT goes on in the same
      // direction. Reached going back, KEYCODE keeps the key that led here (Esc on the first
      // field); reached going forward it reads as a completion, so that a key left over from
      // another screen (after a SELECT) is never taken for the operator's.
      L.field = f;
      if (!st.backward) L.keycode = ENTER;
      if (st.backward && f > 1) {
        st.current = f - 1;
      } else {
        st.current = f % n + 1;
        st.backward = false;
      }
      return f;
    }
    const Left left = edit_field(s, f);
    L.keycode = left.key;
    switch (left.how) {
      case How::Complete:
        L.field = f;
        st.current = f % n + 1;
        st.backward = false;
        return f;
      case How::Ends: L.field = f; return f;
      case How::Back:
        if (f == 1) {
          if (left.key == ESC) {
            L.field = 1;
            return 1;
          }
          continue;
        }
        st.current = f - 1;
        st.backward = true;
        continue;
    }
  }
}

}  // namespace tillmora
