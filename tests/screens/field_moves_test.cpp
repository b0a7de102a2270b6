// Moving between fields during run_input: forward, the last field again, backward to the nearest
// operated field, select_field, select_current_field and completed_field.
#include <gtest/gtest.h>

#include "tests/screens/forms_rig.h"

namespace kv {
namespace {

using testing::FormsRig;
using testing::TextVar;

// Four string fields of 4 cells on rows 2, 4, 6 and 8.
struct FourFields {
  // The bindings point into the bytes of vars, so a FourFields has to outlive the rig that shows
  // its screen. The tests declare f before rig, which destroys the rig first.
  FourFields() {
    for (int i = 0; i < 4; ++i)
      screen.items.push_back(entry_field(2 + 2 * i, 10, 0x07, vars[i].bind(), Picture::string(4)));
  }
  TextVar vars[4] = {TextVar(4), TextVar(4), TextVar(4), TextVar(4)};
  ScreenDef screen;
};

// The field each run_input completed, in turn, for `runs` inputs on the keys of `script`.
std::vector<int> completed(FormsRig& rig, int runs) {
  std::vector<int> out;
  for (int i = 0; i < runs; ++i) {
    // When the script runs out, the list stays shorter than `runs`, and the caller's comparison
    // then fails.
    if (!rig.input()) break;
    out.push_back(rig.forms.completed_field());
  }
  return out;
}

TEST(FieldMoves, EachInputCompletesTheNextFieldAndTheLastFieldAgainAfterTheEnd) {
  FourFields f;
  // Enter, Tab and Down each complete an entry field. The fifth input starts on field 4 once more,
  // where typing e replaces the stored d instead of adding to it.
  FormsRig rig("\"a\" Enter \"b\" Tab \"c\" Down \"d\" Enter \"e\" Enter");
  rig.forms.show_screen(f.screen);
  EXPECT_EQ(completed(rig, 5), (std::vector<int>{1, 2, 3, 4, 4}));
  EXPECT_EQ(f.vars[3].value(), "e   ");  // the last field was operated again
  EXPECT_EQ(f.vars[0].value(), "a   ");
}

TEST(FieldMoves, BackwardGoesToTheNearestEarlierOperatedField) {
  FourFields f;
  // The two Enters operate fields 1 and 2. Esc is then pressed in field 4 and moves to field 2,
  // where x and Enter finish the input.
  FormsRig rig("Enter Enter  Esc \"x\" Enter");
  rig.forms.show_screen(f.screen);
  ASSERT_EQ(completed(rig, 2), (std::vector<int>{1, 2}));
  rig.forms.select_field(4);  // field 3 is passed by: it was never operated
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.completed_field(), 2);
  EXPECT_EQ(f.vars[1].value(), "x   ");
  EXPECT_EQ(rig.console.beeps(), 0);
}

TEST(FieldMoves, BackwardWithNoEarlierOperatedFieldGoesToTheFirst) {
  FourFields f;
  FormsRig rig("Esc \"x\" Enter");
  rig.forms.show_screen(f.screen);
  // Input starts on field 3 with nothing operated yet, so Esc finds no earlier operated field and
  // falls back to field 1.
  rig.forms.select_field(3);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.completed_field(), 1);
  EXPECT_EQ(f.vars[0].value(), "x   ");
}

TEST(FieldMoves, BackwardFromTheFirstFieldBeepsAndOperatesItAgain) {
  FourFields f;
  FormsRig rig("\"q\" Esc \"r\" Enter");
  rig.forms.show_screen(f.screen);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.completed_field(), 1);
  EXPECT_EQ(rig.console.beeps(), 1);
  EXPECT_EQ(f.vars[0].value(), "r   ");  // Esc stored "q"; the field was then entered again
}

TEST(FieldMoves, BackwardDoesNotReturnFromRunInput) {
  FourFields f;
  FormsRig rig("Enter Enter Enter Up Up Shift-Tab Enter");
  rig.forms.show_screen(f.screen);
  ASSERT_EQ(completed(rig, 3), (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(rig.input());  // 4 -> 3 -> 2 -> 1, completed there
  EXPECT_EQ(rig.forms.completed_field(), 1);
  // The used-up script shows that one input took Up, Up, Shift-Tab and Enter. Had a backward move
  // returned, keys would be left over.
  EXPECT_TRUE(rig.console.script_done());
}

struct SelectCase {
  int number;
  int expected;
};

TEST(FieldMoves, SelectFieldChoosesWhereTheNextInputStarts) {
  // Numbers below 1 select field 1. Each case has its own screen and rig, so no position carries
  // over from the case before.
  for (SelectCase c : {SelectCase{3, 3}, {1, 1}, {4, 4}, {0, 1}, {-5, 1}}) {
    FourFields f;
    FormsRig rig("Enter");
    rig.forms.show_screen(f.screen);
    rig.forms.select_field(c.number);
    ASSERT_TRUE(rig.input());
    EXPECT_EQ(rig.forms.completed_field(), c.expected) << c.number;
  }
}

TEST(FieldMoves, SelectCurrentFieldKeepsInputOnTheFieldJustCompleted) {
  FourFields f;
  FormsRig rig("Enter \"a\" Enter \"b\" Enter");
  rig.forms.show_screen(f.screen);
  ASSERT_TRUE(rig.input());
  // Without this call the second input would start on field 2 and put a there. It holds for one
  // input: the third goes on to field 2.
  rig.forms.select_current_field();
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.completed_field(), 1);
  EXPECT_EQ(f.vars[0].value(), "a   ");
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.completed_field(), 2);
}

TEST(FieldMoves, AScreenWithoutFieldsReturnsAtOnce) {
  ScreenDef s;
  s.items = {text_item(1, 1, 0x07, "only text"), display_area(2, 1, 0x07, 10)};
  FormsRig rig("");  // any key asked for would end the script
  rig.forms.show_screen(s);
  EXPECT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.completed_field(), 0);
}

TEST(FieldMoves, CompletedFieldIsZeroWhenNoScreenIsShown) {
  FourFields f;
  FormsRig rig("Enter Enter");
  EXPECT_EQ(rig.forms.completed_field(), 0);
  // This input must take no key, because both Enters of the script are needed inside the scope
  // below.
  EXPECT_TRUE(rig.input());  // nothing shown: nothing to operate
  {
    // The end of this block closes the screen shown inside it, which brings open_screens and
    // completed_field back to 0.
    Forms::ProcedureScope scope(rig.forms);
    rig.forms.show_screen(f.screen);
    ASSERT_TRUE(rig.input());
    ASSERT_TRUE(rig.input());
    EXPECT_EQ(rig.forms.completed_field(), 2);
  }
  EXPECT_EQ(rig.forms.open_screens(), 0);
  EXPECT_EQ(rig.forms.completed_field(), 0);
}

TEST(FieldMoves, ShowingTheScreenAgainStartsAtItsFirstField) {
  FourFields f;
  FormsRig rig("Enter Enter Enter");
  rig.forms.show_screen(f.screen);
  ASSERT_EQ(completed(rig, 2), (std::vector<int>{1, 2}));
  // Field 3 would be next here; showing the same screen again discards that position.
  rig.forms.show_screen(f.screen);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.completed_field(), 1);
}

}  // namespace
}  // namespace kv
