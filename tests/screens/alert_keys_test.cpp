// Alert keys and the PauseField: the run-wide table of 16 slots, an alert key ending any field
// without storing or picking, Ctrl-Enter and Ctrl-Esc in the fields, and the pause prompt.
#include <gtest/gtest.h>

#include "tests/screens/forms_rig.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

using testing::attrs_are;
using testing::bytes_at;
using testing::FormsRig;
using testing::TextVar;

// Field 1 text "OLD" (required), 2 number 5, 3 menu on "B" with choices A B C, 4 the pause.
struct AllKinds {
  // Fields are numbered apart from items: the four text items have no field number, so the menu is
  // field 3 although it is third in the list, and the pause is field 4 although it is the eighth
  // item. The number field is bound to the address of this object's own member, so a copied
  // AllKinds would still write into the original.
  AllKinds() {
    FieldOptions required;
    required.required = true;
    screen.items = {
        entry_field(2, 10, 0x0A, text.bind(), Picture::string(6), "", required),
        entry_field(4, 10, 0x0A, Binding::int16(&number), Picture::numeric(6, 5)),
        menu_field(6, 10, 0x0A, pick.bind(), Picture::string(1), "", true, 3),
        text_item(7, 10, 0x0E, "A"),
        text_item(7, 12, 0x0E, "B"),
        text_item(7, 14, 0x0E, "C"),
        text_item(21, 30, 0x0C, "under the prompt here"),
        pause_field(21, 32, 0x8A, "Press Ctrl-Enter"),
    };
  }
  // The text is six characters wide, so "OLD" reads back as "OLD" and three blanks; the tests
  // compare with that padded form.
  TextVar text{6, "OLD"}, pick{1, "B"};
  int16_t number = 5;
  ScreenDef screen;
};

// The field is a field number of AllKinds, from 1. The keys are played after the Enter that makes
// the first menu pick.
struct AlertCase {
  const char* name;
  int field;
  const char* keys;  // ending in the alert key Ctrl-Esc
};

void PrintTo(const AlertCase& c, std::ostream* os) {
  *os << c.name;
}

class AlertKey : public ::testing::TestWithParam<AlertCase> {};

// Each case needs two calls of input: the first picks choice 2 on the menu, the second ends the
// field under test with the alert key. The pick made first is what lets the test tell "left alone"
// from "never set".
TEST_P(AlertKey, EndsTheFieldWithoutStoringOrPicking) {
  const AlertCase& c = GetParam();
  AllKinds k;
  // The first input uses up this Enter, so the case's own keys are still waiting when its field is
  // selected.
  FormsRig rig(std::string("Enter ") + c.keys);  // a pick on the menu first
  rig.forms.add_alert_key(key::kCtrlEsc);
  rig.forms.show_screen(k.screen);
  rig.forms.select_field(3);
  ASSERT_TRUE(rig.input());
  ASSERT_EQ(rig.forms.picked_choice(), 2);
  rig.forms.select_field(c.field);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.completed_field(), c.field);
  EXPECT_EQ(rig.forms.last_key(), key::kCtrlEsc);
  EXPECT_EQ(rig.console.beeps(), 0);
  EXPECT_TRUE(rig.console.waits.empty());  // no required check
  EXPECT_EQ(k.text.value(), "OLD   ");
  EXPECT_EQ(k.number, 5);
  EXPECT_EQ(k.pick.value(), "B");
  // Entering the menu again and leaving it by an alert key gives 0, not the old 2. Ending another
  // field leaves the earlier pick standing.
  EXPECT_EQ(rig.forms.picked_choice(), c.field == 3 ? 0 : 2);
  const Display& d = rig.display();
  // Showing the screen does not write the variables, so just the field that was entered has text
  // in its cells. After typing "NEW" over "OLD" those cells must be back to "OLD" and three
  // blanks, and a typed 12 must give way to the stored 5.
  EXPECT_EQ(bytes_at(d, 2, 10, 15), c.field == 1 ? "OLD   " : "      ");  // the stored values
  EXPECT_EQ(bytes_at(d, 4, 10, 15), c.field == 2 ? "     5" : "      ");
  for (int col : {10, 12, 14}) EXPECT_EQ(d.at(7, col).attr, 0x0E);  // no highlight left
  // The prompt has 16 characters and covers columns 32 to 47. The text beneath starts at column
  // 30, so its first two letters lie outside and the part read here starts at "der".
  EXPECT_EQ(bytes_at(d, 21, 32, 47), "der the prompt h");           // the prompt put away
}

