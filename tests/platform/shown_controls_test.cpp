// Text from outside, as the messages that quote it show it on a terminal.
#include "platform/shown_controls.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

namespace kv {
namespace {

TEST(ShownControls, WritesWhatWouldActOnTheTerminalAsItsCode) {
  const struct {
    std::string in, shown;
  } cases[] = {
      {"PLAIN NAME, 1987", "PLAIN NAME, 1987"},
      {"\x1b[31mRED", "U+001B[31mRED"},
      {"A\rB\tC\nD", "AU+000DBU+0009CU+000AD"},
      {"DEL\x7f", "DELU+007F"},
      {"CSI\xc2\x9b"
       "2J",
       "CSIU+009B2J"},  // the 8-bit escape
      {"OSC\xc2\x9d"
       "0;x",
       "OSCU+009D0;x"},  // the 8-bit operating system command
      {"exe.\xe2\x80\xae"
       "txt",
       "exe.U+202Etxt"},  // right-to-left override
      {"\xe2\x81\xa6"
       "x\xe2\x81\xa9",
       "U+2066xU+2069"},
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "U+200EU+200FU+061C"},
      {"\xc3\x89"
       "DITH \xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe \xe2\x98\x85 \xf0\x9f\x8e\xb5",
       "\xc3\x89"
       "DITH \xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe \xe2\x98\x85 \xf0\x9f\x8e\xb5"},
      {"\xc2\xa0no-break space", "\xc2\xa0no-break space"},
      {"bad \xff byte", "bad \\xFF byte"},
      {"lone \x9b", "lone \\x9B"},
      {"overlong \xc0\x9b", "overlong \\xC0\\x9B"},
      {"cut \xe2\x80", "cut \\xE2\\x80"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_controls(c.in), c.shown) << c.in;
}

// The messages' own line ends go through; a character cut by a flush is shown whole.
TEST(ShownControls, TheBufferKeepsLineEndsAndCharactersCutByAFlush) {
  std::ostringstream terminal;
  {
    ControlShowingBuffer shown(terminal.rdbuf());
    std::ostream err(&shown);
    err << "kvtrack-util: line 2: NAME: \"\x1b]0;x\x07\"\n" << std::flush;
    err << "cut \xe2\x80" << std::flush << "\xae here\n";
    err << "no line end at the last \xc2" << std::flush;
  }
  EXPECT_EQ(terminal.str(),
            "kvtrack-util: line 2: NAME: \"U+001B]0;xU+0007\"\n"
            "cut U+202E here\n"
            "no line end at the last \\xC2");
}

}  // namespace
}  // namespace kv
