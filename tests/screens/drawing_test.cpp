// Drawing a ScreenDef: packed and transparent cells, repetitions, colour modifiers, and the items
// that only set colours.
#include <gtest/gtest.h>

#include <cstdio>

#include "screens/screen_drawing.h"
#include "tests/screens/forms_rig.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

using testing::attrs_are;
using testing::bytes_at;
using testing::FormsRig;
using testing::TextVar;

// Checks how the items of a ScreenDef become characters and colours on the display. Most tests
// show a screen through a FormsRig and compare its cells, while the positions of repetitions and
// the arithmetic of colours are also tested directly through repetitions and resolve_colour.
// Several screens begin with rows of filler, so that a cell which the item under test should have
// left alone can be recognised.
constexpr char kNotes = '\x0E';

TEST(Drawing, PackedSkipRunLeavesTheSkippedCellsUntouched) {
  ScreenDef s;
  s.items = {text_item(5, 1, 0x07, rep('x', 80)),
             packed_item(5, 1, 0x0E, std::string(1, kNotes).append(skip(78)) + kNotes)};
  // Two notes leave two bytes for the skip of 78 columns, while the width is 1 + 78 + 1 = 80.
  EXPECT_EQ(s.items[1].text.size(), 4u);  // the packed length counts bytes, not columns
  EXPECT_EQ(text_columns(s.items[1]), 80);
  FormsRig rig;
  rig.forms.show_screen(s);
  const Display& d = rig.display();
  EXPECT_EQ(d.at(5, 1), (Cell{0x0E, 0x0E}));
  EXPECT_EQ(d.at(5, 80), (Cell{0x0E, 0x0E}));
  EXPECT_EQ(bytes_at(d, 5, 2, 79), rep('x', 78));
  EXPECT_TRUE(attrs_are(d, 5, 2, 79, 0x07));
}

TEST(Drawing, SkipBytesAreOrdinaryCharactersInAnItemThatIsNotPacked) {
  ScreenDef s;
  // Each of the two bytes takes one cell in the item's colour; nothing is skipped.
  s.items = {text_item(3, 10, 0x1E, std::string("\xFF\x03", 2))};
  FormsRig rig;
  rig.forms.show_screen(s);
  EXPECT_EQ(rig.display().at(3, 10), (Cell{0xFF, 0x1E}));
  EXPECT_EQ(rig.display().at(3, 11), (Cell{0x03, 0x1E}));
}

TEST(Drawing, TransparentCellKeepsWhatAnEarlierItemDrewThere) {
  // A vertical line at column 5, then a horizontal line on row 2 crossing it.
  ScreenDef s;
  // The repeat spec asks for three rows at a step of 1, which puts the vertical line on rows 1 to
  // 3. The zero byte in the horizontal line is its transparent cell, and the length 5 is given
  // because a string made from the literal alone would end at that byte.
  s.items = {repeat_spec(1, 5, 3, 1, 1, 1), repeated_by(text_item(1, 5, 0x0B, "\xB3"), 1),
             text_item(2, 3, 0x0C, std::string("\xC4\xC4\0\xC4\xC4", 5))};
  FormsRig rig;
  rig.forms.show_screen(s);
  const Display& d = rig.display();
  // Row 2 is the crossing: it must keep both the character and the colour 0x0B of the vertical
  // line.
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(d.at(r, 5), (Cell{0xB3, 0x0B})) << "row " << r;
  EXPECT_EQ(bytes_at(d, 2, 3, 7), "\xC4\xC4\xB3\xC4\xC4");
  EXPECT_EQ(d.at(2, 4).attr, 0x0C);
  EXPECT_EQ(d.at(2, 6).attr, 0x0C);
}

