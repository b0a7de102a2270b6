// Numbers: the numeric picture, and the numeric editor with its calculator-style insert entry.
#include <gtest/gtest.h>

#include "screens/numeric_picture.h"
#include "tests/screens/forms_rig.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

using testing::bytes_at;
using testing::FormsRig;

// One row of the picture table: the value, the cells and digits it is given, and the exact text
// expected, leading blanks included. The flags default to 0, so a row that names none expects
// commas.
struct PictureCase {
  int width, digits;
  long value;
  std::string shown;
  uint8_t flags = 0;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
  *os << c.value << " in " << c.width << "/" << c.digits;
  // Without this the two rows for 1234 in 12/10 would print alike in a failure message.
  if (c.flags & kPictureNoGrouping) *os << " without grouping";
}

class NumericPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(NumericPicture, ShowsTheValueRightAlignedWithCommas) {
  const PictureCase& c = GetParam();
  Picture p = Picture::numeric(c.width, c.digits);
  // The flags are set after the factory call and replace whatever it chose, so the row alone
  // decides about grouping.
  p.flags = c.flags;
  EXPECT_EQ(format_number(p, c.value), c.shown);
}

// The text fills the width: 1234 in 12 cells is seven blanks and the five characters of "1,234".
// 1994 in 4/4 shows without its comma, which would need a fifth cell. A value with too many digits
// becomes asterisks across the width, even where the cells would hold it: 1000 in 4/3 gives four,
// 1234 in 6/3 gives six. Negative values show as their magnitude.
INSTANTIATE_TEST_SUITE_P(
    Table, NumericPicture,
    ::testing::Values(PictureCase{12, 10, 7, std::string(11, ' ') + "7"},
                      PictureCase{12, 10, 1234, std::string(7, ' ') + "1,234"},
                      PictureCase{12, 10, 999, std::string(9, ' ') + "999"},
                      PictureCase{12, 10, 32767, std::string(6, ' ') + "32,767"},
                      PictureCase{12, 10, 1234567, "   1,234,567"},
                      PictureCase{12, 10, 0, std::string(11, ' ') + "0"},
                      PictureCase{12, 10, -1234, std::string(7, ' ') + "1,234"},
                      PictureCase{12, 10, -32768, std::string(6, ' ') + "32,768"},
                      PictureCase{4, 4, 1994, "1994"}, PictureCase{4, 4, 999, " 999"},
                      PictureCase{4, 4, 0, "   0"}, PictureCase{4, 4, 12345, "****"},
                      PictureCase{4, 3, 1000, "****"}, PictureCase{6, 3, 1234, "******"},
                      PictureCase{12, 10, 1234, std::string(8, ' ') + "1234", kPictureNoGrouping}),
    testing::CaseName());

// Zero counts as one digit, so a blank-looking number still takes a cell; the sign adds nothing,
// so -32768 counts 5.
TEST(NumericPicture, DigitCountOfZeroAndNegativesIsThatOfTheMagnitude) {
  EXPECT_EQ(digit_count(0), 1);
  EXPECT_EQ(digit_count(9), 1);
  EXPECT_EQ(digit_count(10), 2);
  EXPECT_EQ(digit_count(-32768), 5);
}

// A numeric field on row 8 from column 33 bound to an int16, after a string field on row 1.
struct NumberScreen {
  // The bindings refer to this object's own members, so editing writes straight into value. The
  // object must stay where it is while the screen is in use: in a copy, the items would still
  // point at the original.
  NumberScreen(int16_t start, bool insert_entry, int width = 12, int digits = 10) : value(start) {
    FieldOptions options;
    options.insert_entry = insert_entry;
    // The string field comes first so that the numeric field is number 2 and the backward keys
    // have a field to go to.
    screen.items = {entry_field(1, 10, 0x07, Binding::text(before, 4), Picture::string(4)),
                    entry_field(8, 33, 0x0A, Binding::int16(&value),
                                Picture::numeric(width, digits), "", options)};
  }
  // Exactly the four blanks of the bound length, with no terminating zero; the length is passed to
  // the binding instead.
  char before[4] = {' ', ' ', ' ', ' '};
  int16_t value;
  ScreenDef screen;
};

