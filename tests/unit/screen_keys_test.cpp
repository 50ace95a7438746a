// The key decoder: byte sequences of the common terminals to the key codes procedures test.
#include <gtest/gtest.h>

#include <string>

#include "screen/key_decoder.h"
#include "screen/keys.h"

using namespace tillmora;
using screen::decode_key;

// Checks decode_key, which takes terminal bytes and a flag and gives back a key code with the
// number of bytes it used. A table of complete sequences drives one parameterized test, and each
// row must be used up to its last byte. The plain tests after it cover what a row cannot:
// sequences cut short, an escape byte that turns out to stand alone, and several keys in one
// buffer. The flag decides the unfinished cases: with false they use nothing and wait for more
// bytes, with true an unfinished escape sequence is settled as ESC.
struct KeyCase {
  const char* what;
  // Built from a C literal, so it would end at the first zero byte; a sequence containing one
  // needs a string made with an explicit length.
  std::string bytes;
  int key;
};

// The plain TESTs below can share this name because gtest registers the table's tests under the
// prefixed suite name Terminals/screenDecodeKey.
class screenDecodeKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(screenDecodeKey, WholeSequenceGivesTheKey) {
  const auto& c = GetParam();
  // The flag must be true here: with false the "lone esc" row would use 0 bytes and wait instead
  // of giving ESC.
  auto d = decode_key(c.bytes, true);
  EXPECT_EQ(d.key, c.key) << c.what << ": got " << key_name(d.key);
  // Bytes left over would be decoded next as if they had been typed. Sequences that give no key
  // are held to this too: "\x1b[24~" must use all 5 bytes though its key is NO_KEY.
  EXPECT_EQ(d.used, c.bytes.size()) << c.what;
}

// The same key arrives in several forms. Ctrl+Enter is "\x1b[27;5;13~" with the modifier before
// the character code and "\x1b[13;5u" with the code first; in both, 13 is carriage return and 5 is
// Ctrl, while 2 is Shift and 3 is Alt. A row whose hex escape is followed by a digit or a letter
// from a to f needs its literal split, or the compiler takes that character into the escape.
INSTANTIATE_TEST_SUITE_P(
    Terminals, screenDecodeKey,
    ::testing::Values(
        KeyCase{"printable", "a", 'a'}, KeyCase{"enter", "\r", ENTER},
        KeyCase{"ctrl+j is ctrl+enter", "\n", CTRL_ENTER}, KeyCase{"tab", "\t", TAB},
        KeyCase{"backspace del", "\x7f", BACKSPACE}, KeyCase{"backspace ^H", "\x08", BACKSPACE},
        KeyCase{"ctrl+a", "\x01", CTRL_A}, KeyCase{"ctrl+z", "\x1a", CTRL_Z},
        KeyCase{"ctrl+c is break", "\x03", screen::BREAK_KEY},
        KeyCase{"lone esc", "\x1b", ESC},
        KeyCase{"alt+p as esc p", "\x1bp", ALT_P}, KeyCase{"alt+P", "\x1bP", ALT_P},
        KeyCase{"up csi", "\x1b[A", UP}, KeyCase{"up ss3", "\x1bOA", UP},
        KeyCase{"down", "\x1b[B", DOWN}, KeyCase{"right", "\x1b[C", RIGHT},
        KeyCase{"left", "\x1b[D", LEFT}, KeyCase{"home xterm", "\x1b[H", HOME},
        KeyCase{"end xterm", "\x1b[F", END}, KeyCase{"home ss3", "\x1bOH", HOME},
        KeyCase{"home console", "\x1b[1~", HOME}, KeyCase{"end console", "\x1b[4~", END},
        KeyCase{"home rxvt", "\x1b[7~", HOME}, KeyCase{"end rxvt", "\x1b[8~", END},
        KeyCase{"ins", "\x1b[2~", INS}, KeyCase{"del", "\x1b[3~", DEL},
        KeyCase{"pgup", "\x1b[5~", PGUP}, KeyCase{"pgdn", "\x1b[6~", PGDN},
        KeyCase{"ctrl+pgup xterm", "\x1b[5;5~", CTRL_PGUP},
        KeyCase{"ctrl+pgdn xterm", "\x1b[6;5~", CTRL_PGDN},
        KeyCase{"ctrl+pgup rxvt", "\x1b[5^", CTRL_PGUP},
        KeyCase{"ctrl+home xterm", "\x1b[1;5H", CTRL_HOME},
        KeyCase{"ctrl+end xterm", "\x1b[1;5F", CTRL_END},
        KeyCase{"ctrl+home rxvt", "\x1b[7^", CTRL_HOME},
        KeyCase{"shift+up is up", "\x1b[1;2A", UP},
        KeyCase{"f1 xterm", "\x1bOP", F1}, KeyCase{"f4 xterm", "\x1bOS", F4},
        KeyCase{"f1 rxvt", "\x1b[11~", F1}, KeyCase{"f1 console", "\x1b[[A", F1},
        KeyCase{"f5 console", "\x1b[[E", F5}, KeyCase{"f5", "\x1b[15~", F5},
        KeyCase{"f8", "\x1b[19~", F8},
        KeyCase{"f9 gives ctrl+esc", "\x1b[20~", CTRL_ESC},
        KeyCase{"f10 gives ctrl+enter", "\x1b[21~", CTRL_ENTER},
        KeyCase{"shift+f1 is f1", "\x1b[1;2P", F1},
        KeyCase{"shift+tab", "\x1b[Z", SHIFT_TAB},
        KeyCase{"keypad enter", "\x1bOM", ENTER}, KeyCase{"keypad 7", "\x1bOw", '7'},
        KeyCase{"keypad point", "\x1bOn", '.'},
        // xterm's modifier between SS3 and the key
        KeyCase{"ctrl+keypad enter", "\x1bO5M", CTRL_ENTER},
        KeyCase{"shift+keypad enter", "\x1bO2M", SHIFT_ENTER},
        KeyCase{"ctrl+shift+keypad enter", "\x1bO6M", CTRL_ENTER},
        KeyCase{"ctrl+f1 ss3 is f1", "\x1bO5P", F1},
        // xterm modifyOtherKeys
        KeyCase{"mok ctrl+enter", "\x1b[27;5;13~", CTRL_ENTER},
        KeyCase{"mok shift+enter", "\x1b[27;2;13~", SHIFT_ENTER},
        KeyCase{"mok ctrl+esc", "\x1b[27;5;27~", CTRL_ESC},
        KeyCase{"mok shift+esc", "\x1b[27;2;27~", SHIFT_ESC},
        KeyCase{"mok shift+tab", "\x1b[27;2;9~", SHIFT_TAB},
        KeyCase{"mok alt+p", "\x1b[27;3;112~", ALT_P},
        KeyCase{"mok ctrl+a", "\x1b[27;5;97~", CTRL_A},
        KeyCase{"mok ctrl+c is break", "\x1b[27;5;99~", screen::BREAK_KEY},
        KeyCase{"mok shift+a", "\x1b[27;2;65~", 'A'},
        // CSI-u
        KeyCase{"csi-u esc", "\x1b[27u", ESC}, KeyCase{"csi-u ctrl+enter", "\x1b[13;5u", CTRL_ENTER},
        KeyCase{"csi-u ctrl+esc", "\x1b[27;5u", CTRL_ESC},
        KeyCase{"csi-u shift+enter", "\x1b[13;2u", SHIFT_ENTER},
        KeyCase{"csi-u alt+p", "\x1b[112;3u", ALT_P}, KeyCase{"csi-u ctrl+z", "\x1b[122;5u", CTRL_Z},
        KeyCase{"csi-u ctrl+j", "\x1b[106;5u", CTRL_ENTER},
        KeyCase{"csi-u ctrl+i is tab", "\x1b[105;5u", TAB},
        KeyCase{"csi-u ctrl+m is enter", "\x1b[109;5u", ENTER},
        KeyCase{"csi-u keypad enter", "\x1b[57414u", ENTER},
        KeyCase{"csi-u ctrl+keypad enter", "\x1b[57414;5u", CTRL_ENTER},
        KeyCase{"csi-u with event type", "\x1b[13;5:1u", CTRL_ENTER},
        KeyCase{"csi-u shift+tab", "\x1b[9;2u", SHIFT_TAB},
        // UTF-8 and code page 437
        KeyCase{"e acute", "\xc3\xa9", 0x82}, KeyCase{"pound", "\xc2\xa3", 0x9c},
        KeyCase{"euro is not in the code page", "\xe2\x82\xac", screen::UNMAPPED_KEY},
        KeyCase{"nbsp (255) is not typed", "\xc2\xa0", screen::UNMAPPED_KEY},
        // unknown sequences are taken whole and give no key
        KeyCase{"f12", "\x1b[24~", screen::NO_KEY},
        KeyCase{"device report", "\x1b[?1;2c", screen::NO_KEY}));