TEST(Drawing, RepeatSpecOfTwoRowsStepTwentyFourDrawsRowsOneAndTwentyFive) {
  ScreenDef s;
  // Two rows at a step of 24 fall on 1 and 1 + 24 = 25, the top and bottom lines of the screen.
  s.items = {repeat_spec(1, 1, 2, 1, 24, 1), repeated_by(text_item(1, 1, 0x0E, rep(0x0E, 80)), 1)};
  FormsRig rig;
  rig.forms.show_screen(s);
  const Display& d = rig.display();
  for (int r = 1; r <= 25; ++r) {
    const bool drawn = r == 1 || r == 25;
    EXPECT_EQ(bytes_at(d, r, 1, 80), drawn ? rep(0x0E, 80) : rep(' ', 80)) << "row " << r;
  }
}

// Rows and cols are counts, the steps are distances in cells. A step does not matter where its
// count is 1, so some cases give it an odd value such as 9.
struct RepeatCase {
  int rows, cols, row_step, col_step;
  std::vector<Position> expected;  // of an item at row 3, column 5
};

void PrintTo(const RepeatCase& c, std::ostream* os) {
  *os << c.rows << " by " << c.cols << " every " << c.row_step << " and " << c.col_step;
}

class Repetitions : public ::testing::TestWithParam<RepeatCase> {};

// The order of the list is part of what is tested, since a later repetition is drawn after an
// earlier one.
TEST_P(Repetitions, RunDownFirstThenAcross) {
  const RepeatCase& c = GetParam();
  ScreenDef s;
  // The spec stands at row 1, column 1 but the item at row 3, column 5, so the test also shows
  // that the repetitions start from the item's own place.
  s.items = {repeat_spec(1, 1, c.rows, c.cols, c.row_step, c.col_step),
             repeated_by(text_item(3, 5, 0x07, "#"), 1)};
  std::vector<Position> got = repetitions(s, s.items[1]);
  // The sizes must agree before the loop, which reads both lists by the same index.
  ASSERT_EQ(got.size(), c.expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].row, c.expected[i].row) << "repetition " << i + 1;
    EXPECT_EQ(got[i].col, c.expected[i].col) << "repetition " << i + 1;
  }
  FormsRig rig;
  rig.forms.show_screen(s);
  for (Position p : c.expected) EXPECT_EQ(rig.display().at(p.row, p.col).ch, '#');
}

// In the last case two rows at a step of 2 and three columns at a step of 10 give rows 3 and 5 in
// column 5, then the same rows in columns 15 and 25.
INSTANTIATE_TEST_SUITE_P(
    Table, Repetitions,
    ::testing::Values(RepeatCase{1, 1, 1, 1, {{3, 5}}},
                      RepeatCase{3, 1, 2, 9, {{3, 5}, {5, 5}, {7, 5}}},
                      RepeatCase{1, 3, 9, 10, {{3, 5}, {3, 15}, {3, 25}}},
                      RepeatCase{
                          2, 3, 2, 10, {{3, 5}, {5, 5}, {3, 15}, {5, 15}, {3, 25}, {5, 25}}}),
    testing::CaseName());

// The first reference leads to a text item, the second to item 9 of a list of three. Both items
// fall back to a single drawing at their own place.
TEST(Drawing, AnItemReferringToNoRepeatSpecIsDrawnOnce) {
  ScreenDef s;
  s.items = {text_item(1, 1, 0x07, "A"), repeated_by(text_item(3, 5, 0x07, "#"), 1),
             repeated_by(text_item(4, 5, 0x07, "#"), 9)};
  ASSERT_EQ(repetitions(s, s.items[1]).size(), 1u);
  ASSERT_EQ(repetitions(s, s.items[2]).size(), 1u);
  EXPECT_EQ(repetitions(s, s.items[1])[0].row, 3);
}

// The modifiers are listed in the order from beneath, blink, intense, reverse. The colour beneath
// counts only when the first of them is set.
struct ColourCase {
  uint8_t own;
  Modifiers mods;
  uint8_t beneath;
  uint8_t expected;
};

