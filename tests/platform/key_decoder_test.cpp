/*
 * Checks how raw terminal bytes become key codes. Bytes go in through feed(), next() hands out one
 * step at a time, and kNeedMore means that the buffered bytes could still grow into something
 * longer; expire() then stands for the timeout and settles them as they are. Most tests go through
 * decode_all, which repeats this until the decoder is empty, while those on split input call the
 * steps themselves to see where the decoder waits. The tables map single inputs to single keys,
 * and the later tests cover keys run together, terminal replies and malformed bytes.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace kv {
namespace {

using Status = KeyDecoder::Status;

// Decodes a whole input as a terminal would deliver it, letting the Esc timeout expire at the end.
std::vector<int> decode_all(const std::string& bytes,
                            TerminalFamily family = TerminalFamily::kXterm) {
  KeyDecoder decoder(family);
  decoder.feed(bytes);
  std::vector<int> keys;
  for (;;) {
    KeyDecoder::Step step = decoder.next();
    // The whole input is already fed, so waiting cannot help. expire() settles what is pending,
    // and the loop goes on because further keys may lie behind it.
    if (step.status == Status::kNeedMore) step = decoder.expire();
    // Tested after the possible expire(), so an expiry that leaves nothing to hand out also ends
    // the loop.
    if (step.status == Status::kEmpty) break;
    keys.push_back(step.code);
  }
  return keys;
}

struct SequenceCase {
  const char* what;
  // A std::string rather than a C string, because the Ctrl-@ case is a single NUL byte, which a C
  // string would take as its end.
  std::string bytes;
  int code;
};

// The modifier parameter is one more than a sum of bits: 2 is Shift, 3 Alt, 5 Ctrl. Caps Lock adds
// 64, so 69 is still Ctrl and "13;69u" must give Ctrl-Enter. Line feed is both Ctrl-J and the
// fallback for Ctrl-Enter, so the explicit Ctrl-J sequence gives Ctrl-Enter too. Characters come
// out as their code page 437 byte, for example é as 0x82, and one without such a byte becomes
// kUnusable.
const std::vector<SequenceCase> kCommonSequences = {
    {"up", "\x1b[A", key::kUp},
    {"down", "\x1b[B", key::kDown},
    {"right", "\x1b[C", key::kRight},
    {"left", "\x1b[D", key::kLeft},
    {"up SS3", "\x1bOA", key::kUp},
    {"down SS3", "\x1bOB", key::kDown},
    {"right SS3", "\x1bOC", key::kRight},
    {"left SS3", "\x1bOD", key::kLeft},
    {"ctrl-up acts as up", "\x1b[1;5A", key::kUp},
    {"home CSI H", "\x1b[H", key::kHome},
    {"end CSI F", "\x1b[F", key::kEnd},
    {"home SS3 H", "\x1bOH", key::kHome},
    {"end SS3 F", "\x1bOF", key::kEnd},
    {"home 1~", "\x1b[1~", key::kHome},
    {"end 4~", "\x1b[4~", key::kEnd},
    {"home 7~", "\x1b[7~", key::kHome},
    {"end 8~", "\x1b[8~", key::kEnd},
    {"insert", "\x1b[2~", key::kInsert},
    {"delete", "\x1b[3~", key::kDelete},
    {"ctrl-delete acts as delete", "\x1b[3;5~", key::kDelete},
    {"page up", "\x1b[5~", key::kPageUp},
    {"page down", "\x1b[6~", key::kPageDown},
    {"tab", "\t", key::kTab},
    {"shift-tab CSI Z", "\x1b[Z", key::kShiftTab},
    {"shift-tab modifyOtherKeys", "\x1b[27;2;9~", key::kShiftTab},
    {"shift-tab kitty", "\x1b[9;2u", key::kShiftTab},
    {"F1 SS3", "\x1bOP", key::kF1},
    {"F2 SS3", "\x1bOQ", key::function_key(2)},
    {"F3 SS3", "\x1bOR", key::function_key(3)},
    {"F4 SS3", "\x1bOS", key::function_key(4)},
    {"F1 11~", "\x1b[11~", key::kF1},
    {"F2 12~", "\x1b[12~", key::function_key(2)},
    {"F3 13~", "\x1b[13~", key::function_key(3)},
    {"F4 14~", "\x1b[14~", key::function_key(4)},
    {"F5 15~", "\x1b[15~", key::function_key(5)},
    {"F6 17~", "\x1b[17~", key::function_key(6)},
    {"F7 18~", "\x1b[18~", key::function_key(7)},
    {"F8 19~", "\x1b[19~", key::function_key(8)},
    {"F9 20~", "\x1b[20~", key::function_key(9)},
    {"F10 21~ is the Ctrl-Esc fallback", "\x1b[21~", key::kCtrlEsc},
    {"F1 kitty CSI P", "\x1b[P", key::kF1},
    {"shift-F1 CSI 1;2P", "\x1b[1;2P", key::kShiftF1},
    {"shift-F2 CSI 1;2Q", "\x1b[1;2Q", key::shift_function_key(2)},
    {"shift-F4 CSI 1;2S", "\x1b[1;2S", key::shift_function_key(4)},
    {"shift-F1 SS3 2P", "\x1bO2P", key::kShiftF1},
    {"shift-F5 CSI 15;2~", "\x1b[15;2~", key::shift_function_key(5)},
    {"shift-F10 CSI 21;2~", "\x1b[21;2~", key::shift_function_key(10)},
    {"ctrl-F1 is no key", "\x1b[1;5P", key::kUnusable},
    {"backspace DEL", "\x7f", key::kBackspace},
    {"backspace BS", "\x08", key::kBackspace},
    {"enter CR", "\r", key::kEnter},
    {"enter keypad", "\x1bOM", key::kEnter},
    {"keypad digit", "\x1bOq", '1'},
    {"ctrl-enter LF fallback", "\n", key::kCtrlEnter},
    {"ctrl-enter kitty", "\x1b[13;5u", key::kCtrlEnter},
    {"ctrl-enter modifyOtherKeys", "\x1b[27;5;13~", key::kCtrlEnter},
    {"shift-enter acts as enter", "\x1b[27;2;13~", key::kEnter},
    {"ctrl-esc kitty", "\x1b[27;5u", key::kCtrlEsc},
    {"ctrl-esc modifyOtherKeys", "\x1b[27;5;27~", key::kCtrlEsc},
    {"esc kitty", "\x1b[27u", key::kEsc},
    {"ctrl-a", "\x01", key::ctrl('A')},
    {"ctrl-z", "\x1a", key::ctrl('Z')},
    {"ctrl-a kitty", "\x1b[97;5u", key::ctrl('A')},
    {"ctrl-b modifyOtherKeys", "\x1b[27;5;98~", key::ctrl('B')},
    {"ctrl-j kitty is ctrl-enter", "\x1b[106;5u", key::kCtrlEnter},
    {"kitty with caps lock", "\x1b[13;69u", key::kCtrlEnter},
    {"kitty alternate key codes", "\x1b[97:65;5u", key::ctrl('A')},
    {"shift-letter modifyOtherKeys", "\x1b[27;2;97~", 'A'},
    {"alt-letter kitty", "\x1b[97;3u", key::kUnusable},
    {"ctrl-digit", "\x1b[27;5;49~", key::kUnusable},
    {"letter", "a", 'a'},
    {"blank", " ", ' '},
    {"tilde", "~", '~'},
    {"e acute", "\xc3\xa9", 0x82},
    {"pound sign", "\xc2\xa3", 0x9C},
    {"box corner", "\xe2\x94\x8c", 0xDA},
    {"beamed notes glyph", "\xe2\x99\xab", key::key_of_char(0x0E)},
    {"house glyph", "\xe2\x8c\x82", key::key_of_char(0x7F)},
    {"non-breaking space", "\xc2\xa0", 0xFF},
    {"euro sign lacks a byte", "\xe2\x82\xac", key::kUnusable},
    {"emoji lacks a byte", "\xf0\x9f\x98\x80", key::kUnusable},
    {"kitty unicode key", "\x1b[233u", 0x82},
    {"ctrl-@", std::string(1, '\0'), key::kUnusable},
    {"ctrl-backslash", "\x1c", key::kUnusable},
    {"alt chord", "\x1bx", key::kUnusable},
    {"unknown CSI final", "\x1b[5y", key::kUnusable},
    {"unknown tilde number", "\x1b[99~", key::kUnusable},
    {"CSI with intermediate", "\x1b[1 q", key::kUnusable},
    {"private CSI", "\x1b[>1m", key::kUnusable},
    {"unknown SS3", "\x1bOz", key::kUnusable},
};

TEST(KeyDecoderTest, EverySupportedSequenceGivesItsKey) {
  for (const auto& c : kCommonSequences) {
    SCOPED_TRACE(c.what);
    // Comparing with a one-element vector also catches a sequence that gives the right key and
    // then leaks its remaining bytes as extra keys.
    EXPECT_EQ(decode_all(c.bytes), std::vector<int>{c.code});
  }
}

// The same number can mean different keys: 25~ is Shift-F3 in the xterm family but Shift-F1 on the
// Linux console, and 34~ is Shift-F10 or Shift-F8. Numbers such as 1~ and 4~ keep their meaning in
// both.
TEST(KeyDecoderTest, FunctionKeysDifferBetweenTerminalFamilies) {
  const struct {
    const char* what;
    std::string bytes;
    TerminalFamily family;
    int code;
  } cases[] = {
      {"xterm/rxvt shift-F1", "\x1b[23~", TerminalFamily::kXterm, key::kShiftF1},
      {"xterm/rxvt shift-F2", "\x1b[24~", TerminalFamily::kXterm, key::shift_function_key(2)},
      {"rxvt shift-F3", "\x1b[25~", TerminalFamily::kXterm, key::shift_function_key(3)},
      {"rxvt shift-F10", "\x1b[34~", TerminalFamily::kXterm, key::shift_function_key(10)},
      {"linux shift-F1", "\x1b[25~", TerminalFamily::kLinux, key::kShiftF1},
      {"linux shift-F2", "\x1b[26~", TerminalFamily::kLinux, key::shift_function_key(2)},
      {"linux shift-F8", "\x1b[34~", TerminalFamily::kLinux, key::shift_function_key(8)},
      {"linux 23~ is F11: no key", "\x1b[23~", TerminalFamily::kLinux, key::kUnusable},
      {"linux F1", "\x1b[[A", TerminalFamily::kLinux, key::kF1},
      {"linux F5", "\x1b[[E", TerminalFamily::kLinux, key::function_key(5)},
      {"linux bad [ key", "\x1b[[Z", TerminalFamily::kLinux, key::kUnusable},
      {"linux home", "\x1b[1~", TerminalFamily::kLinux, key::kHome},
      {"linux end", "\x1b[4~", TerminalFamily::kLinux, key::kEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_all(c.bytes, c.family), std::vector<int>{c.code});
  }
}

TEST(KeyDecoderTest, LoneEscNeedsTheTimeoutAndSequencesDoNot) {
  KeyDecoder decoder;
  decoder.feed("\x1b");
  // A single Esc byte is also the start of every escape sequence, so it cannot be handed out yet.
  // The byte stays in the buffer for expire() to turn into the Esc key.
  EXPECT_EQ(decoder.next().status, Status::kNeedMore);
  EXPECT_EQ(decoder.expire(), (KeyDecoder::Step{Status::kKey, key::kEsc}));
  EXPECT_TRUE(decoder.empty());

  // A sequence split over several reads waits, then completes without any timeout.
  decoder.feed("\x1b[");
  // next() must not use up the partial bytes: the three feeds together make "\x1b[27;5u",
  // Ctrl-Esc, and it is only recognised if the earlier parts are still there.
  EXPECT_EQ(decoder.next().status, Status::kNeedMore);
  decoder.feed("27;5");
  EXPECT_EQ(decoder.next().status, Status::kNeedMore);
  decoder.feed("u");
  EXPECT_EQ(decoder.next(), (KeyDecoder::Step{Status::kKey, key::kCtrlEsc}));
  EXPECT_EQ(decoder.next().status, Status::kEmpty);
}

// An Esc directly before another Esc or a control byte is a key of its own, whereas before a
// letter it forms an Alt chord, which is one kUnusable. The final Esc here has nothing after it
// and comes out through the timeout.
TEST(KeyDecoderTest, KeysRunTogetherAreSeparated) {
  EXPECT_EQ(
      decode_all("ab\x1b[Ac\r\x1b\x1b[B\x1b"),
      (std::vector<int>{'a', 'b', key::kUp, 'c', key::kEnter, key::kEsc, key::kDown, key::kEsc}));
  EXPECT_EQ(decode_all("\x1b\x1b"), (std::vector<int>{key::kEsc, key::kEsc}));
  EXPECT_EQ(decode_all("\x1b\r"), (std::vector<int>{key::kEsc, key::kEnter}));
}

TEST(KeyDecoderTest, TerminalRepliesAreDroppedNotHandedOut) {
  // Both replies start with "\x1b[?" and vanish without even a kUnusable. The 'c' ends the second
  // reply, so only 'y' after it is a key.
  EXPECT_EQ(decode_all("x\x1b[?1u\x1b[?62;22cy"), (std::vector<int>{'x', 'y'}));
}

TEST(KeyDecoderTest, SplitUtf8WaitsAndBrokenUtf8IsUnusable) {
  KeyDecoder decoder;
  // Two of the three bytes of ─; the third makes it complete, and the key is its code page 437
  // byte, 0xC4.
  decoder.feed("\xe2\x94");
  EXPECT_EQ(decoder.next().status, Status::kNeedMore);
  decoder.feed("\x80");
  EXPECT_EQ(decoder.next(), (KeyDecoder::Step{Status::kKey, 0xC4}));

  EXPECT_EQ(decode_all("\xe2\x94"), std::vector<int>{key::kUnusable});  // never finished
  // The literal is split because 'a' is a hex digit and would be read into the escape. As 'a'
  // cannot continue the character, the broken lead byte is given up alone and 'a' survives as a
  // key.
  EXPECT_EQ(decode_all("\xe2"
                       "a"),
            (std::vector<int>{key::kUnusable, 'a'}));
  EXPECT_EQ(decode_all("\x80"
                       "b"),
            (std::vector<int>{key::kUnusable, 'b'}));
  // 0xC0 can never start valid UTF-8, so it is refused by itself and 0xAF is then a stray
  // continuation byte: two unusable keys.
  EXPECT_EQ(decode_all("\xc0\xaf"), (std::vector<int>{key::kUnusable, key::kUnusable}));
  // Unlike the pair above, the three bytes are well formed as a group and only their value is
  // forbidden, so they count as one unusable key.
  EXPECT_EQ(decode_all("\xed\xa0\x80"), std::vector<int>{key::kUnusable});  // a surrogate
}

TEST(KeyDecoderTest, BrokenSequencesEndAndTheKeysAfterThemSurvive) {
  // A control byte breaks a sequence off; the byte is a key of its own.
  EXPECT_EQ(decode_all("\x1b[12\r"), (std::vector<int>{key::kUnusable, key::kEnter}));
  // The control byte cuts off the SS3 sequence in the same way as it does a CSI one.
  EXPECT_EQ(decode_all("\x1bO\x01"), (std::vector<int>{key::kUnusable, key::ctrl('A')}));
  // An unfinished sequence at the end is given up after the timeout.
  EXPECT_EQ(decode_all("\x1b[1;5"), std::vector<int>{key::kUnusable});
  // A sequence that never ends is dropped in pieces, without growing without bound.
  std::string endless = "\x1b[" + std::string(1000, '1') + "A";
  std::vector<int> keys = decode_all(endless);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), key::kUnusable);
  // Only the upper bound is fixed: the digits must go in large pieces, not come out one key each.
  EXPECT_LT(keys.size(), 1000u);
  // Huge numbers do not overflow.
  EXPECT_EQ(decode_all("\x1b[99999999999999999999~"), std::vector<int>{key::kUnusable});
}

TEST(KeyDecoderTest, GarbageNeverHangsOrCrashes) {
  // Every byte string of length 1 to 3 over the bytes that start and shape sequences.
  const std::string alphabet = std::string("\x1b[O;~u?1\r\x80\xc3\xe2") + '\0' + "Z2";
  // Fifteen bytes, so the loops try 15 * 15 * 15 = 3375 strings. A decoder step that made no
  // progress would show as decode_all never returning.
  size_t n = alphabet.size();
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < n; ++b)
      for (size_t c = 0; c < n; ++c) {
        std::string bytes = {alphabet[a], alphabet[b], alphabet[c]};
        std::vector<int> keys = decode_all(bytes);
        // Each key must use up at least one byte.
        EXPECT_LE(keys.size(), 3u);
        // kNone means that there is no key, so a decoded one would mislead a caller; even a NUL
        // byte has to come out as something else.
        for (int code : keys) EXPECT_NE(code, key::kNone);
      }
}

}  // namespace
}  // namespace kv
