// Operating a MenuField: every key of the menu table, wrap, blank choices, the character search,
// the start highlight and picked_choice.
#include <gtest/gtest.h>

#include "screens/screen_drawing.h"
#include "tests/screens/forms_rig.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

using testing::FormsRig;
using testing::TextVar;

constexpr uint8_t kChoiceColour = 0x0E;
constexpr int kForward = -1;   // the menu was completed forward
constexpr int kBackward = -2;  // the menu was left backward: the field before it is operated

// Field 1 an entry field on row 2, field 2 the menu, field 3 an entry field. The choices stand in
// one column from row 5 (or, `across`, in one row from column 10, ten columns apart).
struct MenuScreen {
  // The constructor takes the list by value and moves it into choices, so everything after the
  // initialiser list reads choices and not the emptied parameter.
  MenuScreen(std::vector<std::string> texts, bool wrap, std::string_view start, bool across = false)
      : choices(std::move(texts)), value(8, start) {
    // Item order carries the numbering here: the entry field is field 1 and the menu field 2, and
    // the menu is told how many choices belong to it, not which items they are.
    screen.items = {entry_field(2, 10, 0x07, before.bind(), Picture::string(4)),
                    menu_field(4, 30, 0x0A, value.bind(), Picture::string(8), "", wrap,
                               static_cast<int>(choices.size()))};
    // The choices have to follow the menu directly in the item list. With four texts down the
    // column they land on rows 5 to 8; across, three texts start at columns 10, 20 and 30 of row
    // 5.
    for (size_t i = 0; i < choices.size(); ++i) {
      int n = static_cast<int>(i);
      screen.items.push_back(across ? text_item(5, 10 + 10 * n, kChoiceColour, choices[i])
                                    : text_item(5 + n, 10, kChoiceColour, choices[i]));
    }
    // A field after the menu gives it somewhere to go when it is completed forward, just as the
    // one on row 2 does for leaving backward.
    screen.items.push_back(entry_field(20, 10, 0x07, after.bind(), Picture::string(4)));
  }

  // The choice (from 1) shown highlighted; 0 for none, -1 for more than one.
  int highlighted(const Display& d) const {
    // Only the first cell of each choice is looked at. Once found is -1 it counts as true, so a
    // third highlighted choice leaves it at -1.
    int found = 0;
    for (size_t i = 0; i < choices.size(); ++i) {
      // The entry field and the menu are items 0 and 1, so choice i stands at i + 2. A blank
      // choice is tested like the others, so a highlight resting on one would be reported.
      const Item& item = screen.items[i + 2];
      if (d.at(item.row, item.col).attr == swap_colours(kChoiceColour))
        found = found ? -1 : static_cast<int>(i) + 1;
    }
    return found;
  }

  std::vector<std::string> choices;
  // The bindings in screen point into these variables' own bytes. TextVar cannot be copied, so a
  // MenuScreen cannot be either, and no copy can end up bound to another object's variables.
  TextVar before{4}, value, after{4};
  ScreenDef screen;
};

// Plays one key script on the menu and reduces what happened to a single number. Since run_input
// returns only when a field is completed, a script that runs out means some field is still
// waiting, and the display then tells which one.
struct MenuRun {
  MenuRun(MenuScreen& menu, const std::string& keys) : rig(keys) {
    rig.forms.show_screen(menu.screen);
    // Starts on the menu itself, so that field 1 becomes active only if a key leaves the menu
    // backward.
    rig.forms.select_field(2);
    returned = rig.input();
    const Display& d = rig.display();
    if (returned) {
      // A completed field other than the menu gives 0, which no case expects, so such a run fails
      // its check.
      outcome = rig.forms.completed_field() == 2 ? kForward : 0;
    } else if (d.cursor_shape() != CursorShape::kHidden && d.cursor_row() == 2) {
      // A visible cursor on row 2 is the sign of field 1, the only field on that row: "Esc" moves
      // there within the same run_input, which then finds no more keys.
      outcome = kBackward;
    } else {
      outcome = menu.highlighted(d);
    }
  }
  // The rig outlives the constructor so that the tests can still read the display, the beeps and
  // picked_choice of the finished run.
  FormsRig rig;
  bool returned = false;
  int outcome = 0;
};

