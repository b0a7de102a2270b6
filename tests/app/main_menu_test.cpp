// The main menu as the user sees it: the drawing, its colours, and every key of the menu.
#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <span>
#include <string>
#include <vector>

#include "app/kvtrack.h"
#include "app/main_menu_entries.h"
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

// Where the drawing shows the five choices.
struct ChoicePlace {
  int row, col, len;
};
constexpr ChoicePlace kChoice[] = {{},           {12, 29, 23}, {14, 29, 23},
                                   {15, 28, 25}, {16, 28, 25}, {17, 35, 11}};

// The choices of the main menu's table, which the moves follow.
std::span<const MainMenuEntry> entries() {
  return main_menu_entries();
}
int choice_count() {
  return static_cast<int>(entries().size());
}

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
    for (int k = 1; k <= choice_count(); ++k) {
      const MainMenuEntry& entry = entries()[static_cast<size_t>(k - 1)];
      const Cell& c = console.display().at(entry.row, entry.col);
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
  std::string keys;  // typed from choice 1
  int expected;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.keys;
}

// The keys that take the highlight from choice 1 to choice k: Tab, k - 1 times.
std::string to_choice(int k) {
  std::string keys;
  for (int i = 1; i < k; ++i) keys += "Tab ";
  return keys;
}

// The neighbour table of the menu's choices, row by row: where each arrow key leads from each
// choice, as the screens layer links the choices at the places the table gives them.
std::vector<MoveCase> neighbour_table() {
  std::vector<ShownChoice> choices;
  for (const MainMenuEntry& entry : entries())
    choices.push_back(
        {.row = entry.row, .col = entry.col, .cols = static_cast<int>(entry.label.size())});
  link_choices(choices);
  const std::pair<const char*, int> arrows[] = {
      {"Up", key::kUp}, {"Down", key::kDown}, {"Left", key::kLeft}, {"Right", key::kRight}};
  std::vector<MoveCase> cases;
  for (int k = 1; k <= choice_count(); ++k) {
    for (auto [name, arrow] : arrows) {
      const int to = arrow_target(choices, k - 1, arrow, /*wrap=*/true);
      cases.push_back({to_choice(k) + name, to + 1});
    }
  }
  return cases;
}

// The first letter of choice k's text, in capitals.
char initial(int k) {
  const std::string_view label = entries()[static_cast<size_t>(k - 1)].label;
  return static_cast<char>(
      std::toupper(static_cast<unsigned char>(label.at(label.find_first_not_of(' ')))));
}

// The next choice after `from`, round the menu, whose text begins with `letter` in either case.
int next_with_initial(int from, char letter) {
  for (int step = 1; step <= choice_count(); ++step) {
    const int k = (from - 1 + step) % choice_count() + 1;
    if (initial(k) == std::toupper(static_cast<unsigned char>(letter))) return k;
  }
  return from;
}

// The key table: Tab and Shift-Tab round the menu, Home and End, and the first letter of every
// choice, in capitals and in small letters, from every choice.
std::vector<MoveCase> key_table() {
  const int n = choice_count();
  std::vector<MoveCase> cases = {{"Shift-Tab", n}, {"End", n}, {"End Home", 1}};
  for (int tabs = 1; tabs <= n; ++tabs) cases.push_back({to_choice(tabs) + "Tab", tabs % n + 1});
  std::string initials;
  for (int k = 1; k <= n; ++k) {
    if (initials.find(initial(k)) == std::string::npos) initials += initial(k);
  }
  for (char letter : initials) {
    for (char typed : {letter, static_cast<char>(std::tolower(letter))}) {
      for (int k = 1; k <= n; ++k)
        cases.push_back({to_choice(k) + typed, next_with_initial(k, typed)});
    }
  }
  return cases;
}

class MainMenuMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MainMenuMoves, HighlightLandsOnTheExpectedChoice) {
  MenuRun run(GetParam().keys);
  EXPECT_EQ(run.highlighted(), GetParam().expected) << GetParam().keys;
}

INSTANTIATE_TEST_SUITE_P(NeighbourTable, MainMenuMoves, ::testing::ValuesIn(neighbour_table()),
                         testing::CaseName());
INSTANTIATE_TEST_SUITE_P(KeyTable, MainMenuMoves, ::testing::ValuesIn(key_table()),
                         testing::CaseName());

// Keys that begin no choice leave the highlight where it was.
INSTANTIATE_TEST_SUITE_P(KeysThatMoveNothing, MainMenuMoves,
                         ::testing::Values(MoveCase{"X", 1}, MoveCase{"7", 1}, MoveCase{"Esc", 1},
                                           MoveCase{"F1", 1}, MoveCase{"F2", 1},
                                           MoveCase{"Ctrl-Esc", 1}, MoveCase{"F10", 1},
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
  const auto entries = main_menu_entries();
  ASSERT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const MainMenuEntry& e) { return e.ends_run(); }),
            1);
  EXPECT_EQ(entries.back().label, "EXIT TO DOS");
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
