// Windows: where a window is placed beside the field last operated, what it gives back when it
// closes, a full screen shown over windows, and the screens a procedure opened closed on return.
#include <gtest/gtest.h>

#include "tests/screens/forms_rig.h"
#include "tests/support/case_name.h"

namespace kv {
namespace {

using testing::FormsRig;
using testing::same_cells;
using testing::TextVar;

// No other item in the placement tests has this colour, which is what lets window_cells find the
// window on the display.
constexpr uint8_t kWindowColour = 0x70;

// Takes the width before the height, whereas PlacementCase lists H before W; swapping them still
// compiles.
ScreenDef window_of(int width, int height, uint8_t base = kWindowColour) {
  ScreenDef w;
  w.base_colour = base;
  w.window_width = width;
  w.window_height = height;
  return w;
}

// The rectangle of cells in the window's colour.
struct Rect {
  // The starting values are inside out, so the first matching cell sets all four sides. If no cell
  // matches, top stays 99 and bottom 0, and the placement checks fail.
  int top = 99, left = 99, bottom = 0, right = 0;
};
Rect window_cells(const Display& d) {
  Rect r;
  for (int row = 1; row <= Display::kRows; ++row)
    for (int col = 1; col <= Display::kCols; ++col)
      if (d.at(row, col).attr == kWindowColour) {
        r.top = std::min(r.top, row), r.left = std::min(r.left, col);
        r.bottom = std::max(r.bottom, row), r.right = std::max(r.right, col);
      }
  return r;
}

// Rows and columns count from 1. The rows of the table are filled by position: the field's y, x
// and w, the window's H and W, then the expected corner.
struct PlacementCase {
  const char* rule;
  int y, x, w;  // the field last operated
  int H, W;     // the window
  int top, left;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
  *os << c.rule;
}

class WindowPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(WindowPlacement, FollowsTheLastOperatedField) {
  const PlacementCase& c = GetParam();
  TextVar var(c.w);
  ScreenDef screen;
  screen.items = {entry_field(c.y, c.x, 0x0A, var.bind(), Picture::string(c.w))};
  ScreenDef window = window_of(c.W, c.H);
  // Completing the field with Enter is what makes it the last operated one, so input() has to run
  // before the window is shown.
  FormsRig rig("Enter");
  rig.forms.show_screen(screen);
  ASSERT_TRUE(rig.input());
  rig.forms.show_screen(window);
  Rect r = window_cells(rig.display());
  EXPECT_EQ(r.top, c.top) << c.rule;
  EXPECT_EQ(r.left, c.left) << c.rule;
  EXPECT_EQ(r.bottom, c.top + c.H - 1) << c.rule;
  EXPECT_EQ(r.right, c.left + c.W - 1) << c.rule;
}

// Below the field the top is y + 1 and needs y + H <= 25: 20 + 5 just fits, 20 + 6 does not. Then
// it goes above, at y - H, if that is at least 1 (20 - 19 = 1), and otherwise to the centre: (25 -
// 14) / 2 + 1 = 6. Across, the left is x + w if the window ends by column 80 (16 + 65 - 1), else x
// - W + 1 so that it ends at the field's column (60 - 30 + 1 = 31), else the centre: (80 - 51) / 2
// + 1 = 15.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowPlacement,
    ::testing::Values(PlacementCase{"below, after", 5, 10, 6, 4, 20, 6, 16},
                      PlacementCase{"below to row 25 exactly", 20, 10, 6, 5, 20, 21, 16},
                      PlacementCase{"above when one row short below", 20, 10, 6, 6, 20, 14, 16},
                      PlacementCase{"above to row 1 exactly", 20, 10, 6, 19, 20, 1, 16},
                      PlacementCase{"centred vertically", 12, 10, 6, 14, 20, 6, 16},
                      PlacementCase{"after to column 80 exactly", 5, 10, 6, 4, 65, 6, 16},
                      PlacementCase{"ending at the field's column", 5, 60, 10, 4, 30, 6, 31},
                      PlacementCase{"ending at column 1 exactly", 5, 50, 20, 4, 50, 6, 1},
                      PlacementCase{"centred across", 5, 50, 20, 4, 51, 6, 15},
                      PlacementCase{"a full-size window", 6, 63, 8, 25, 80, 1, 1}),
    testing::CaseName());

TEST(Windows, BeforeAnyFieldIsOperatedTheWindowGoesBelowRowOneFromColumnOne) {
  FormsRig rig;
  ScreenDef screen;
  rig.forms.show_screen(screen);
  ScreenDef window = window_of(10, 5);
  rig.forms.show_screen(window);
  Rect r = window_cells(rig.display());
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.bottom, 6);
  EXPECT_EQ(r.right, 10);
}

// The colour is read at row 2, column 1, and used for the whole window in place of its own 0x01.
// Intense sets bit 3: 0x56 | 0x08 = 0x5E. The text item takes it from beneath too, so its 0x0C is
// not seen.
TEST(Windows, AWindowFromBeneathTakesTheColourUnderItsTopLeftCorner) {
  ScreenDef screen;
  screen.base_colour = 0x07;
  screen.items = {colour_area(2, 1, 0x56, 1, 3)};
  ScreenDef window = window_of(3, 2, 0x01);
  window.mods.from_beneath = true;
  window.mods.intense = true;
  window.items = {from_beneath(text_item(2, 1, 0x0C, "w"))};
  FormsRig rig;
  rig.forms.show_screen(screen);
  rig.forms.show_screen(window);                 // rows 2-3, columns 1-3
  EXPECT_EQ(rig.display().at(2, 1).attr, 0x5E);  // the area's colour, made intense
  EXPECT_EQ(rig.display().at(3, 3).attr, 0x5E);
  EXPECT_EQ(rig.display().at(2, 4).attr, 0x07);
  EXPECT_EQ(rig.display().at(3, 1), (Cell{'w', 0x5E}));  // item rows count from the window
}