struct MenuCase {
  std::string keys;
  int outcome;  // the highlighted choice, or kForward / kBackward
  int beeps = 0;
  const char* value = nullptr;  // the bound variable afterwards (nullptr: as it started)
  int picked = 0;               // picked_choice when the menu was completed forward
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of MenuCase. A failure then shows the keys rather than raw bytes.
void PrintTo(const MenuCase& c, std::ostream* os) {
  *os << '"' << c.keys << '"';
}

// Runs one case and compares outcome, beeps and bound variable; picked_choice is compared only
// after a forward completion. `start` must be the text the menu was built with, because a case
// without a value expects it unchanged.
void check(MenuScreen& menu, const MenuCase& c, const char* start) {
  MenuRun run(menu, c.keys);
  EXPECT_EQ(run.outcome, c.outcome);
  EXPECT_EQ(run.rig.console.beeps(), c.beeps);
  std::string value = menu.value.value();
  // Trailing blanks are cut off, so "DELTA" padded to eight compares equal to "DELTA". For an
  // all-blank variable find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty
  // string.
  EXPECT_EQ(value.substr(0, value.find_last_not_of(' ') + 1), c.value ? c.value : start);
  if (c.outcome == kForward) {
    EXPECT_EQ(run.rig.forms.picked_choice(), c.picked);
  }
}

const std::vector<std::string> kColumn = {"ALPHA", "BRAVO", "CHARLIE", "DELTA"};

struct ChoicePlace {
  int row, col;
  const char* text;
};

// The leading :: is needed: inside kv, plain `testing` means kv::testing, the test support, and
// not GoogleTest.
class WrappingMenu : public ::testing::TestWithParam<MenuCase> {};
TEST_P(WrappingMenu, KeysMoveTheHighlight) {
  // An empty start text equals no choice, so the highlight begins on ALPHA, choice 1.
  MenuScreen menu(kColumn, true, "");
  check(menu, GetParam(), "");
}
// From choice 1, four Downs go 2, 3, 4 and round to 1. Left and Right have no neighbour in a
// single column and leave the highlight where it is, without a beep.
INSTANTIATE_TEST_SUITE_P(Keys, WrappingMenu,
                         ::testing::Values(MenuCase{"Down", 2}, MenuCase{"Down Down Down", 4},
                                           MenuCase{"Down Down Down Down", 1}, MenuCase{"Up", 4},
                                           MenuCase{"Up Up", 3}, MenuCase{"Tab", 2},
                                           MenuCase{"Shift-Tab", 4}, MenuCase{"End Tab", 1},
                                           MenuCase{"End", 4}, MenuCase{"End Home", 1},
                                           MenuCase{"Left", 1}, MenuCase{"Right", 1},
                                           MenuCase{"Esc", kBackward},
                                           MenuCase{"Down Down Enter", kForward, 0, "CHARLIE", 3}),
                         testing::CaseName());

class MenuWithoutWrap : public ::testing::TestWithParam<MenuCase> {};
TEST_P(MenuWithoutWrap, KeysPastTheEndsLeaveTheMenu) {
  MenuScreen menu(kColumn, false, "");
  check(menu, GetParam(), "");
}
// Two ways out at the end differ: Down past DELTA stores its text in the variable, while Tab past
// it stores nothing. Neither counts as a pick, so picked stays 0 in both.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuWithoutWrap,
    ::testing::Values(MenuCase{"Down", 2}, MenuCase{"Up", kBackward},
                      MenuCase{"End Down", kForward, 0, "DELTA"},
                      MenuCase{"Down Down Down Down", kForward, 0, "DELTA"},
                      MenuCase{"Tab Tab Tab", 4}, MenuCase{"Tab Tab Tab Tab", kForward},
                      MenuCase{"End Tab", kForward}, MenuCase{"Shift-Tab", kBackward},
                      MenuCase{"Down Home Shift-Tab", kBackward}, MenuCase{"End Up", 3}),
    testing::CaseName());

