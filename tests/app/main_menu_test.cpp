// The main menu as the user sees it: the drawing, its colours, and every key of the menu.
#include <gtest/gtest.h>

#include "app/kvtrack.h"
#include "platform/keys.h"
#include "screens/screen_drawing.h"
#include "tests/support/case_name.h"
#include "tests/support/catalogue_dir.h"
#include "tests/support/drawings.h"
#include "tests/support/script_console.h"

namespace kv {
namespace {

using testing::kMainMenuDrawing;
using testing::row_text;
using testing::ScriptConsole;

struct ChoicePlace {
  int row, col, len;
};
constexpr ChoicePlace kChoice[] = {{},           {12, 29, 23}, {14, 29, 23},
                                   {15, 28, 25}, {16, 28, 25}, {17, 35, 11}};

// Runs the program on `script` (after the keys, the script runs out on the menu) and gives the
// display as it stood when the last key had been handled.
struct MenuRun {
  explicit MenuRun(const std::string& script)
      : console(script), program(console, system_file_io(), ".") {
    status = run_kvtrack(program);
  }
  // The choice whose cells are highlighted (foreground and background exchanged).
  int highlighted() const {
    int found = 0;
    for (int k = 1; k <= 5; ++k) {
      const Cell& c = console.display().at(kChoice[k].row, kChoice[k].col);
      if (c.attr == swap_colours(0x0E)) found = found ? -1 : k;
    }
    return found;
  }
  ScriptConsole console;
  Program program;
  int status = -1;
};

TEST(MainMenu, DrawingMatchesCharacterForCharacter) {
  MenuRun run("");
  ASSERT_EQ(run.status, 2);  // the script ran out on the menu
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(row_text(run.console.display(), r), kMainMenuDrawing[r - 1]) << "row " << r;
  EXPECT_EQ(run.console.display().border(), 12);
}

TEST(MainMenu, ColoursFollowTheItemTable) {
  MenuRun run("");
  const Display& d = run.console.display();
  EXPECT_EQ(d.at(1, 1).attr, 0x58);  // notes: from beneath, intense, reverse
  EXPECT_EQ(d.at(25, 80).attr, 0x58);
  EXPECT_EQ(d.at(13, 1).attr, 0x58);
  EXPECT_EQ(d.at(13, 80).attr, 0x58);
  EXPECT_EQ(d.at(13, 2).attr, 0x0D);  // the cleared screen in the base colour
  EXPECT_EQ(d.at(6, 24).attr, 0x0D);  // outer box: from beneath and intense
  EXPECT_EQ(d.at(9, 18).attr, 0x0D);
  EXPECT_EQ(d.at(20, 58).attr, 0x0D);
  EXPECT_EQ(d.at(18, 61).attr, 0x0D);  // the two lines beside the red box
  EXPECT_EQ(d.at(7, 21).attr, 0x0C);   // red box
  EXPECT_EQ(d.at(7, 24).attr, 0x0D);   // its transparent cell keeps the outer box's line
  EXPECT_EQ(d.at(7, 24).ch, 0xB3);
  EXPECT_EQ(d.at(12, 21).attr, 0x0C);
  EXPECT_EQ(d.at(19, 60).attr, 0x0C);
  EXPECT_EQ(d.at(9, 36).attr, 0x09);  // title
  EXPECT_EQ(d.at(10, 44).attr, 0x09);
  EXPECT_EQ(d.at(18, 25).attr, 0x00);  // the menu's anchor, black on black
  EXPECT_EQ(d.at(23, 13).attr, 0x0E);  // group prompt area and group field
  EXPECT_EQ(d.at(23, 68).attr, 0x0E);
  // Choice 1 highlighted: yellow on black becomes brown behind dark grey (intensity kept).
  for (int c = 29; c < 29 + 23; ++c) EXPECT_EQ(d.at(12, c).attr, 0x68) << c;
  for (int k = 2; k <= 5; ++k) EXPECT_EQ(d.at(kChoice[k].row, kChoice[k].col).attr, 0x0E);
}

// Where a key takes the highlight from each choice.
struct MoveCase {
  const char* keys;  // typed from choice 1
  int expected;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.keys;
}

class MainMenuMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MainMenuMoves, HighlightLandsOnTheExpectedChoice) {
  MenuRun run(GetParam().keys);
  EXPECT_EQ(run.highlighted(), GetParam().expected) << GetParam().keys;
}

// The neighbour table, row by row (each choice reached first with Tab), and the key table.
INSTANTIATE_TEST_SUITE_P(
    NeighbourTable, MainMenuMoves,
    ::testing::Values(MoveCase{"Up", 5}, MoveCase{"Down", 2}, MoveCase{"Left", 3},
                      MoveCase{"Right", 5}, MoveCase{"Tab Up", 1}, MoveCase{"Tab Down", 3},
                      MoveCase{"Tab Left", 3}, MoveCase{"Tab Right", 5}, MoveCase{"Tab Tab Up", 2},
                      MoveCase{"Tab Tab Down", 4}, MoveCase{"Tab Tab Left", 5},
                      MoveCase{"Tab Tab Right", 2}, MoveCase{"End Shift-Tab Up", 3},
                      MoveCase{"End Shift-Tab Down", 5}, MoveCase{"End Shift-Tab Left", 5},
                      MoveCase{"End Shift-Tab Right", 2}, MoveCase{"End Up", 4},
                      MoveCase{"End Down", 1}, MoveCase{"End Left", 4}, MoveCase{"End Right", 4}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    KeyTable, MainMenuMoves,
    ::testing::Values(MoveCase{"Tab Tab Tab Tab", 5}, MoveCase{"Tab Tab Tab Tab Tab", 1},
                      MoveCase{"Shift-Tab", 5}, MoveCase{"End Home", 1}, MoveCase{"End", 5},
                      MoveCase{"E", 5}, MoveCase{"e", 5}, MoveCase{"End E", 1},
                      MoveCase{"Tab e", 5}, MoveCase{"P", 2}, MoveCase{"P P", 3},
                      MoveCase{"P P P", 4}, MoveCase{"P P P P", 2}, MoveCase{"End p", 2},
                      MoveCase{"X", 1}, MoveCase{"7", 1}, MoveCase{"Esc", 1}, MoveCase{"F1", 1},
                      MoveCase{"F2", 1}, MoveCase{"Ctrl-Esc", 1}, MoveCase{"F10", 1},
                      MoveCase{"Ctrl-Enter", 1}, MoveCase{"Tab X", 2}),
    testing::CaseName());

struct BeepCase {
  const char* keys;
  int beeps;
};

void PrintTo(const BeepCase& c, std::ostream* os) {
  *os << c.keys;
}

class MainMenuBeeps : public ::testing::TestWithParam<BeepCase> {};

TEST_P(MainMenuBeeps, KeysThatBeginNoChoiceBeepAndStartNothing) {
  MenuRun run(GetParam().keys);
  EXPECT_EQ(run.console.beeps(), GetParam().beeps) << GetParam().keys;
  EXPECT_EQ(run.status, 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, MainMenuBeeps,
                         ::testing::Values(BeepCase{"X", 1}, BeepCase{"7", 1}, BeepCase{"Esc", 1},
                                           BeepCase{"F1", 1}, BeepCase{"Ctrl-Esc", 1},
                                           BeepCase{"Insert", 1}, BeepCase{"E P Down", 0},
                                           BeepCase{"Ctrl-Enter", 1}),
                         testing::CaseName());

TEST(MainMenu, ExitToDosEndsTheRunWithStatusZero) {
  MenuRun run("End Enter");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.console.script_done());
  EXPECT_EQ(row_text(run.console.display(), 17, 35, 45), "EXIT TO DOS");  // the menu stays up
}

TEST(MainMenu, KeysTypedDuringThePauseActOnTheMenu) {
  // The opening text is up until the pause ends; the first key is read by the menu.
  MenuRun run("Down Down snap");
  EXPECT_EQ(run.highlighted(), 3);
}

TEST(MainMenu, OpeningTextIsShownFirst) {
  ScriptConsole console("");
  Program program(console, system_file_io(), ".");
  program.forms.show_screen(program.OPENING_SCREEN);
  const Display& d = console.display();
  EXPECT_EQ(row_text(d, 3, 8, 75),
            "KIVOTRACK Was created to assist in keeping track of albums and tapes");
  EXPECT_EQ(row_text(d, 25, 50, 69), "Thank You and Enjoy!");
  EXPECT_EQ(row_text(d, 13, 1, 37), "       so it can be easily reordered.");
  EXPECT_EQ(d.at(3, 8).attr, 0x0B);
  EXPECT_EQ(d.border(), 12);
  for (int r = 14; r <= 24; ++r) {  // the notice keeps to its corner
    for (int c = 1; c < 40; ++c) EXPECT_EQ(d.at(r, c).ch, ' ') << r << "," << c;
  }
}

TEST(MainMenu, ReturningFromEveryTaskShowsTheMenuWithChoiceOneAndRow23Blank) {
  testing::CatalogueDir dir;
  setenv("KVTRACK_PRINTER", (dir.path() / "listing.prn").c_str(), 1);
  // Each task, then a key that beeps on the menu shown again.
  for (const char* keys : {"Enter Ctrl-Esc", "Down Enter", "Down Down Enter \"ALPHA\" Enter",
                           "Down Down Down Enter"}) {
    MenuRun run(std::string(keys) + " Ctrl-A");
    EXPECT_EQ(run.highlighted(), 1) << keys;
    EXPECT_EQ(row_text(run.console.display(), 23, 13, 68), std::string(56, ' ')) << keys;
    EXPECT_EQ(row_text(run.console.display(), 9, 36, 44), "KIVOTRACK") << keys;
    EXPECT_EQ(run.console.beeps(), 1) << keys;
  }
  unsetenv("KVTRACK_PRINTER");
}

TEST(MainMenu, CtrlEscEndsTheMenuInputOnceTheFormHasRegisteredIt) {
  testing::CatalogueDir dir;
  MenuRun before("Ctrl-Esc");
  EXPECT_EQ(before.console.beeps(), 1);
  MenuRun after("Enter Ctrl-Esc Down Ctrl-Esc snap");
  EXPECT_EQ(after.console.beeps(), 0);
  EXPECT_EQ(after.highlighted(), 1);  // the menu was shown anew
}

}  // namespace
}  // namespace kv
