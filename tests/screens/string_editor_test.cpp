// The string editor of an EntryField: typing, overwrite and insert, cursor keys, deletion, the
// upper-case option, and the keys that store the text and leave the field.
#include <gtest/gtest.h>

#include "tests/screens/forms_rig.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

using testing::bytes_at;
using testing::FormsRig;
using testing::TextVar;

// Field 1 on row 1; field 2, the one edited, 8 cells on row 3 from column 10.
struct EditorScreen {
  // The width of the field and the length of its variable are separate, so a test can make the
  // field narrower than what it edits. With both at 8 the whole text is on show.
  EditorScreen(std::string_view start, FieldOptions options, int picture_width = 8,
               int var_length = 8)
      : value(var_length, start) {
    screen.items = {
        entry_field(1, 10, 0x07, before.bind(), Picture::string(4)),
        entry_field(3, 10, 0x1E, value.bind(), Picture::string(picture_width), "", options)};
  }
  TextVar before{4};
  TextVar value;
  ScreenDef screen;
};

// One editing run. The expected text has the variable's full length, trailing blanks included, so
// the padding is checked too.
struct EditCase {
  const char* start;
  std::string keys;
  std::string expected;
  int beeps = 0;
  int completed = 2;  // 1: the field was left backward, then field 1 completed with Enter
  bool upper = false;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << '"' << c.start << "\" " << c.keys;
}

class StringEditor : public ::testing::TestWithParam<EditCase> {};

// The whole script must be used and the completed field must match, which tells a forward exit
// from a backward one that stored the same text.
TEST_P(StringEditor, KeysEditTheText) {
  const EditCase& c = GetParam();
  FieldOptions options;
  options.upper_case = c.upper;
  EditorScreen e(c.start, options);
  FormsRig rig(c.keys);
  rig.forms.show_screen(e.screen);
  rig.forms.select_field(2);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(e.value.value(), c.expected);
  EXPECT_EQ(rig.console.beeps(), c.beeps);
  EXPECT_EQ(rig.forms.completed_field(), c.completed);
  EXPECT_TRUE(rig.console.script_done());
}

// Typing overwrites from the first cell, so J turns HELLO into JELLO. In a full field each further
// character beeps and is dropped: ten letters in 8 cells give two beeps. A character that is
// refused leaves no gap, so C follows B directly. The shade and é are each stored as a single
// byte, B0 and 82.
INSTANTIATE_TEST_SUITE_P(Typing, StringEditor,
                         ::testing::Values(EditCase{"", "\"ABC\" Enter", "ABC     "},
                                           EditCase{"HELLO", "\"J\" Enter", "JELLO   "},
                                           EditCase{"", "\"ABCDEFGHIJ\" Enter", "ABCDEFGH", 2},
                                           EditCase{"", "\"AB€C\" Enter", "ABC     ", 1},
                                           EditCase{"", "\"░é\" Enter", "\xB0\x82      "},
                                           EditCase{"", "\"a b\" Enter", "a b     "}),
                         testing::CaseName());

// Insert mode moves the rest of the text right and never pushes a character out. With seven
// letters in 8 cells X still fits, but Y is refused with a beep. A second Insert returns to
// overwriting.
INSTANTIATE_TEST_SUITE_P(
    InsertMode, StringEditor,
    ::testing::Values(EditCase{"HELLO", "Insert \"J\" Enter", "JHELLO  "},
                      EditCase{"ABC", "Right Insert \"xy\" Enter", "AxyBC   "},
                      EditCase{"ABCDEFGH", "Insert \"X\" Enter", "ABCDEFGH", 1},
                      EditCase{"ABCDEFG", "Insert \"XY\" Enter", "XABCDEFG", 1},
                      EditCase{"ABC", "Insert Insert \"x\" Enter", "xBC     "}),
    testing::CaseName());