std::string hex_byte(uint8_t byte) {
  // Two hex digits and the closing zero.
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

void PrintTo(const ColourCase& c, std::ostream* os) {
  *os << "colour " << hex_byte(c.own) << (c.mods.from_beneath ? " from beneath" : "")
      << (c.mods.blink ? " blink" : "") << (c.mods.intense ? " intense" : "")
      << (c.mods.reverse ? " reverse" : "") << " on " << hex_byte(c.beneath);
}

class ColourModifiers : public ::testing::TestWithParam<ColourCase> {};

// Intense sets bit 0x08 and blink bit 0x80. Reverse swaps the three-bit colours of character and
// background and leaves those two bits in place, so 0x1E becomes 0x69.
TEST_P(ColourModifiers, ApplyFromBeneathBlinkIntenseReverseInThatOrder) {
  const ColourCase& c = GetParam();
  Item item = text_item(1, 1, c.own, "x");
  item.mods = c.mods;
  EXPECT_EQ(resolve_colour(item, c.beneath), c.expected);
}

// The last case uses all but reverse: the item's 0x0C gives way to 0x12, blink makes it 0x92 and
// intense 0x9A. In the eighth, 0x07 becomes 0x87 by blink and 0xF0 by reverse.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourModifiers,
    ::testing::Values(ColourCase{0x0D, {}, 0x70, 0x0D},
                      ColourCase{0x0D, {false, false, true, true}, 0x70, 0x58},
                      ColourCase{0x0A, {false, true, false, false}, 0x70, 0x8A},
                      ColourCase{0x01, {false, false, true, false}, 0x70, 0x09},
                      ColourCase{0x1E, {false, false, false, true}, 0x70, 0x69},
                      ColourCase{0x0C, {true, false, false, false}, 0x4F, 0x4F},
                      ColourCase{0x0C, {true, false, false, true}, 0x4F, 0x7C},
                      ColourCase{0x07, {false, true, false, true}, 0x70, 0xF0},
                      ColourCase{0x0C, {true, true, true, false}, 0x12, 0x9A}),
    testing::CaseName());

TEST(Drawing, FromBeneathTakesTheColourOfAColourAreaUnderTheItem) {
  ScreenDef s;
  s.base_colour = 0x07;
  // The area covers rows 3 and 4, columns 10 to 19, which is why column 20 is checked below for
  // the base colour. "AB" is listed before the area and lies inside it, to show that the area does
  // not recolour text already drawn.
  s.items = {text_item(4, 12, 0x0C, "AB"), colour_area(3, 10, 0x1E, 2, 10),
             from_beneath(text_item(4, 14, 0x0C, "CD")),
             intense(from_beneath(text_item(3, 30, 0x0C, "EF"))),
             reversed(from_beneath(text_item(4, 11, 0x0C, "G")))};
  FormsRig rig;
  rig.forms.show_screen(s);
  const Display& d = rig.display();
  EXPECT_EQ(d.at(4, 14), (Cell{'C', 0x1E}));  // inside the area: its colour
  EXPECT_EQ(d.at(4, 15), (Cell{'D', 0x1E}));
  EXPECT_EQ(d.at(3, 30), (Cell{'E', 0x0F}));  // outside: the base colour, made intense
  EXPECT_EQ(d.at(4, 11), (Cell{'G', 0x69}));  // the area's colour reversed
  EXPECT_EQ(d.at(4, 12), (Cell{'A', 0x0C}));  // its own colour: the area does not repaint it
  EXPECT_EQ(d.at(3, 19).attr, 0x1E);          // the area's cells without an item
  EXPECT_EQ(d.at(3, 20).attr, 0x07);
}