// The second case empties a required field, which would matter if the alert key went through the
// normal end of a field. The menu case moves the highlight before leaving, so a pick or a
// highlight left behind would show. The last case sends F10, which must be reported as Ctrl-Esc.
INSTANTIATE_TEST_SUITE_P(Fields, AlertKey,
                         ::testing::Values(AlertCase{"text", 1, "Ctrl-Y \"NEW\" Ctrl-Esc"},
                                           AlertCase{"empty required text", 1, "Ctrl-Y Ctrl-Esc"},
                                           AlertCase{"number", 2, "1 2 Ctrl-Esc"},
                                           AlertCase{"menu", 3, "Right Ctrl-Esc"},
                                           AlertCase{"pause", 4, "Ctrl-Esc"},
                                           AlertCase{"fallback key", 1, "\"N\" F10"}),
                         testing::CaseName());

// The keys all belong to one call of input; beeps is how many of them the field refuses before
// Enter ends it.
struct KeyUseCase {
  const char* name;
  int field;
  const char* keys;
  int beeps;
};

void PrintTo(const KeyUseCase& c, std::ostream* os) {
  *os << c.name;
}

class CtrlKeysNotAlert : public ::testing::TestWithParam<KeyUseCase> {};

// No alert key is added here, and that is the whole difference from the test above: the same keys
// are refused with a beep and the field goes on until Enter.
TEST_P(CtrlKeysNotAlert, BeepInEntryFieldsAndMenus) {
  const KeyUseCase& c = GetParam();
  AllKinds k;
  FormsRig rig(c.keys);
  rig.forms.show_screen(k.screen);
  rig.forms.select_field(c.field);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.console.beeps(), c.beeps);
  EXPECT_EQ(rig.forms.completed_field(), c.field);
  EXPECT_EQ(rig.forms.last_key(), key::kEnter);
}

// The text case also sends Ctrl-J and F10, so four refused keys give four beeps; the other two
// cases refuse two keys each.
INSTANTIATE_TEST_SUITE_P(Fields, CtrlKeysNotAlert,
                         ::testing::Values(KeyUseCase{"text", 1,
                                                      "Ctrl-Enter Ctrl-Esc Ctrl-J F10 Enter", 4},
                                           KeyUseCase{"number", 2, "Ctrl-Enter Ctrl-Esc Enter", 2},
                                           KeyUseCase{"menu", 3, "Ctrl-Enter Ctrl-Esc Enter", 2}),
                         testing::CaseName());

// The pause takes these keys without any entry in the alert table. Ctrl-J is reported as
// Ctrl-Enter and F10 as Ctrl-Esc, while a plain letter is reported as its own code.
TEST(PauseField, PassesCtrlEnterAndCtrlEscOnAsTheKeyThatCompletedIt) {
  // The first entry names std::pair so that the bare braces after it take their type from it, a
  // key name and an int code.
  for (auto [keys, code] : {std::pair{"Ctrl-Enter", key::kCtrlEnter},
                            {"Ctrl-Esc", key::kCtrlEsc},
                            {"Ctrl-J", key::kCtrlEnter},
                            {"F10", key::kCtrlEsc},
                            {"x", int{'x'}},
                            {"Enter", key::kEnter},
                            {"F1", key::kF1}}) {
    // A new form and rig for each key keep the beep count and the script of one key apart from the
    // next.
    AllKinds k;
    FormsRig rig(keys);
    rig.forms.show_screen(k.screen);
    rig.forms.select_field(4);
    ASSERT_TRUE(rig.input()) << keys;
    EXPECT_EQ(rig.forms.completed_field(), 4) << keys;
    EXPECT_EQ(rig.forms.last_key(), code) << keys;
    EXPECT_EQ(rig.console.beeps(), 0) << keys;
  }
}

