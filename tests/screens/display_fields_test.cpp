// Writing into the screen: show_in_area, and display_fields / erase_fields over ranges of fields.
#include <gtest/gtest.h>

#include "tests/screens/forms_rig.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

using testing::attrs_are;
using testing::bytes_at;
using testing::FormsRig;
using testing::TextVar;

// Checks text written into display areas, and bound fields shown or erased over a range. The tests
// build a ScreenDef, show it through a FormsRig and read the cells back; showing comes first,
// because a write takes effect only on the screen on top. For the ranges, FiveFields reduces the
// display to a list of field numbers, so that one table can drive both the display test and the
// erase test.
TEST(ShowInArea, CutsAndPadsToTheAreasWidthInItsColour) {
  ScreenDef s;
  s.items = {text_item(3, 8, 0x07, rep('x', 12)), from_beneath(display_area(3, 10, 0x0C, 5))};
  s.base_colour = 0x1B;
  FormsRig rig;
  rig.forms.show_screen(s);
  struct {
    const char* text;
    const char* shown;
  } cases[] = {{"ABCDEFG", "ABCDE"}, {"AB", "AB   "}, {"", "     "}, {"12345", "12345"}};
  for (auto c : cases) {
    // The 2 is the item's place in the list, counted from 1. The cases run on the same screen, so
    // "AB" after "ABCDE" also shows that the padding wipes out the longer text before it.
    rig.forms.show_in_area(s, 2, c.text);
    EXPECT_EQ(bytes_at(rig.display(), 3, 10, 14), c.shown) << c.text;
    EXPECT_EQ(rig.forms.area_text(s, 2), c.shown) << c.text;
    EXPECT_TRUE(attrs_are(rig.display(), 3, 10, 14, 0x1B)) << c.text;  // from beneath: the base
    EXPECT_EQ(bytes_at(rig.display(), 3, 8, 9), "xx");
    EXPECT_EQ(bytes_at(rig.display(), 3, 15, 19), "xxxxx");
  }
}

TEST(ShowInArea, WritesOnlyWhenTheAreaBelongsToTheScreenOnTop) {
  ScreenDef s;
  s.items = {display_area(20, 10, 0x0E, 6)};
  ScreenDef window;
  window.window_width = 10;
  window.window_height = 3;
  FormsRig rig;
  rig.forms.show_screen(s);
  rig.forms.show_in_area(s, 1, "FIRST");
  {
    // The window is on top only while this scope lives. When it ends, the first screen is on top
    // again and can be written without being shown anew.
    Forms::ProcedureScope scope(rig.forms);
    rig.forms.show_screen(window);
    const Display before = rig.display();
    rig.forms.show_in_area(s, 1, "HIDDEN");
    EXPECT_TRUE(testing::same_cells(rig.display(), before));
    // Reading follows the same rule as writing: the area gives an empty text while another screen
    // covers its own, although "FIRST" comes back afterwards.
    EXPECT_EQ(rig.forms.area_text(s, 1), "");
  }
  // The refused "HIDDEN" is dropped, not kept for later.
  EXPECT_EQ(bytes_at(rig.display(), 20, 10, 15), "FIRST ");
  rig.forms.show_in_area(s, 1, "AGAIN");
  EXPECT_EQ(bytes_at(rig.display(), 20, 10, 15), "AGAIN ");
}

TEST(ShowInArea, AnItemThatIsNoDisplayAreaIsNotWritten) {
  ScreenDef s;
  s.items = {text_item(2, 2, 0x07, "LABEL"), display_area(3, 2, 0x07, 5)};
  FormsRig rig;
  rig.forms.show_screen(s);
  rig.forms.show_in_area(s, 1, "XXXXX");
  // Items count from 1, so with two items both 0 and 3 lie outside the list; the calls must leave
  // the screen alone.
  rig.forms.show_in_area(s, 0, "XXXXX");
  rig.forms.show_in_area(s, 3, "XXXXX");
  EXPECT_EQ(bytes_at(rig.display(), 2, 2, 6), "LABEL");
  EXPECT_EQ(bytes_at(rig.display(), 3, 2, 6), "     ");
}