// Each row has its own letter and its own colour, so cells put back on the wrong row, or with the
// wrong attribute, show up in a comparison.
ScreenDef patterned_screen() {
  ScreenDef s;
  s.base_colour = 0x1E;
  s.border = 3;
  for (int r = 1; r <= 25; ++r)
    s.items.push_back(text_item(r, 1, static_cast<uint8_t>(r), rep('a' + r % 26, 80)));
  return s;
}

TEST(Windows, ClosingAWindowGivesBackWhatItCovered) {
  ScreenDef screen = patterned_screen();
  ScreenDef window = window_of(20, 6);
  window.items = {text_item(1, 1, 0x4F, "WINDOW TEXT")};
  FormsRig rig;
  rig.forms.show_screen(screen);
  // A copy, not a reference: it has to keep the old cells while the window is drawn.
  const Display before = rig.display();
  {
    // Opened after the full screen, so leaving the block closes the window and keeps the screen
    // beneath.
    Forms::ProcedureScope scope(rig.forms);
    rig.forms.show_screen(window);
    // Makes sure the window did change something; otherwise the comparison after the block would
    // prove nothing.
    ASSERT_FALSE(same_cells(rig.display(), before));
    EXPECT_EQ(rig.forms.open_screens(), 2);
  }
  EXPECT_TRUE(same_cells(rig.display(), before));
  EXPECT_EQ(rig.forms.open_screens(), 1);
}

// The colour found at the corner shows the order of the steps: 0x4F would mean it was read while
// the window was still up, 0x07 that the cell beneath was not used at all. 0x1E needs the window
// closed and its background restored first.
TEST(Windows, AFullScreenClosesTheWindowsFirstAndClearsAfterTheirBackgroundIsBack) {
  ScreenDef screen;
  screen.base_colour = 0x1E;
  ScreenDef cover = window_of(80, 25, 0x4F);
  ScreenDef next;  // takes its base colour from the cell under its top-left corner
  next.base_colour = 0x07;
  next.mods.from_beneath = true;
  FormsRig rig;
  rig.forms.show_screen(screen);
  rig.forms.show_screen(cover);
  ASSERT_EQ(rig.display().at(1, 1).attr, 0x4F);
  rig.forms.show_screen(next);
  EXPECT_EQ(rig.forms.open_screens(), 1);
  EXPECT_EQ(rig.display().at(1, 1).attr, 0x1E);  // not the window's colour
  EXPECT_EQ(rig.display().at(25, 80).attr, 0x1E);
}

// The windows overlap, and each gives back the cells it covered, which may belong to the window
// under it. Closing them in another order would leave parts of a closed window on the display.
TEST(Windows, AProcedureScopeClosesTheScreensItOpenedTopFirst) {
  ScreenDef screen = patterned_screen();
  ScreenDef first = window_of(30, 10, 0x2F);
  ScreenDef second = window_of(30, 10, 0x4F);  // lands on the first: both below row 1
  FormsRig rig;
  rig.forms.show_screen(screen);
  const Display before = rig.display();
  {
    Forms::ProcedureScope outer(rig.forms);
    rig.forms.show_screen(first);
    const Display with_first = rig.display();
    {
      Forms::ProcedureScope inner(rig.forms);
      rig.forms.show_screen(second);
      // The same definition is now open twice, and each showing counts as a screen of its own: the
      // full screen and three windows make 4.
      rig.forms.show_screen(first);  // a third window over the two
      EXPECT_EQ(rig.forms.open_screens(), 4);
    }
    EXPECT_EQ(rig.forms.open_screens(), 2);
    EXPECT_TRUE(same_cells(rig.display(), with_first));
    // Opened in the outer scope after the inner one has ended, so the outer scope has two windows
    // to close, one from before the inner scope and one from after it.
    rig.forms.show_screen(second);
  }
  EXPECT_EQ(rig.forms.open_screens(), 1);
  EXPECT_TRUE(same_cells(rig.display(), before));
}

// The text of ten characters is cut at the window's five columns, and the item on row 4 of a
// three-row window is not drawn at all; it would have landed on row 5 of the display.
TEST(Windows, ItemsOfAWindowAreKeptInsideIt) {
  ScreenDef screen = patterned_screen();
  ScreenDef window = window_of(5, 3);
  window.items = {text_item(1, 1, 0x4F, "0123456789"), text_item(4, 1, 0x4F, "below")};
  FormsRig rig;
  rig.forms.show_screen(screen);
  const Display before = rig.display();
  rig.forms.show_screen(window);  // rows 2-4, columns 1-5
  EXPECT_EQ(testing::bytes_at(rig.display(), 2, 1, 5), "01234");
  // The first cell to the right of the window and the first one below it must still hold the
  // pattern.
  EXPECT_EQ(rig.display().at(2, 6), before.at(2, 6));
  EXPECT_EQ(rig.display().at(5, 1), before.at(5, 1));
}

}  // namespace
}  // namespace kv