class MenuAcross : public ::testing::TestWithParam<MenuCase> {};
TEST_P(MenuAcross, LeftAndRightWrapWhateverTheWrapOption) {
  MenuScreen menu({"ONE", "TWO", "SIX"}, false, "", true);
  check(menu, GetParam(), "");
}
// With wrap off, Left from ONE still goes round to SIX. Up and Down find nothing above or below in
// a single row, so they leave the menu, and Down stores ONE on the way out.
INSTANTIATE_TEST_SUITE_P(Keys, MenuAcross,
                         ::testing::Values(MenuCase{"Right", 2}, MenuCase{"Left", 3},
                                           MenuCase{"Right Right Right", 1},
                                           MenuCase{"Left Left", 2}, MenuCase{"Up", kBackward},
                                           MenuCase{"Down", kForward, 0, "ONE"}),
                         testing::CaseName());

// Choices 1, 3 and 5 are blank. They keep their numbers although they cannot be highlighted, so
// ALPHA is choice 2 and BRAVO choice 4.
const std::vector<std::string> kWithBlanks = {"     ", "ALPHA", "     ", "BRAVO", "     "};

class BlankChoicesWrapping : public ::testing::TestWithParam<MenuCase> {};
TEST_P(BlankChoicesWrapping, ArePassedOver) {
  MenuScreen menu(kWithBlanks, true, "ALPHA");
  check(menu, GetParam(), "ALPHA");
}
// Down from BRAVO passes blank 5, wraps, passes blank 1 and stops on ALPHA. Home and End likewise
// settle on the first and last choice that has text.
INSTANTIATE_TEST_SUITE_P(Keys, BlankChoicesWrapping,
                         ::testing::Values(MenuCase{"", 2}, MenuCase{"Down", 4},
                                           MenuCase{"Down Down", 2}, MenuCase{"Up", 4},
                                           MenuCase{"Tab", 4}, MenuCase{"Tab Tab", 2},
                                           MenuCase{"Shift-Tab", 4}, MenuCase{"Home", 2},
                                           MenuCase{"End", 4}, MenuCase{"B", 4},
                                           MenuCase{"Down A", 2},
                                           MenuCase{"Down Down Enter", kForward, 0, "ALPHA", 2}),
                         testing::CaseName());

class BlankChoicesWithoutWrap : public ::testing::TestWithParam<MenuCase> {};
TEST_P(BlankChoicesWithoutWrap, PassingOverThePastTheEndKeyLeavesTheMenu) {
  MenuScreen menu(kWithBlanks, false, "ALPHA");
  check(menu, GetParam(), "ALPHA");
}
// The second Down starts on BRAVO, finds only blank 5 beyond it and so leaves forward, storing
// BRAVO. Up from ALPHA passes blank 1 and leaves backward.
INSTANTIATE_TEST_SUITE_P(Keys, BlankChoicesWithoutWrap,
                         ::testing::Values(MenuCase{"Down", 4},
                                           MenuCase{"Down Down", kForward, 0, "BRAVO"},
                                           MenuCase{"Up", kBackward}, MenuCase{"Home", 2},
                                           MenuCase{"End", 4}, MenuCase{"Tab Tab", kForward},
                                           MenuCase{"Shift-Tab", kBackward}),
                         testing::CaseName());

// 0x8E is Ä in code page 437; the P after it is no hex digit, so the escape ends there. The blank
// before 7UP shows that the initial is the first character that is not a blank.
const std::vector<std::string> kInitials = {"APPLE", "berry", "AVOCADO", " 7UP", "\x8EPFEL"};

