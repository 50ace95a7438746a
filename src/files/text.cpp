/*
 * Converts text between code page 437 and UTF-8, folds case, and pads, trims and compares
 * fixed-width text. Two constant tables drive the character work: kHigh gives the code point of
 * each byte from 0x80 up and is searched for the way back, and kUpper gives each byte's capital.
 * Conversions between the encodings go one character at a time through its code point. The width
 * functions count bytes, so UTF-8 must be converted before it reaches them.
 */
#include "files/text.h"

#include <algorithm>
#include <array>

namespace tillmora {
namespace {

// Code page 437, 0x80..0xFF.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Starts with every byte mapped to itself, then overwrites the letters that change. A letter such
// as 0x8A (e grave), whose capital the page lacks, therefore stays as it is.
struct Upper {
  std::array<unsigned char, 256> t{};
  Upper() {
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
    // Accented lower-case letters whose upper-case form exists in the code page.
    t[0x87] = 0x80;  // c cedilla
    t[0x81] = 0x9A;  // u diaeresis
    t[0x82] = 0x90;  // e acute
    t[0x84] = 0x8E;  // a diaeresis
    t[0x86] = 0x8F;  // a ring
    t[0x91] = 0x92;  // ae
    t[0x94] = 0x99;  // o diaeresis
    t[0xA4] = 0xA5;  // n tilde
  }
};
// May be filled only at program start, so the initialiser of a static object in another source
// file must not rely on it.
const Upper kUpper;

}  // namespace

unsigned char cp437_upper(unsigned char c) { return kUpper.t[c]; }

std::string cp437_upper(std::string_view s) {
  std::string r(s);
  // Through unsigned char, because a plain char may be signed and 0x81 would then index before the
  // table.
  for (auto& ch : r) ch = static_cast<char>(kUpper.t[static_cast<unsigned char>(ch)]);
  return r;
}

char32_t cp437_to_unicode(unsigned char c) { return c < 0x80 ? c : kHigh[c - 0x80]; }

bool unicode_to_cp437(char32_t u, unsigned char& out) {
  if (u < 0x80) {
    out = static_cast<unsigned char>(u);
    return true;
  }
  // The position gives the byte: U+00E9 stands at index 2, so it becomes 0x82. When nothing
  // matches, out is left untouched.
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == u) {
      out = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  return false;
}

void append_utf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

std::string cp437_to_utf8(std::string_view s) {
  std::string out;
  // Only a starting size: 0xC4 (U+2500) alone grows to three bytes.
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      append_utf8(out, kHigh[c - 0x80]);
  }
  return out;
}

std::string utf8_to_cp437(std::string_view s, bool* lossy) {
  std::string out;
  out.reserve(s.size());
  bool lost = false;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    char32_t u = len == 4 ? c & 0x07 : len == 3 ? c & 0x0F : c & 0x1F;
    // The length is checked before the loop reads on, so a sequence cut off by the end of the text
    // is refused. A stray continuation byte has len 1 and fails here too.
    bool ok = len > 1 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      u = (u << 6) | (cc & 0x3F);
    }
    unsigned char b = '?';
    if (!ok || !unicode_to_cp437(u, b)) {
      b = '?';
      lost = true;
    }
    out.push_back(static_cast<char>(b));
    // A broken sequence skips one byte, so the bytes C3 41 give "?A" and the A survives. A
    // well-formed character the page lacks is skipped whole: E2 82 AC gives one '?'.
    i += ok ? len : 1;
  }
  if (lossy) *lossy = lost;
  return out;
}

std::string fit(std::string_view s, std::size_t width) {
  std::string r(s.substr(0, std::min(s.size(), width)));
  r.resize(width, ' ');
  return r;
}

// The result points into the caller's text and must not outlive it. Only blanks go; tabs stay.
std::string_view rtrim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string_view trim(std::string_view s) {
  s = rtrim(s);
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Bytes compare unsigned, so accented letters sort after ASCII. "AB" equals "AB  ", but is greater
// than "AB" plus a tab, since the padding blank is 0x20 and the tab 0x09.
int compare_padded(std::string_view a, std::string_view b) {
  std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

std::string centre(std::string_view s, std::size_t width) {
  if (s.size() >= width) return std::string(s.substr(0, width));
  // An odd spare column goes to the right: 3 characters in 8 columns get 2 blanks before and 3
  // after.
  std::size_t left = (width - s.size()) / 2;
  std::string r(left, ' ');
  r.append(s);
  r.resize(width, ' ');
  return r;
}

}  // namespace tillmora