// One editing run: the entry mode, the stored number, the keys, and the number and beeps that must
// result. Width and digits come last because few rows change them from 12 and 10.
struct NumberCase {
  bool insert;
  int16_t start;
  std::string keys;
  int16_t expected;
  int beeps = 0;
  int width = 12, digits = 10;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << (c.insert ? "insert " : "") << c.start << ": " << c.keys;
}

class NumericEditor : public ::testing::TestWithParam<NumberCase> {};

// The screen is shown before field 2 is selected, and the keys are then played until a field is
// completed. The stored value, the beep count and the use of the whole script are checked
// together, so a key refused silently or a field left too early also fails.
TEST_P(NumericEditor, DigitsAndEditingKeys) {
  const NumberCase& c = GetParam();
  NumberScreen n(c.start, c.insert, c.width, c.digits);
  FormsRig rig(c.keys);
  rig.forms.show_screen(n.screen);
  rig.forms.select_field(2);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(n.value, c.expected);
  EXPECT_EQ(rig.console.beeps(), c.beeps);
  // Keys left over would mean that the field was completed before the script meant it to be.
  EXPECT_TRUE(rig.console.script_done());
}

// In insert entry a digit is appended to the number: 12 then 3 gives 123. A digit that would pass
// the int16 limit is refused with a beep and the number kept: 3276 takes 7 for 32767 but not 8.
// The digit limit works the same way, so 1994 in 4/4 refuses a fifth digit. Delete clears the
// whole number, and Insert switches to normal entry, where 3 replaces 12.
INSTANTIATE_TEST_SUITE_P(InsertEntry, NumericEditor,
                         ::testing::Values(NumberCase{true, 0, "1 2 3 4 Enter", 1234},
                                           NumberCase{true, 12, "3 Enter", 123},
                                           NumberCase{true, 123, "Backspace Enter", 12},
                                           NumberCase{true, 7, "Backspace Backspace Enter", 0},
                                           NumberCase{true, 3276, "7 Enter", 32767},
                                           NumberCase{true, 3276, "8 Enter", 3276, 1},
                                           NumberCase{true, 0, "9 9 9 9 9 Enter", 9999, 1},
                                           NumberCase{true, 199, "4 Enter", 1994, 0, 4, 4},
                                           NumberCase{true, 1994, "5 Enter", 1994, 1, 4, 4},
                                           NumberCase{true, 123, "4 Enter", 123, 1, 3, 3},
                                           NumberCase{true, 0, "0 0 7 Enter", 7},
                                           NumberCase{true, 12, "Delete Enter", 0},
                                           NumberCase{true, 12, "Ctrl-Y 5 Enter", 5},
                                           NumberCase{true, 12, "Insert 3 Enter", 3}),
                         testing::CaseName());

// In normal entry the first digit replaces the number and later ones are appended: 3 4 over 12
// gives 34. Backspace as first key edits instead, taking 12 to 1, and the 3 that follows is then
// appended for 13. Insert before the digit keeps the 12 and gives 123.
INSTANTIATE_TEST_SUITE_P(NormalEntry, NumericEditor,
                         ::testing::Values(NumberCase{false, 12, "3 Enter", 3},
                                           NumberCase{false, 12, "3 4 Enter", 34},
                                           NumberCase{false, 12, "Enter", 12},
                                           NumberCase{false, 1994, "2 0 0 1 Enter", 2001, 0, 4, 4},
                                           NumberCase{false, 12, "Backspace 3 Enter", 13},
                                           NumberCase{false, 12, "Insert 3 Enter", 123}),
                         testing::CaseName());