class CharacterSearch : public ::testing::TestWithParam<MenuCase> {};
TEST_P(CharacterSearch, MovesToTheNextChoiceWithThatInitial) {
  MenuScreen menu(kInitials, true, "");
  check(menu, GetParam(), "");
}
// The search starts after the current choice and comes round to it last: "A A" goes 1, 3, 1, and
// "End Ä" stays on 5 without a beep. Letter case is ignored for a to z, but ä does not find Ä. A
// key that finds nothing beeps once and leaves the highlight alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, CharacterSearch,
    ::testing::Values(MenuCase{"A", 3}, MenuCase{"A A", 1}, MenuCase{"a", 3}, MenuCase{"B", 2},
                      MenuCase{"b", 2}, MenuCase{"7", 4}, MenuCase{"Ä", 5},
                      MenuCase{"Down Down A", 1}, MenuCase{"Down b", 2}, MenuCase{"End Ä", 5},
                      MenuCase{"Z", 1, 1}, MenuCase{"u", 1, 1}, MenuCase{"ä", 1, 1},
                      MenuCase{"Space", 1, 1}, MenuCase{"€", 1, 1}, MenuCase{"Insert", 1, 1},
                      MenuCase{"F1", 1, 1}, MenuCase{"Ctrl-Enter", 1, 1},
                      MenuCase{"Ctrl-Esc", 1, 1}, MenuCase{"Ctrl-J", 1, 1}, MenuCase{"F10", 1, 1},
                      MenuCase{"Down B Enter", kForward, 0, "berry", 2}),
    testing::CaseName());

// Five choices placed as the program's main menu places them, the two middle ones a column to
// the left: the rule of nearest neighbours gives its table of moves, the ends of the links and
// the wrap included, and the first letters move as its key table says.
struct BoxedMenu {
  static constexpr ChoicePlace kPlaces[] = {{12, 29, "ENTER/UPDATE ALBUM FILE"},
                                            {14, 29, "PRINT ENTIRE ALBUM LIST"},
                                            {15, 28, "PRINT SELECTED GROUP LIST"},
                                            {16, 28, "PRINT REORDER ALBUMS ONLY"},
                                            {17, 35, "EXIT TO DOS"}};
  // `start` counts from 1. Putting that choice's text in the variable is what makes the menu open
  // on it, so the variable must be long enough for the longest text; a cut one would equal no
  // choice.
  explicit BoxedMenu(int start) : value(30, kPlaces[start - 1].text) {
    screen.items = {menu_field(18, 25, 0x00, value.bind(), Picture::string(1), "", true, 5)};
    for (const ChoicePlace& p : kPlaces)
      screen.items.push_back(text_item(p.row, p.col, kChoiceColour, p.text));
  }
  TextVar value;
  ScreenDef screen;
};

struct BoxedMove {
  int from;
  const char* keys;
  int to;
};

void PrintTo(const BoxedMove& c, std::ostream* os) {
  *os << c.from << " " << c.keys;
}

class BoxedMenuMoves : public ::testing::TestWithParam<BoxedMove> {};
TEST_P(BoxedMenuMoves, FollowTheMainMenusTables) {
  BoxedMenu menu(GetParam().from);
  FormsRig rig(GetParam().keys);
  rig.forms.show_screen(menu.screen);
  // The menu is the only field on this screen, so the highlight can be read only while it is still
  // active; completing it would take the highlight away.
  ASSERT_FALSE(rig.input());  // the keys ran out with the menu still active
  int highlighted = 0;
  for (int k = 1; k <= 5; ++k) {
    const ChoicePlace& p = BoxedMenu::kPlaces[k - 1];
    if (rig.display().at(p.row, p.col).attr == swap_colours(kChoiceColour))
      highlighted = highlighted ? -1 : k;
  }
  EXPECT_EQ(highlighted, GetParam().to);
}
// Left from 1 (column 29) has 3 and 4 in column 28 to choose from and takes 3, three rows off
// instead of four. Left from 3 finds nothing further left and wraps to 5, the rightmost.
INSTANTIATE_TEST_SUITE_P(
    NeighbourTable, BoxedMenuMoves,
    ::testing::Values(BoxedMove{1, "Up", 5}, BoxedMove{1, "Down", 2}, BoxedMove{1, "Left", 3},
                      BoxedMove{1, "Right", 5}, BoxedMove{2, "Up", 1}, BoxedMove{2, "Down", 3},
                      BoxedMove{2, "Left", 3}, BoxedMove{2, "Right", 5}, BoxedMove{3, "Up", 2},
                      BoxedMove{3, "Down", 4}, BoxedMove{3, "Left", 5}, BoxedMove{3, "Right", 2},
                      BoxedMove{4, "Up", 3}, BoxedMove{4, "Down", 5}, BoxedMove{4, "Left", 5},
                      BoxedMove{4, "Right", 2}, BoxedMove{5, "Up", 4}, BoxedMove{5, "Down", 1},
                      BoxedMove{5, "Left", 4}, BoxedMove{5, "Right", 4}),
    testing::CaseName());