// Field 1 text, 2 number, 3 pause, 4 menu, 5 text. An area lies over the menu's choices so that
// the test can spoil them.
struct FiveFields {
  FiveFields() {
    screen.base_colour = 0x07;
    screen.items = {
        entry_field(2, 10, 0x1A, text.bind(), Picture::string(6)),
        entry_field(4, 10, 0x2A, Binding::int16(&number), Picture::numeric(12, 10)),
        pause_field(6, 10, 0x8A, "PROMPT"),
        menu_field(8, 10, 0x3A, pick.bind(), Picture::string(3), "", true, 2),
        text_item(9, 10, 0x0E, "YES"),
        text_item(9, 20, 0x0E, "NO"),
        entry_field(12, 10, 0x4A, last.bind(), Picture::string(4)),
        display_area(9, 10, 0x0E, 12),
    };
  }
  // Which fields show their variables.
  std::vector<int> showing(const Display& d) const {
    // A field counts as showing when its cells hold exactly the text of its variable. The pause is
    // the exception: anything but blanks there counts, so a stray write is caught whatever it
    // says. The menu needs both its value on row 8 and its choices on row 9.
    std::vector<int> out;
    if (bytes_at(d, 2, 10, 15) == "TEXT  ") out.push_back(1);
    if (bytes_at(d, 4, 10, 21) == "       1,234") out.push_back(2);
    if (bytes_at(d, 6, 10, 15) != "      ") out.push_back(3);
    if (bytes_at(d, 8, 10, 12) == "NO " && bytes_at(d, 9, 10, 21) == "YES       NO")
      out.push_back(4);
    if (bytes_at(d, 12, 10, 13) == "LAST") out.push_back(5);
    return out;
  }
  TextVar text{6, "TEXT"}, pick{3, "NO"}, last{4, "LAST"};
  int16_t number = 1234;
  ScreenDef screen;
};

// The list holds the fields that the call must affect, in ascending order, since showing gives
// them in that order too.
struct RangeCase {
  const char* call;
  int first, last;  // 0: omitted
  std::vector<int> fields;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.call;
}

// Picks the overload by how many numbers the case gives. The 0 stands for an omitted argument and
// is not passed on to the forms.
void call_range(Forms& forms, const RangeCase& c, bool erase) {
  if (c.first == 0) {
    erase ? forms.erase_fields() : forms.display_fields();
  } else if (c.last == 0) {
    erase ? forms.erase_fields(c.first) : forms.display_fields(c.first);
  } else {
    erase ? forms.erase_fields(c.first, c.last) : forms.display_fields(c.first, c.last);
  }
}

class FieldRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(FieldRanges, DisplayShowsTheFieldsOfTheRangeAndPassesOverThePauseField) {
  FiveFields f;
  FormsRig rig;
  rig.forms.show_screen(f.screen);
  rig.forms.show_in_area(f.screen, 8, "");  // spoils the choices
  // With the choices blanked, field 4 is reported only if the call draws them again along with the
  // menu's value.
  call_range(rig.forms, GetParam(), false);
  EXPECT_EQ(f.showing(rig.display()), GetParam().fields);
  const Display& d = rig.display();
  // The colours were set when the screen was shown, so they hold for fields outside the range too.
  // The pause keeps the base colour 0x07 instead of its own 0x8A.
  EXPECT_TRUE(attrs_are(d, 2, 10, 15, 0x1A));
  EXPECT_TRUE(attrs_are(d, 4, 10, 21, 0x2A));
  EXPECT_TRUE(attrs_are(d, 6, 10, 15, 0x07));
}