// End goes to the cell after the text, or to the last cell when the field is full, where z
// replaces H and Right beeps. Left and Backspace in the first cell beep too. Backspace removes the
// character before the cursor and Delete the one under it, and both close the gap. Ctrl-Y also
// brings the cursor back to the start: after End Ctrl-Y, AB lands in the first two cells.
INSTANTIATE_TEST_SUITE_P(
    CursorAndDeletion, StringEditor,
    ::testing::Values(EditCase{"HELLO", "Right Right \"X\" Enter", "HEXLO   "},
                      EditCase{"HELLO", "End \"!\" Enter", "HELLO!  "},
                      EditCase{"HELLO", "End Left \"x\" Enter", "HELLx   "},
                      EditCase{"HELLO", "End Home \"y\" Enter", "yELLO   "},
                      EditCase{"ABCDEFGH", "End \"z\" Enter", "ABCDEFGz"},
                      EditCase{"ABCDEFGH", "End Right Enter", "ABCDEFGH", 1},
                      EditCase{"HELLO", "Left Enter", "HELLO   ", 1},
                      EditCase{"HELLO", "End Backspace Enter", "HELL    "},
                      EditCase{"HELLO", "Right Right Backspace Enter", "HLLO    "},
                      EditCase{"HELLO", "Backspace Enter", "HELLO   ", 1},
                      EditCase{"HELLO", "Delete Enter", "ELLO    "},
                      EditCase{"HELLO", "Right Delete Delete Enter", "HLO     "},
                      EditCase{"HELLO", "Ctrl-Y Enter", "        "},
                      EditCase{"HELLO", "End Ctrl-Y \"AB\" Enter", "AB      "}),
    testing::CaseName());

// Each row has four keys and expects four beeps. None of them may end the editing, or the final
// Enter would be left in the script.
INSTANTIATE_TEST_SUITE_P(
    KeysTheFieldCannotUse, StringEditor,
    ::testing::Values(EditCase{"HELLO", "Ctrl-Enter Ctrl-Esc Ctrl-J F10 Enter", "HELLO   ", 4},
                      EditCase{"HELLO", "F1 F2 PageUp Ctrl-A Enter", "HELLO   ", 4}),
    testing::CaseName());

// The glyphs of the bytes a printer takes as control codes (0x00-0x1F, 0x7F) are refused with a
// beep, so that no name can move or reset the printer: ☺ 01, ◙ 0A, ♀ 0C, ♪ 0D, ♫ 0E, ¶ 14,
// § 15, ← 1B, ▼ 1F, ⌂ 7F.
INSTANTIATE_TEST_SUITE_P(ControlGlyphs, StringEditor,
                         ::testing::Values(EditCase{"HELLO", "☺ Enter", "HELLO   ", 1},
                                           EditCase{"HELLO", "◙ Enter", "HELLO   ", 1},
                                           EditCase{"HELLO", "♀ Enter", "HELLO   ", 1},
                                           EditCase{"HELLO", "♪ Enter", "HELLO   ", 1},
                                           EditCase{"HELLO", "♫ Enter", "HELLO   ", 1},
                                           EditCase{"HELLO", "¶ Enter", "HELLO   ", 1},
                                           EditCase{"HELLO", "§ Enter", "HELLO   ", 1},
                                           EditCase{"HELLO", "← Enter", "HELLO   ", 1},
                                           EditCase{"HELLO", "▼ Enter", "HELLO   ", 1},
                                           EditCase{"HELLO", "⌂ Enter", "HELLO   ", 1},
                                           EditCase{"HELLO", "\"A♀◙B\" Enter", "ABLLO   ", 2},
                                           EditCase{"HELLO", "Insert \"♪←x\" Enter", "xHELLO  ", 2},
                                           EditCase{"", "\"a♀b\" Enter", "AB      ", 1, 2, true}));

// Text already in the field is converted as well, even if no key edits it and whichever way the
// field is left. The digit, the hyphen and é (82) pass through unchanged.
INSTANTIATE_TEST_SUITE_P(UpperCase, StringEditor,
                         ::testing::Values(EditCase{"abc", "Enter", "ABC     ", 0, 2, true},
                                           EditCase{"abc", "Esc Enter", "ABC     ", 0, 1, true},
                                           EditCase{"", "\"xyz1é-q\" Enter", "XYZ1\x82-Q ", 0, 2,
                                                    true},
                                           EditCase{"", "\"xy\" Enter", "xy      ", 0, 2, false}),
                         testing::CaseName());