// Choices 1 and 5 begin with E, and 2, 3 and 4 with P. So "P P P" from 1 steps 2, 3, 4, and "p"
// from 4 goes round past 5 and 1 to 2.
INSTANTIATE_TEST_SUITE_P(KeyTable, BoxedMenuMoves,
                         ::testing::Values(BoxedMove{5, "E", 1}, BoxedMove{1, "e", 5},
                                           BoxedMove{3, "E", 5}, BoxedMove{1, "P", 2},
                                           BoxedMove{1, "P P P", 4}, BoxedMove{4, "p", 2},
                                           BoxedMove{5, "P", 2}, BoxedMove{5, "Tab", 1},
                                           BoxedMove{1, "Shift-Tab", 5}, BoxedMove{3, "Home", 1},
                                           BoxedMove{2, "End", 5}),
                         testing::CaseName());

TEST(Menu, OfTwoNeighboursAtOneDistanceTheFirstInTheListIsTaken) {
  // From WEST both others lie one row and two columns away to the right, NORTH above, SOUTH below.
  const ChoicePlace north{4, 12, "NORTH"}, south{6, 12, "SOUTH"};
  // Both orders are tried, so a rule that preferred the upper or the lower neighbour would fail
  // one of them. The first pair fixes the element type, which lets the second be written in plain
  // braces.
  for (auto [first, second] : {std::pair{north, south}, {south, north}}) {
    TextVar value(8, "WEST");
    ScreenDef s;
    s.items = {menu_field(2, 30, 0x0A, value.bind(), Picture::string(8), "", true, 3),
               text_item(5, 10, kChoiceColour, "WEST"),
               text_item(first.row, first.col, kChoiceColour, first.text),
               text_item(second.row, second.col, kChoiceColour, second.text)};
    FormsRig rig("Right Enter");
    rig.forms.show_screen(s);
    ASSERT_TRUE(rig.input());
    EXPECT_EQ(rig.forms.picked_choice(), 2) << first.text << " first";
  }
}

TEST(Menu, StartsOnTheChoiceEqualToTheBoundVariable) {
  // "charlie" falls back to choice 1, so the comparison heeds letter case. "BRAVO   " is how any
  // shorter text looks in the blank-filled variable, and its trailing blanks do not count.
  for (auto [start, expected] :
       {std::pair{"CHARLIE", 3}, {"DELTA", 4}, {"charlie", 1}, {"", 1}, {"BRAVO   ", 2}}) {
    MenuScreen menu(kColumn, true, start);
    MenuRun run(menu, "");
    EXPECT_EQ(run.outcome, expected) << start;
  }
}

TEST(Menu, HighlightExchangesTheColoursOfTheWholeChoiceAndIsUndoneOnLeaving) {
  MenuScreen menu(kColumn, true, "CHARLIE");
  {
    MenuRun run(menu, "");
    // CHARLIE fills columns 10 to 16 of row 7. Swapping 0x0E exchanges the two three-bit colours,
    // 6 and 0, and leaves the intensity bit 0x08 in place, which gives 0x68. Column 17 shows that
    // the highlight ends with the text.
    EXPECT_TRUE(testing::attrs_are(run.rig.display(), 7, 10, 16, 0x68));
    EXPECT_EQ(run.rig.display().at(7, 17).attr, 0x07);
    EXPECT_TRUE(testing::attrs_are(run.rig.display(), 6, 10, 14, kChoiceColour));
  }
  // The first run had no keys and stored nothing, so this second run on the same menu starts on
  // CHARLIE again.
  MenuRun run(menu, "Enter");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(menu.highlighted(run.rig.display()), 0);
  EXPECT_EQ(run.rig.forms.picked_choice(), 3);
}

