// A locale that is not UTF-8: the glyphs of code page 437 as the letters of the terminal's
// line-drawing set and as ASCII, the set read from terminfo, and the frames drawn with it.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/terminal_renderer.h"
#include "tests/platform/terminal_emulator.h"

namespace kv {
namespace {

using palette::ColourMode;
using testing::TerminalEmulator;

// Every box-drawing glyph is drawn with the VT100 letter of its shape (double and mixed lines as
// single ones); the other glyphs as the ASCII character nearest to them.
struct NarrowCase {
  char32_t glyph;
  // 0 for a glyph that the line-drawing set is not used for; such a glyph is drawn with the ASCII
  // character alone.
  char line;
  char ascii;
};
// clang-format off
constexpr NarrowCase kNarrowTable[] = {
    // single lines
    {U'─', 'q', '-'}, {U'│', 'x', '|'}, {U'┌', 'l', '+'}, {U'┐', 'k', '+'},
    {U'└', 'm', '+'}, {U'┘', 'j', '+'}, {U'├', 't', '+'}, {U'┤', 'u', '+'},
    {U'┬', 'w', '+'}, {U'┴', 'v', '+'}, {U'┼', 'n', '+'},
    // double lines
    {U'═', 'q', '='}, {U'║', 'x', '|'}, {U'╔', 'l', '+'}, {U'╗', 'k', '+'},
    {U'╚', 'm', '+'}, {U'╝', 'j', '+'}, {U'╠', 't', '+'}, {U'╣', 'u', '+'},
    {U'╦', 'w', '+'}, {U'╩', 'v', '+'}, {U'╬', 'n', '+'},
    // single and double mixed
    {U'╒', 'l', '+'}, {U'╓', 'l', '+'}, {U'╕', 'k', '+'}, {U'╖', 'k', '+'},
    {U'╘', 'm', '+'}, {U'╙', 'm', '+'}, {U'╛', 'j', '+'}, {U'╜', 'j', '+'},
    {U'╞', 't', '+'}, {U'╟', 't', '+'}, {U'╡', 'u', '+'}, {U'╢', 'u', '+'},
    {U'╤', 'w', '+'}, {U'╥', 'w', '+'}, {U'╧', 'v', '+'}, {U'╨', 'v', '+'},
    {U'╪', 'n', '+'}, {U'╫', 'n', '+'},
    // no lines
    {U'♫', 0, '#'}, {U'♪', 0, 'd'}, {U'░', 0, '.'}, {U'▒', 0, ':'},
    {U'▓', 0, '#'}, {U'█', 0, '#'}, {U'é', 0, 'e'}, {U'Ç', 0, 'C'},
    {U'ü', 0, 'u'}, {U'Ñ', 0, 'N'}, {U'£', 0, 'L'}, {U'→', 0, '>'},
    {U'↓', 0, 'v'}, {U'•', 0, '.'}, {U'°', 0, 'o'}, {U'±', 0, '+'},
    {U'≥', 0, '>'}, {U'π', 0, 'p'}, {U'«', 0, '<'}, {U'⌂', 0, '^'},
    {U'\u00A0', 0, ' '}, {U'A', 0, 'A'}, {U'q', 0, 'q'}, {U'~', 0, '~'},
};
// clang-format on

TEST(NarrowGlyphs, LineLettersAndAsciiOfTheTable) {
  for (const NarrowCase& c : kNarrowTable) {
    auto byte = cp437::from_unicode(c.glyph);
    // Stops at a glyph that code page 437 lacks, since the next line dereferences the result.
    ASSERT_TRUE(byte) << "U+" << std::hex << static_cast<uint32_t>(c.glyph);
    cp437::NarrowGlyph narrow = cp437::narrow_glyph(*byte);
    SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << int(*byte));
    EXPECT_EQ(narrow.line, c.line);
    EXPECT_EQ(narrow.ascii, c.ascii);
  }
  // Byte 0 is tested by its number because the table looks bytes up by glyph and has no entry for
  // it.
  EXPECT_EQ(cp437::narrow_glyph(0x00).ascii, ' ');  // the blank of byte 0
}

TEST(NarrowGlyphs, OnlyBoxDrawingHasALineLetterAndEveryByteHasPrintableAscii) {
  // The counter is an int because an unsigned char is always below 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << b);
    char32_t glyph = cp437::to_unicode(byte);
    // Shades and blocks such as ░ and █ lie just above this range, so they must have no line
    // letter even though they look like drawing characters.
    bool box_drawing = glyph >= U'\u2500' && glyph <= U'\u257F';
    cp437::NarrowGlyph narrow = cp437::narrow_glyph(byte);
    EXPECT_EQ(narrow.line != 0, box_drawing);
    // Control characters and DEL are kept out, as they would act on the terminal instead of
    // filling a cell.
    EXPECT_GE(narrow.ascii, 0x20);
    EXPECT_LT(narrow.ascii, 0x7F);
    // Plain ASCII must come through unchanged, so text stays readable in any locale.
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(narrow.ascii, static_cast<char>(b));
    }
  }
}

