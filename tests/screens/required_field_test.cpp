// The required option: an empty field refused with a beep and blinking blocks shown until a key
// is available; that key is the first key of the editing that follows.
#include <gtest/gtest.h>

#include "tests/screens/forms_rig.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

using testing::attrs_are;
using testing::bytes_at;
using testing::FormsRig;
using testing::TextVar;

// Bit 7 of a text attribute is the blink bit, so this colour blinking is 0x0A | 0x80 = 0x8A.
constexpr uint8_t kFieldColour = 0x0A;
// As many blocks as field 2 has cells, so that a partly covered field fails the comparison.
const std::string kBlocks6(6, '\xDB');

// Field 1 a plain string field; field 2 a required string field of 6 cells on row 10 from
// column 33; field 3 a required numeric field of 12 cells on row 12.
struct RequiredScreen {
  // The order of the items gives the fields their numbers 1 to 4. The number is bound by address,
  // so the object must not be moved while its screen is in use.
  RequiredScreen() {
    FieldOptions required;
    required.required = true;
    screen.items = {
        entry_field(2, 10, 0x07, first.bind(), Picture::string(4)),
        entry_field(10, 33, kFieldColour, name.bind(), Picture::string(6), "", required),
        entry_field(12, 33, kFieldColour, Binding::int16(&number), Picture::numeric(12, 10), "",
                    required),
        entry_field(14, 33, kFieldColour, optional.bind(), Picture::string(6))};
  }
  TextVar first{4}, name{6}, optional{6};
  // Zero counts as empty for a required number, so field 3 starts out refusable.
  int16_t number = 0;
  ScreenDef screen;
};

// The parameter is a key sequence that tries to leave field 2 forward while it is empty.
class RequiredString : public ::testing::TestWithParam<const char*> {};

TEST_P(RequiredString, EmptyFieldBeepsAndBlinksUntilAKeyIsThere) {
  RequiredScreen r;
  // The X and Enter added here follow the refused key: X ends the wait and fills the field, and
  // Enter then passes.
  FormsRig rig(std::string(GetParam()) + " X Enter");
  rig.forms.show_screen(r.screen);
  rig.forms.select_field(2);
  ASSERT_TRUE(rig.input());
  ASSERT_EQ(rig.console.waits.size(), 1u);
  const Display& waiting = rig.console.waits[0];
  // The beep is counted at the moment of the wait, which proves that it sounds before the blocks
  // are held on show.
  EXPECT_EQ(rig.console.beeps_at_wait[0], 1);
  EXPECT_EQ(bytes_at(waiting, 10, 33, 38), kBlocks6);
  EXPECT_TRUE(attrs_are(waiting, 10, 33, 38, kFieldColour | 0x80));
  // Column 39 is the first cell past the field and must keep the screen's own colour and blank.
  EXPECT_EQ(waiting.at(10, 39), (Cell{' ', 0x07}));
  // The key asked for next is asked for with the field shown as it was.
  const Display& after = rig.console.reads.back();
  EXPECT_EQ(bytes_at(after, 10, 33, 38), "X     ");
  // The last read fetched Enter, so the one before it fetched X. By then the blocks must be gone
  // and the field blank in its normal colour.
  const Display& next = rig.console.reads[rig.console.reads.size() - 2];
  EXPECT_EQ(bytes_at(next, 10, 33, 38), std::string(6, ' '));
  EXPECT_TRUE(attrs_are(next, 10, 33, 38, kFieldColour));
  // The waiting key was not taken: it was typed into the field.
  EXPECT_EQ(r.name.value(), "X     ");
  EXPECT_EQ(rig.forms.completed_field(), 2);
  EXPECT_EQ(rig.console.beeps(), 1);
}

// The check looks at the text as it stands on leaving: a field cleared by Ctrl-Y, or typed into
// and erased again, is as empty as an untouched one.
INSTANTIATE_TEST_SUITE_P(ForwardKeys, RequiredString,
                         ::testing::Values("Enter", "Tab", "Down", "Ctrl-Y Enter",
                                           "\"A\" Backspace Enter"),
                         testing::CaseName());