TEST(Menu, EnterStoresTheChoiceTextConvertedToTheVariablesType) {
  int16_t number = 20;
  ScreenDef s;
  // The starting choice is found through the number as well: 20 matches the text "20", the second
  // choice, so one Down reaches "30".
  s.items = {menu_field(4, 30, 0x0A, Binding::int16(&number), Picture::string(3), "", true, 3),
             text_item(5, 10, kChoiceColour, "10"), text_item(6, 10, kChoiceColour, "20"),
             text_item(7, 10, kChoiceColour, "30")};
  FormsRig rig("Down Enter");
  rig.forms.show_screen(s);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(number, 30);  // started on "20"
  EXPECT_EQ(rig.forms.picked_choice(), 3);
}

TEST(Menu, AColourAreaAmongTheChoicesIsNoChoice) {
  TextVar value(8);
  ScreenDef s;
  // The menu claims two choices, and the colour area between them uses up neither a number nor a
  // place in that count. End therefore stops on TWO, and NOT, the third text, stays outside the
  // menu.
  s.items = {menu_field(4, 30, 0x0A, value.bind(), Picture::string(8), "", true, 2),
             text_item(5, 10, kChoiceColour, "ONE"), colour_area(1, 1, 0x07, 1, 1),
             text_item(6, 10, kChoiceColour, "TWO"), text_item(7, 10, kChoiceColour, "NOT")};
  FormsRig rig("End Enter");
  rig.forms.show_screen(s);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.picked_choice(), 2);
  EXPECT_EQ(value.value(), "TWO     ");
}

TEST(Menu, EscOnTheFirstFieldBeepsAndKeepsTheMenuActive) {
  TextVar value(8);
  ScreenDef s;
  s.items = {menu_field(4, 30, 0x0A, value.bind(), Picture::string(8), "", true, 2),
             text_item(5, 10, kChoiceColour, "ONE"), text_item(6, 10, kChoiceColour, "TWO")};
  FormsRig rig("Down Esc Enter");
  rig.forms.show_screen(s);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.console.beeps(), 1);
  EXPECT_EQ(rig.forms.completed_field(), 1);
  // Down had moved to TWO, but nothing was stored. After the refused Esc the highlight goes back
  // to the start choice, which for a blank variable is ONE.
  EXPECT_EQ(rig.forms.picked_choice(), 1);  // the menu was entered again, on the variable's choice
}

TEST(Menu, PickedChoiceIsZeroAfterAMenuLeftWithoutEnterAndKeptOverAnEntryField) {
  TextVar value(8), text(4);
  ScreenDef s;
  // Wrap has to be off here: with it on, the final Tab from TWO would go round to ONE and the
  // script would run out with the menu still active.
  s.items = {menu_field(4, 30, 0x0A, value.bind(), Picture::string(8), "", false, 2),
             text_item(5, 10, kChoiceColour, "ONE"), text_item(6, 10, kChoiceColour, "TWO"),
             entry_field(10, 10, 0x07, text.bind(), Picture::string(4))};
  // The wider gaps separate the keys of the three run_input calls: Down Enter picks TWO, Enter
  // completes the entry field, and Tab leaves the menu.
  FormsRig rig("Down Enter  Enter  Tab");
  rig.forms.show_screen(s);
  ASSERT_TRUE(rig.input());
  EXPECT_EQ(rig.forms.picked_choice(), 2);
  ASSERT_TRUE(rig.input());  // the entry field
  EXPECT_EQ(rig.forms.completed_field(), 2);
  EXPECT_EQ(rig.forms.picked_choice(), 2);
  // Going back to the menu starts it on TWO, the text stored by the first pick, so a single Tab is
  // already past the last choice.
  rig.forms.select_field(1);
  ASSERT_TRUE(rig.input());  // Tab from TWO completes the menu without a pick
  EXPECT_EQ(rig.forms.completed_field(), 1);
  EXPECT_EQ(rig.forms.picked_choice(), 0);
  EXPECT_EQ(value.value(), "TWO     ");  // kept from the earlier pick
}

}  // namespace
}  // namespace kv