TEST_P(FieldRanges, EraseBlanksTheFieldsAndClearsTheirVariables) {
  FiveFields f;
  FormsRig rig;
  rig.forms.show_screen(f.screen);
  rig.forms.display_fields();
  // The fields must be visible first, or blank cells after the call would prove nothing.
  ASSERT_EQ(f.showing(rig.display()), (std::vector<int>{1, 2, 4, 5}));
  call_range(rig.forms, GetParam(), true);
  const std::vector<int>& erased = GetParam().fields;
  auto in = [&](int n) { return std::find(erased.begin(), erased.end(), n) != erased.end(); };
  const Display& d = rig.display();
  EXPECT_EQ(f.text.value(), in(1) ? "      " : "TEXT  ");
  EXPECT_EQ(bytes_at(d, 2, 10, 15), in(1) ? "      " : "TEXT  ");
  EXPECT_EQ(f.number, in(2) ? 0 : 1234);
  // An erased number is 0 in its variable but blank in its cells; no "0" is shown.
  EXPECT_EQ(bytes_at(d, 4, 10, 21), in(2) ? std::string(12, ' ') : "       1,234");
  EXPECT_EQ(f.pick.value(), in(4) ? "   " : "NO ");
  EXPECT_EQ(bytes_at(d, 8, 10, 12), in(4) ? "   " : "NO ");
  EXPECT_EQ(f.last.value(), in(5) ? "    " : "LAST");
  // Erasing takes the text away but leaves the field its colour.
  EXPECT_TRUE(attrs_are(d, 2, 10, 15, 0x1A));
  EXPECT_TRUE(attrs_are(d, 12, 10, 13, 0x4A));
  EXPECT_EQ(bytes_at(d, 6, 10, 15), "      ");  // the pause field is not written
}

// Ends given in reverse count as the same range, so 5 and 4 give fields 4 and 5. A last field of 9
// stops at field 5, and a range of the pause alone does nothing.
INSTANTIATE_TEST_SUITE_P(Table, FieldRanges,
                         ::testing::Values(RangeCase{"none", 0, 0, {1, 2, 4, 5}},
                                           RangeCase{"one", 2, 0, {2}},
                                           RangeCase{"the pause alone", 3, 0, {}},
                                           RangeCase{"two", 1, 2, {1, 2}},
                                           RangeCase{"two reversed", 5, 4, {4, 5}},
                                           RangeCase{"over the pause", 2, 4, {2, 4}},
                                           RangeCase{"the same twice", 4, 4, {4}},
                                           RangeCase{"beyond the last", 4, 9, {4, 5}}),
                         testing::CaseName());

// The field is 12 cells wide from column 33, so it ends at column 44. "1,234" takes five cells
// with its comma and is preceded by seven blanks; column 45 must stay free.
TEST(DisplayFields, AFourDigitNumberEndsInTheFieldsLastCell) {
  int16_t tape = 1234;
  ScreenDef s;
  s.items = {entry_field(8, 33, 0x0A, Binding::int16(&tape), Picture::numeric(12, 10))};
  FormsRig rig;
  rig.forms.show_screen(s);
  rig.forms.display_fields(1);
  EXPECT_EQ(bytes_at(rig.display(), 8, 33, 44), "       1,234");
  EXPECT_EQ(rig.display().at(8, 44).ch, '4');
  EXPECT_EQ(rig.display().at(8, 45).ch, ' ');
}

// The variable holds ten characters but the picture allows four. Column 9, the first after the
// field, is read as well to show that nothing runs over.
TEST(DisplayFields, AStringFieldShowsAtMostItsWidth) {
  TextVar long_text(10, "ABCDEFGHIJ");
  ScreenDef s;
  s.items = {entry_field(3, 5, 0x0A, long_text.bind(), Picture::string(4))};
  FormsRig rig;
  rig.forms.show_screen(s);
  rig.forms.display_fields();
  EXPECT_EQ(bytes_at(rig.display(), 3, 5, 9), "ABCD ");
}

}  // namespace
}  // namespace kv