// A used count of 0 tells the caller to keep the bytes and try again with more. "\x1b" and "\x1b["
// are here because with the flag true they already give ESC; "\xc3" and "\xe2\x82" are UTF-8
// characters that lack their last byte.
TEST(screenDecodeKey, IncompleteSequencesWaitForMoreBytes) {
  for (std::string s : {"\x1b", "\x1b[", "\x1b[27;5;1", "\x1bO", "\x1bO5", "\xc3", "\x1b[[", "\xe2\x82"})
    EXPECT_EQ(decode_key(s, false).used, 0u) << "bytes of length " << s.size();
}

TEST(screenDecodeKey, EscThenTimeoutIsEscEvenWhenFollowedLater) {
  // "\x1b[" that never completed: Esc alone, the rest decoded afterwards.
  auto d = decode_key("\x1b[", true);
  EXPECT_EQ(d.key, ESC);
  // Only the escape is taken, so the '[' stays with the caller for the next call.
  EXPECT_EQ(d.used, 1u);
}

// The 13 bytes take five calls, which use 1, 1, 3, 1 and 7 bytes. The flag can stay false because
// each sequence in the buffer is complete.
TEST(screenDecodeKey, SeveralKeysInOneReadComeOneByOne) {
  std::string bytes = "ab\x1b[A\r\x1b[13;5u";
  std::vector<int> keys;
  while (!bytes.empty()) {
    auto d = decode_key(bytes, false);
    // This has to be an ASSERT: a used count of 0 would erase nothing and the loop would never
    // end.
    ASSERT_GT(d.used, 0u);
    keys.push_back(d.key);
    bytes.erase(0, d.used);
  }
  EXPECT_EQ(keys, (std::vector<int>{'a', 'b', UP, ENTER, CTRL_ENTER}));
}

TEST(screenDecodeKey, EscBeforeANonLetterIsEscAlone) {
  // The literal is in two parts because "\x1b1" would be read as one hex escape. Esc before a
  // letter is Alt, as "\x1bp" is ALT_P in the table; before the digit it is ESC with 1 byte used,
  // and the '1' is left for the next call.
  auto d = decode_key("\x1b" "1", true);
  EXPECT_EQ(d.key, ESC);
  EXPECT_EQ(d.used, 1u);
}