// All five keys store the text. After Esc, Up and Shift-Tab the editing goes on in field 1, so the
// Enter is taken there and the completed field is 1.
INSTANTIATE_TEST_SUITE_P(LeavingTheField, StringEditor,
                         ::testing::Values(EditCase{"HELLO", "\"ab\" Tab", "abLLO   "},
                                           EditCase{"HELLO", "\"ab\" Down", "abLLO   "},
                                           EditCase{"HELLO", "\"ab\" Esc Enter", "abLLO   ", 0, 1},
                                           EditCase{"HELLO", "\"ab\" Up Enter", "abLLO   ", 0, 1},
                                           EditCase{"HELLO", "\"ab\" Shift-Tab Enter", "abLLO   ",
                                                    0, 1}),
                         testing::CaseName());

TEST(StringEditor, ShowsTheTextAndTheCursorWhileEditing) {
  EditorScreen e("HELLO", {});
  // No key leaves the field, so the display and the variable can be compared while the edit is
  // still open.
  FormsRig rig("\"AB\"");
  rig.forms.show_screen(e.screen);
  rig.forms.select_field(2);
  ASSERT_FALSE(rig.input());  // still editing when the keys ran out
  const Display& d = rig.display();
  EXPECT_EQ(bytes_at(d, 3, 10, 17), "ABLLO   ");
  EXPECT_TRUE(testing::attrs_are(d, 3, 10, 17, 0x1E));
  EXPECT_EQ(d.cursor_row(), 3);
  // Two characters typed from column 10 put the cursor on column 12.
  EXPECT_EQ(d.cursor_col(), 12);
  EXPECT_EQ(d.cursor_shape(), CursorShape::kNormal);
  EXPECT_EQ(e.value.value(), "HELLO   ");  // nothing stored before the field is left
}

// Eight characters from column 10 would carry the cursor to column 18, outside the field. It stays
// on 10 + 8 - 1 = 17.
TEST(StringEditor, CursorStaysOnTheLastCellOfAFullFieldAndShowsInsertMode) {
  EditorScreen e("", {});
  FormsRig rig("Insert \"ABCDEFGH\"");
  rig.forms.show_screen(e.screen);
  rig.forms.select_field(2);
  ASSERT_FALSE(rig.input());
  EXPECT_EQ(rig.display().cursor_col(), 17);
  EXPECT_EQ(rig.display().cursor_shape(), CursorShape::kInsert);
}

// The field shows 4 of the variable's 10 characters. Typing and Ctrl-Y change those four, and
// EFGHIJ must survive. In the last row the field is full after wxyz, so the "!" is dropped and
// does not reach the E.
TEST(StringEditor, AFieldNarrowerThanItsVariableEditsOnlyItsWidth) {
  struct {
    const char* keys;
    const char* expected;
  } cases[] = {{"\"xy\" Enter", "xyCDEFGHIJ"},
               {"Ctrl-Y Enter", "    EFGHIJ"},
               {"\"wxyz!\" Enter", "wxyzEFGHIJ"}};
  for (auto c : cases) {
    // A fresh screen for each row, so that one row's edits do not become the next row's starting
    // text.
    EditorScreen e("ABCDEFGHIJ", {}, 4, 10);
    FormsRig rig(c.keys);
    rig.forms.show_screen(e.screen);
    rig.forms.select_field(2);
    ASSERT_TRUE(rig.input());
    EXPECT_EQ(e.value.value(), c.expected) << c.keys;
    // The field ends at column 13, so these are the first two cells beyond it.
    EXPECT_EQ(bytes_at(rig.display(), 3, 14, 15), "  ") << c.keys;  // nothing beyond the width
  }
}

TEST(StringEditor, UpperCaseShowsAsSoonAsTheFieldIsEntered) {
  FieldOptions options;
  options.upper_case = true;
  EditorScreen e("mixed Up", options);
  // With an empty script input() enters the field and returns false without handling a key, so the
  // conversion seen below comes from entering alone.
  FormsRig rig("");
  rig.forms.show_screen(e.screen);
  rig.forms.display_fields();
  // Merely displaying the fields shows the text as stored; the option takes effect on entry.
  EXPECT_EQ(bytes_at(rig.display(), 3, 10, 17), "mixed Up");
  rig.forms.select_field(2);
  ASSERT_FALSE(rig.input());
  EXPECT_EQ(bytes_at(rig.display(), 3, 10, 17), "MIXED UP");
}

}  // namespace
}  // namespace kv