// The acsc of the VT100-like entries (tmux, screen, the Linux console): every letter as itself.
constexpr std::string_view kVt100Pairs =
    "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

struct SetCase {
  const char* what;
  // Pairs of characters: the VT100 letter, then the byte that this terminal draws it with.
  std::string_view acsc;
  const char* enter;
  const char* leave;
  bool usable;
};
// The first two rows are also the parameters of LineDrawingFrames and are named there by position,
// so new rows belong after them. The "no cross" row differs from the one above it only in lacking
// the pair "nn": one missing line letter is enough to refuse the set.
constexpr SetCase kSetTable[] = {
    {"tmux and screen", kVt100Pairs, "\x0e", "\x0f", true},
    {"xterm", "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", "\x1b(0", "\x1b(B", true},
    {"only the eleven line letters", "jjkkllmmnnqqttuuvvwwxx", "\x0e", "\x0f", true},
    {"no cross", "jjkkllmmqqttuuvvwwxx", "\x0e", "\x0f", false},
    {"no way out of the set", "+h.k0affggolpnqprrss",
     "\x1b"
     "F",
     "", false},
    {"no way into the set", kVt100Pairs, "", "\x0f", false},
    {"no acsc", "", "\x0e", "\x0f", false},
};

TEST(LineDrawingSet, ComesFromTerminfoOnlyWhenItDrawsEveryLine) {
  for (const SetCase& c : kSetTable) {
    SCOPED_TRACE(c.what);
    auto set = LineDrawingSet::from_terminfo(c.acsc, c.enter, c.leave, "\x1b)0");
    ASSERT_EQ(set.has_value(), c.usable);
    // A refused set has no fields to compare; the assertion above has already confirmed that
    // refusal was expected.
    if (!set) continue;
    EXPECT_EQ(set->enter, c.enter);
    EXPECT_EQ(set->leave, c.leave);
    EXPECT_EQ(set->enable, "\x1b)0");
    // These are the eleven letters a set must have; in every usable row they are paired with
    // themselves.
    for (char letter : std::string_view("qxlkmjtuwvn")) EXPECT_EQ(set->shown[letter], letter);
  }
}

TEST(LineDrawingSet, TakesTheBytesTheTerminalDrawsEachLetterWith) {
  // Here no letter is paired with itself, so using the letter in place of its partner would show:
  // "qF" must give 'F' for 'q'. A letter that is not listed, like 'a', stays 0.
  auto set = LineDrawingSet::from_terminfo("jAkBlCmDnEqFtGuHvIwJxK", "\x0e", "\x0f", "");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->shown['q'], 'F');
  EXPECT_EQ(set->shown['x'], 'K');
  EXPECT_EQ(set->shown['a'], 0);
}