TEST(PauseField, PromptIsDrawnOverWhatWasThereAndTheCellsPutBackAfterTheKey) {
  AllKinds k;
  FormsRig rig("x");
  rig.forms.show_screen(k.screen);
  // This has to be a copy, since the rig's own display changes while the field runs.
  const Display before = rig.display();
  rig.forms.select_field(4);
  ASSERT_TRUE(rig.input());
  // The recorded read shows the screen as it stood while the key was awaited, the one moment at
  // which the prompt can be seen. One key in the script means one read.
  ASSERT_EQ(rig.console.reads.size(), 1u);
  const Display& prompting = rig.console.reads[0];
  // Columns 30 and 31 and columns 48 and 49 still hold the text beneath, which shows that the
  // prompt covers its own 16 columns and no more.
  EXPECT_EQ(bytes_at(prompting, 21, 30, 49), "unPress Ctrl-Enterer");
  EXPECT_TRUE(attrs_are(prompting, 21, 32, 47, 0x8A));
  EXPECT_EQ(prompting.at(21, 48).attr, 0x0C);
  EXPECT_TRUE(testing::same_cells(rig.display(), before));
}

TEST(PauseField, EscLeavesBackward) {
  AllKinds k;
  // The first Enter ends the menu, and the next input goes on to field 4 without a select_field.
  // That second call uses both Esc and the last Enter.
  FormsRig rig("Enter Esc Enter");
  rig.forms.show_screen(k.screen);
  rig.forms.select_field(3);
  ASSERT_TRUE(rig.input());
  ASSERT_EQ(rig.forms.completed_field(), 3);
  ASSERT_TRUE(rig.input());  // Esc on the pause goes back to the menu, Enter picks there
  EXPECT_EQ(rig.forms.completed_field(), 3);
  EXPECT_EQ(rig.forms.picked_choice(), 2);
  EXPECT_EQ(rig.console.beeps(), 0);
}

TEST(AlertTable, HoldsSixteenKeysAndASeventeenthAddsNothing) {
  const char* names[] = {"F2",       "F3",       "F4",       "F5",       "F6",       "F7",
                         "F8",       "F9",       "Shift-F2", "Shift-F3", "Shift-F4", "Shift-F5",
                         "Shift-F6", "Shift-F7", "Shift-F8", "Shift-F9"};
  std::string script;
  // The script names the keys in the order in which the loop below expects them, one key for each
  // pass.
  for (const char* n : names) script += std::string(n) + " ";
  script += "Ctrl-E Enter";
  AllKinds k;
  FormsRig rig(script);
  for (const char* n : names) rig.forms.add_alert_key(*key_by_name(n));
  rig.forms.add_alert_key(key::ctrl('E'));  // the table is full
  ScreenDef other;
  rig.forms.show_screen(other);  // the table outlives the screens
  rig.forms.show_screen(k.screen);
  for (const char* n : names) {
    // The menu is selected anew on each pass, because the alert key has ended it and input would
    // otherwise go on to the pause.
    rig.forms.select_field(3);
    ASSERT_TRUE(rig.input()) << n;
    EXPECT_EQ(rig.forms.last_key(), *key_by_name(n)) << n;
    EXPECT_EQ(rig.forms.picked_choice(), 0) << n;
    EXPECT_EQ(rig.console.beeps(), 0) << n;
  }
  rig.forms.select_field(3);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.console.beeps(), 1);  // Ctrl-E is an ordinary key: the menu beeps
  EXPECT_EQ(rig.forms.picked_choice(), 2);
  EXPECT_EQ(rig.forms.last_key(), key::kEnter);
}

TEST(AlertTable, TheSameKeyAddedTwiceTakesTwoSlots) {
  AllKinds k;
  FormsRig rig("Ctrl-Esc Ctrl-Enter");
  // If equal keys shared a slot, there would be room for Ctrl-Enter after this loop and the second
  // input below would succeed.
  for (int i = 0; i < Forms::kAlertSlots; ++i) rig.forms.add_alert_key(key::kCtrlEsc);
  rig.forms.add_alert_key(key::kCtrlEnter);
  rig.forms.show_screen(k.screen);
  rig.forms.select_field(1);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.last_key(), key::kCtrlEsc);
  // The script runs out with the number field still open, so input reports failure.
  ASSERT_FALSE(rig.input());  // Ctrl-Enter is no alert key: the number field beeps, goes on
  EXPECT_EQ(rig.console.beeps(), 1);
}

}  // namespace
}  // namespace kv