// Each unusable key costs one beep and leaves both the number and the editing as they were, hence
// 3, 4 and 1. Ctrl-Esc is among them because this test registers no alert key.
INSTANTIATE_TEST_SUITE_P(KeysTheFieldCannotUse, NumericEditor,
                         ::testing::Values(NumberCase{true, 12, "a - Space Enter", 12, 3},
                                           NumberCase{true, 12, "Ctrl-Enter Ctrl-Esc F1 Left Enter",
                                                      12, 4},
                                           NumberCase{true, 12, "\"€\" Enter", 12, 1}),
                         testing::CaseName());

// Leaving in either direction stores the number. Tab and Down complete the field at once, while
// Esc and Up move back to field 1, so those scripts need an Enter there before input() returns
// true.
INSTANTIATE_TEST_SUITE_P(LeavingTheField, NumericEditor,
                         ::testing::Values(NumberCase{true, 12, "3 Tab", 123},
                                           NumberCase{true, 12, "3 Down", 123},
                                           NumberCase{true, 12, "3 Esc Enter", 123},
                                           NumberCase{true, 12, "3 Up Enter", 123}),
                         testing::CaseName());

TEST(NumericEditor, ShowsTheValueThroughThePictureWhileEditing) {
  NumberScreen n(0, true);
  // The script has no Enter, so the keys run out in mid-edit and the display can be examined in
  // that state.
  FormsRig rig("1 2 3 4");
  rig.forms.show_screen(n.screen);
  rig.forms.select_field(2);
  ASSERT_FALSE(rig.input());
  const Display& d = rig.display();
  EXPECT_EQ(bytes_at(d, 8, 33, 44), "       1,234");
  EXPECT_EQ(d.cursor_row(), 8);
  // The field covers columns 33 to 44 (33 + 12 - 1), and the cursor rests on the last cell, where
  // the units digit stands.
  EXPECT_EQ(d.cursor_col(), 44);
  EXPECT_EQ(d.cursor_shape(), CursorShape::kInsert);
  EXPECT_EQ(n.value, 0);  // stored only when the field is left
}

// The option sets the mode on entry and the Insert key reverses it. The rows with an empty script
// show that the shape is already right before any key is taken.
TEST(NumericEditor, CursorShapeFollowsTheInsertMode) {
  struct {
    bool insert_entry;
    const char* keys;
    CursorShape shape;
  } cases[] = {{true, "", CursorShape::kInsert},
               {false, "", CursorShape::kNormal},
               {true, "Insert", CursorShape::kNormal},
               {false, "Insert", CursorShape::kInsert}};
  for (auto c : cases) {
    NumberScreen n(5, c.insert_entry);
    FormsRig rig(c.keys);
    rig.forms.show_screen(n.screen);
    rig.forms.select_field(2);
    ASSERT_FALSE(rig.input());
    EXPECT_EQ(rig.display().cursor_shape(), c.shape) << c.insert_entry << " " << c.keys;
  }
}

// The picture has no sign position: a negative value shows as its magnitude, and editing starts
// from what is shown, so Enter stores (and a search finds) the number the user sees. The lowest
// value's magnitude cannot be stored: Enter beeps until it is edited, Esc leaves the value alone.
INSTANTIATE_TEST_SUITE_P(
    NegativeValues, NumericEditor,
    ::testing::Values(NumberCase{true, -5, "3 Enter", 53}, NumberCase{true, -123, "Enter", 123},
                      NumberCase{false, -123, "Enter", 123}, NumberCase{false, -123, "4 Enter", 4},
                      NumberCase{true, -123, "Backspace Enter", 12},
                      NumberCase{true, -123, "Ctrl-Y 1 2 3 Enter", 123},
                      NumberCase{true, -32768, "Enter Backspace Enter", 3276, 1},
                      NumberCase{true, -32768, "Esc Enter", -32768},
                      NumberCase{true, -32767, "Enter", 32767}));

}  // namespace
}  // namespace kv