// The base 0x0D already has the intense bit, so only reverse changes it, to 0x58. The item from
// beneath must take this finished colour and not the 0x0D that was set.
TEST(Drawing, ScreenModifiersApplyToTheBaseColourThatClearsTheScreen) {
  ScreenDef s;
  s.base_colour = 0x0D;
  s.mods.intense = true;
  s.mods.reverse = true;
  s.border = 12;
  s.items = {from_beneath(text_item(2, 2, 0x01, "x"))};
  FormsRig rig;
  rig.forms.show_screen(s);
  EXPECT_EQ(rig.display().at(1, 1), (Cell{' ', 0x58}));
  EXPECT_EQ(rig.display().at(25, 80), (Cell{' ', 0x58}));
  EXPECT_EQ(rig.display().at(2, 2), (Cell{'x', 0x58}));
  EXPECT_EQ(rig.display().border(), 12);
}

// The first screen sets 4 so that there is a border to keep; 16 is the lowest value that is not
// taken as a colour.
TEST(Drawing, ABorderColourAboveFifteenLeavesTheBorderAsItWas) {
  FormsRig rig;
  ScreenDef first;
  first.border = 4;
  ScreenDef second;
  second.border = 16;
  rig.forms.show_screen(first);
  rig.forms.show_screen(second);
  EXPECT_EQ(rig.display().border(), 4);
}

TEST(Drawing, AreasAndFieldsSetOnlyTheColourOfTheirCells) {
  TextVar name(4, "NAME");
  TextVar pick(3, "Y");
  int16_t number = 42;
  ScreenDef s;
  s.items = {text_item(3, 1, 0x07, rep('x', 40)),
             text_item(5, 1, 0x07, rep('x', 40)),
             text_item(7, 1, 0x07, rep('x', 40)),
             text_item(9, 1, 0x07, rep('x', 40)),
             display_area(3, 3, 0x1F, 5),
             entry_field(5, 3, 0x2E, name.bind(), Picture::string(6)),  // at most the variable's 4
             entry_field(7, 3, 0x3A, Binding::int16(&number), Picture::numeric(6, 5)),
             menu_field(9, 3, 0x4B, pick.bind(), Picture::string(3), "", false, 0)};
  FormsRig rig;
  rig.forms.show_screen(s);
  const Display& d = rig.display();
  // The variables hold "NAME", 42 and "Y", yet the filler stays whole: showing a screen does not
  // write the values.
  for (int row : {3, 5, 7, 9}) EXPECT_EQ(bytes_at(d, row, 1, 40), rep('x', 40)) << "row " << row;
  EXPECT_TRUE(attrs_are(d, 3, 3, 7, 0x1F));
  EXPECT_EQ(d.at(3, 8).attr, 0x07);
  // Each field is checked up to its last cell and one beyond. The text field's picture allows six
  // characters, but the colour ends at column 6, after the four of its variable.
  EXPECT_TRUE(attrs_are(d, 5, 3, 6, 0x2E));
  EXPECT_EQ(d.at(5, 7).attr, 0x07);
  EXPECT_TRUE(attrs_are(d, 7, 3, 8, 0x3A));
  EXPECT_EQ(d.at(7, 9).attr, 0x07);
  EXPECT_TRUE(attrs_are(d, 9, 3, 5, 0x4B));
  EXPECT_EQ(d.at(9, 6).attr, 0x07);
}

// Unlike the other kinds of field, the pause does not even set the colour of its cells: the line
// keeps 0x0C where the prompt would stand.
TEST(Drawing, APauseFieldDrawsNothingWhenTheScreenIsShown) {
  ScreenDef s;
  s.items = {text_item(21, 30, 0x0C, rep('-', 30)), pause_field(21, 32, 0x8A, "Press a key")};
  FormsRig rig;
  rig.forms.show_screen(s);
  EXPECT_EQ(bytes_at(rig.display(), 21, 30, 59), rep('-', 30));
  EXPECT_TRUE(attrs_are(rig.display(), 21, 30, 59, 0x0C));
}

}  // namespace
}  // namespace kv