TEST(RequiredField, ABlankNumberIsZeroAndIsRefusedTheSameWay) {
  RequiredScreen r;
  FormsRig rig("Enter 7 Enter");
  rig.forms.show_screen(r.screen);
  rig.forms.select_field(3);
  ASSERT_TRUE(rig.input());
  ASSERT_EQ(rig.console.waits.size(), 1u);
  EXPECT_EQ(bytes_at(rig.console.waits[0], 12, 33, 44), std::string(12, '\xDB'));
  EXPECT_TRUE(attrs_are(rig.console.waits[0], 12, 33, 44, 0x8A));
  EXPECT_EQ(r.number, 7);
  EXPECT_EQ(rig.console.beeps(), 1);
}

// The key that ends a wait is handled as an ordinary key, so the second Enter and the Tab are each
// refused in turn: three waits and three beeps before Q lets the field pass.
TEST(RequiredField, RefusedAgainWhileStillEmpty) {
  RequiredScreen r;
  FormsRig rig("Enter Enter Tab \"Q\" Enter");
  rig.forms.show_screen(r.screen);
  rig.forms.select_field(2);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.console.waits.size(), 3u);
  EXPECT_EQ(rig.console.beeps(), 3);
  EXPECT_EQ(r.name.value(), "Q     ");
}

// A script, the field it starts on and the field that must be completed, with no refusal on the
// way.
struct NoCheckCase {
  const char* keys;
  int field;
  int completed;
};

void PrintTo(const NoCheckCase& c, std::ostream* os) {
  *os << c.keys << " on field " << c.field;
}

class NoRequiredCheck : public ::testing::TestWithParam<NoCheckCase> {};

TEST_P(NoRequiredCheck, IsMadeOnLeavingBackwardOnAnAlertKeyOrOnAFilledField) {
  const NoCheckCase& c = GetParam();
  RequiredScreen r;
  // Only the row that presses Enter on field 3 gets a filled number. The other rows on that field
  // keep 0, so they pass because of the key and not because of the value.
  r.number = c.field == 3 && std::string(c.keys) == "Enter" ? 5 : 0;
  FormsRig rig(c.keys);
  // Registered before input() so that Ctrl-Esc completes the field it is pressed on instead of
  // beeping.
  rig.forms.add_alert_key(key::kCtrlEsc);
  rig.forms.show_screen(r.screen);
  rig.forms.select_field(c.field);
  ASSERT_TRUE(rig.input());
  EXPECT_TRUE(rig.console.waits.empty());
  EXPECT_EQ(rig.console.beeps(), 0);
  EXPECT_EQ(rig.forms.completed_field(), c.completed);
}

// Shift-Tab from field 3 ends on field 1: had it stopped at field 2, which is required and empty,
// the Enter would have been refused. Field 4 is empty too but has no required option.
INSTANTIATE_TEST_SUITE_P(
    Keys, NoRequiredCheck,
    ::testing::Values(NoCheckCase{"Esc Enter", 2, 1}, NoCheckCase{"Up Enter", 2, 1},
                      NoCheckCase{"Shift-Tab Enter", 3, 1}, NoCheckCase{"Ctrl-Esc", 2, 2},
                      NoCheckCase{"Ctrl-Esc", 3, 3}, NoCheckCase{"\"A\" Enter", 2, 2},
                      NoCheckCase{"Enter", 3, 3}, NoCheckCase{"Enter", 4, 4}),
    testing::CaseName());

// What counts is the content of the variable, not whether a key changed it in this visit.
TEST(RequiredField, AFieldFilledBeforehandPassesWithoutEditing) {
  RequiredScreen r;
  r.name.set("KEPT");
  FormsRig rig("Enter");
  rig.forms.show_screen(r.screen);
  rig.forms.select_field(2);
  ASSERT_TRUE(rig.input());
  EXPECT_TRUE(rig.console.waits.empty());
  EXPECT_EQ(r.name.value(), "KEPT  ");
}

}  // namespace
}  // namespace kv
