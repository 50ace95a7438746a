// Text rules shared by every layer: inside the program a text is single-byte code page 437;
// UTF-8 exists only at the edges (terminal, SQLite columns, exported files).
// Also the store rule (cut or blank-pad to a width) and the compare rule (blank-padded, by byte).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tillmora {

// Upper case of one code page 437 character (ASCII letters and the accented letters that have an
// upper-case form in the code page); every other character is returned unchanged.
unsigned char cp437_upper(unsigned char c);
std::string cp437_upper(std::string_view s);

// The Unicode code point of a code page 437 byte (0x00..0x1F are the C0 controls here, not the
// graphic glyphs, so that text columns stay plain text).
char32_t cp437_to_unicode(unsigned char c);
// The code page 437 byte for a code point; false when the code page lacks it.
bool unicode_to_cp437(char32_t u, unsigned char& out);

std::string cp437_to_utf8(std::string_view s);
// Characters the code page lacks become '?'; *lossy (when given) tells whether that happened.
std::string utf8_to_cp437(std::string_view s, bool* lossy = nullptr);
// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t u);

// The store rule: cut to width or pad with blanks.
std::string fit(std::string_view s, std::size_t width);
// Without trailing blanks.
std::string_view rtrim(std::string_view s);
std::string_view trim(std::string_view s);
// The compare rule: byte by byte, case-sensitive, the shorter one padded with blanks.
int compare_padded(std::string_view a, std::string_view b);
inline bool equal_padded(std::string_view a, std::string_view b) { return compare_padded(a, b) == 0; }
// Centred in width columns (cut when longer).
std::string centre(std::string_view s, std::size_t width);

}  // namespace tillmora