// A screen drawn as a person sees it: UTF-8 rows of code page 437 glyphs, in colour 0x1E.
Display drawn(const std::vector<std::string>& rows) {
  Display display;
  display.clear(0x1E);
  for (size_t r = 0; r < rows.size(); ++r) {
    // After the conversion each glyph is one byte, so the index in the string gives the column
    // directly; in UTF-8 a box glyph takes three bytes and would push the rest of the row along.
    std::string bytes = cp437::from_utf8(rows[r]).value();
    for (size_t c = 0; c < bytes.size(); ++c)
      display.at(static_cast<int>(r) + 1, static_cast<int>(c) + 1).ch =
          static_cast<uint8_t>(bytes[c]);
  }
  display.set_cursor_shape(CursorShape::kHidden);
  return display;
}

std::u32string utf32(const std::string& utf8) {
  std::u32string text;
  cp437::decode_utf8(utf8, text);
  return text;
}

class LineDrawingFrames : public ::testing::TestWithParam<SetCase> {};

TEST_P(LineDrawingFrames, LinesInTheSetEveryOtherGlyphAsAscii) {
  const SetCase& c = GetParam();
  auto set = LineDrawingSet::from_terminfo(c.acsc, c.enter, c.leave, "\x1b(B\x1b)0");
  ASSERT_TRUE(set);
  Display display = drawn({"♫♫♫♫♫♫♫♫♫♫♫♫", "♫ ┌──┐ ╔══╗ qx ♫", "♫ │é°│ ║░█║ ♫", "♫ ├──┤ ╠══╣ ╞╪╡",
                           "♫ └──┘ ╚══╝ ╙╨╜ MAIN MENU"});
  TerminalRenderer renderer(ColourMode::kSixteen, *set);
  renderer.set_size({25, 80});
  std::string frame = renderer.frame(display);

  TerminalEmulator term(25, 80, /*utf8=*/false);
  // Has to come before the frame: it designates the line set as G1, which the shift-out byte of
  // the first terminal then switches to. Without it that terminal would show the letters.
  term.write(set->enable);
  term.write(frame);
  const char* shown[] = {"############", "# ┌──┐ ┌──┐ qx #", "# │eo│ │.#│ #", "# ├──┤ ├──┤ ├┼┤",
                         "# └──┘ └──┘ └┴┘ MAIN MENU"};
  for (int row = 1; row <= 5; ++row) {
    std::u32string text = term.row_text(row);
    // The emulator gives the full 80 columns, so trailing blanks are cut off before comparing.
    EXPECT_EQ(text.substr(0, text.find_last_not_of(U' ') + 1), utf32(shown[row - 1])) << row;
  }
  EXPECT_EQ(term.row_text(6), std::u32string(80, U' '));

  for (char byte : frame) EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << "ASCII only";
  // The letters "qx" on the same row must follow the leave string, because inside the set they
  // would appear as ─ and │.
  EXPECT_NE(frame.find(std::string(c.enter) + "lqqk" + c.leave + " " + c.enter + "lqqk" + c.leave +
                       " qx"),
            std::string::npos)
      << "one way into the set for each run of lines, out again before letters";
  // Otherwise whatever is written next would be drawn as lines.
  EXPECT_GT(frame.rfind(c.leave), frame.rfind(c.enter)) << "the frame ends outside the set";

  display.at(3, 4).ch = 0xC4;  // é becomes ─: only that cell is written, in the set
  // The renderer compares with the frame it made before. One changed cell of unchanged colour
  // needs only the cursor move to row 3, column 4, the way in, the letter and the way out.
  EXPECT_EQ(renderer.frame(display), "\x1b[3;4H" + std::string(c.enter) + "q" + c.leave);
}

INSTANTIATE_TEST_SUITE_P(Terminals, LineDrawingFrames,
                         ::testing::Values(kSetTable[0], kSetTable[1]), [](const auto& info) {
                           // The index counts the values listed above, so the names depend on the
                           // order of those two rows.
                           return std::string(info.index == 0 ? "ShiftOut" : "Designate");
                         });

}  // namespace
}  // namespace kv
