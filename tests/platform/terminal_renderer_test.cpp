/*
 * Checks the bytes TerminalRenderer produces by feeding them to a terminal emulator and comparing
 * what it then shows with the Display they came from, cell by cell. The renderer carries state
 * from one frame to the next, so the order of calls matters: set_size comes before the first
 * frame, and later frames from the same renderer go to the same emulator unless a resize or
 * invalidate forces a full redraw. Byte counts are checked as well, since a full repaint would
 * look right on screen yet defeat incremental drawing. The last test checks the palette functions
 * directly, without an emulator.
 */
#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/palette.h"
#include "tests/platform/terminal_emulator.h"

namespace kv {
namespace {

using palette::ColourMode;
using testing::TerminalEmulator;

// The ANSI colour a PC colour 0-7 must come out as (PC 1 blue is ANSI 4, PC 6 brown is ANSI 3).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The low three bits pick the hue and 8 marks the bright half, which keeps its offset in ANSI
// numbering. PC 12 has hue 4, which maps to 1, and adding 8 gives ANSI 9.
int expected_index(int pc_colour) {
  return kAnsiOfPc[pc_colour & 7] + (pc_colour >= 8 ? 8 : 0);
}

// A screen that uses every byte and every attribute: cell n holds byte n mod 256 and an
// attribute that runs through all 256 values in another order.
Display every_glyph_and_colour() {
  Display display;
  for (int row = 1; row <= Display::kRows; ++row)
    for (int col = 1; col <= Display::kCols; ++col) {
      // Cells are numbered from 0 along the rows, and the casts wrap the values to a byte. Row 2,
      // column 1 is n = 80: byte 0x50, attribute (560 + 2) & 0xFF = 0x32. Adding the row keeps
      // byte and attribute from repeating in the same pairs.
      int n = (row - 1) * Display::kCols + (col - 1);
      display.at(row, col) =
          Cell{static_cast<uint8_t>(n), static_cast<uint8_t>((n * 7 + row) & 0xFF)};
    }
  display.set_cursor(12, 40);
  display.set_cursor_shape(CursorShape::kNormal);
  return display;
}

// Splits the attribute the PC way: low four bits foreground, the next three background, top bit
// blink. 0x8C is thus colour 12 on 0, blinking.
void expect_cell_shows(const TerminalEmulator& term, int row, int col, const Cell& cell,
                       ColourMode mode) {
  SCOPED_TRACE(::testing::Message() << "row " << row << " col " << col << " byte " << int(cell.ch)
                                    << " attr " << int(cell.attr));
  EXPECT_EQ(term.glyph(row, col), cp437::to_unicode(cell.ch));
  VTermScreenCell shown = term.cell(row, col);
  int fg = cell.attr & 0x0F;
  int bg = (cell.attr >> 4) & 0x07;
  // True colour must arrive as RGB values, because an indexed colour would be shown in whatever
  // shade the terminal's own palette gives it. In sixteen-colour mode the index itself is
  // compared.
  if (mode == ColourMode::kTrueColour) {
    EXPECT_TRUE(VTERM_COLOR_IS_RGB(&shown.fg));
    EXPECT_EQ(term.rgb(shown.fg), palette::kVga[fg]);
    EXPECT_EQ(term.rgb(shown.bg), palette::kVga[bg]);
  } else {
    EXPECT_EQ(TerminalEmulator::index_of(shown.fg), expected_index(fg));
    EXPECT_EQ(TerminalEmulator::index_of(shown.bg), expected_index(bg));
  }
  EXPECT_EQ(shown.attrs.blink != 0, (cell.attr & 0x80) != 0);
  EXPECT_EQ(shown.attrs.bold, 0u);  // intensity is a colour of its own, never bold
}

void expect_screen_shows(const TerminalEmulator& term, const Display& display, ColourMode mode) {
  for (int row = 1; row <= Display::kRows; ++row)
    for (int col = 1; col <= Display::kCols; ++col)
      expect_cell_shows(term, row, col, display.at(row, col), mode);
}

// The bytes outside escape sequences: what reaches the screen as characters.
bool has_control_bytes_outside_sequences(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // pass for control bytes below 0x20.
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      // For ESC [ 5 m A, i moves to '[', then to '5', stops because 'm' is final, and the last
      // increment lands on 'm'; the loop's own step then reaches 'A'. This relies on each ESC
      // starting a sequence of that form.
      ++i;  // '[': skip to the final byte
      while (i + 1 < bytes.size() && !(bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x7E)) ++i;
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

class TerminalRendererTest : public ::testing::TestWithParam<ColourMode> {};

TEST_P(TerminalRendererTest, WholeFrameShowsEveryGlyphAndColour) {
  TerminalEmulator term(25, 80);
  TerminalRenderer renderer(GetParam());
  renderer.set_size({25, 80});
  Display display = every_glyph_and_colour();
  std::string bytes = renderer.frame(display);
  term.write(bytes);
  expect_screen_shows(term, display, GetParam());
  // The display holds bytes such as 0x0A and 0x1B as picture glyphs. They must go out as Unicode
  // characters, since sent raw they would move the cursor or start a sequence.
  EXPECT_FALSE(has_control_bytes_outside_sequences(bytes));
  EXPECT_EQ(term.cursor_row(), 12);
  EXPECT_EQ(term.cursor_col(), 40);
}

TEST_P(TerminalRendererTest, IncrementalFramesWriteOnlyTheChangedCells) {
  TerminalEmulator term(25, 80);
  TerminalRenderer renderer(GetParam());
  renderer.set_size({25, 80});
  Display display;
  display.clear(0x0D);
  for (int col = 1; col <= 80; ++col) display.at(1, col) = Cell{0x0E, 0x58};
  term.write(renderer.frame(display));

  EXPECT_EQ(renderer.frame(display), "") << "an unchanged screen writes nothing";

  // A menu highlight moving: two short runs change colour, everything else stays.
  for (int col = 29; col <= 51; ++col) display.at(12, col) = Cell{'A', 0xE0};
  for (int col = 29; col <= 51; ++col) display.at(14, col) = Cell{'B', 0x0E};
  // The bottom right corner is a special case: a terminal that wraps after it scrolls the whole
  // screen, which the full comparison below would show.
  display.at(25, 80) = Cell{0xDA, 0x8C};
  std::string update = renderer.frame(display);
  term.write(update);
  expect_screen_shows(term, display, GetParam());
  // The 47 changed cells take 49 bytes of glyphs (0xDA needs three in UTF-8), which leaves about
  // 150 for cursor moves and colours.
  EXPECT_LT(update.size(), 200u) << "the whole screen was redrawn";

  // One cell.
  display.at(20, 10) = Cell{'x', 0x0D};
  std::string one_cell = renderer.frame(display);
  term.write(one_cell);
  expect_screen_shows(term, display, GetParam());
  // One cursor move, one colour change, the glyph and the cursor's way back: a few bytes.
  size_t bound = GetParam() == ColourMode::kSixteen ? 24u : 48u;
  // The true-colour bound is higher because a colour is written there as three decimal numbers
  // instead of one short code.
  EXPECT_LE(one_cell.size(), bound) << "got " << one_cell.size() << " bytes";
}

TEST_P(TerminalRendererTest, BorderColourFillsTheCellsRightAndBelowTheScreen) {
  TerminalEmulator term(40, 120);
  TerminalRenderer renderer(GetParam());
  renderer.set_size({40, 120});
  Display display = every_glyph_and_colour();
  display.set_border(12);
  term.write(renderer.frame(display));
  expect_screen_shows(term, display, GetParam());
  auto check_border = [&](int colour) {
    // The border is columns 81 to 120 beside the screen and whole rows from 26 down. A failed
    // ASSERT leaves only this lambda, so a wrong border reports one cell and not thousands.
    for (int row = 1; row <= 40; ++row)
      for (int col = (row <= 25 ? 81 : 1); col <= 120; ++col) {
        SCOPED_TRACE(::testing::Message() << "border row " << row << " col " << col);
        VTermScreenCell cell = term.cell(row, col);
        ASSERT_EQ(term.glyph(row, col), U' ');
        if (GetParam() == ColourMode::kTrueColour) {
          ASSERT_EQ(term.rgb(cell.bg), palette::kVga[colour]);
        } else {
          ASSERT_EQ(TerminalEmulator::index_of(cell.bg), expected_index(colour));
        }
      }
  };
  check_border(12);
  // Only the border changes here, so a renderer that compared nothing but cells would leave the
  // old colour standing.
  display.set_border(1);
  term.write(renderer.frame(display));
  check_border(1);
  expect_screen_shows(term, display, GetParam());
}

INSTANTIATE_TEST_SUITE_P(BothColourModes, TerminalRendererTest,
                         ::testing::Values(ColourMode::kSixteen, ColourMode::kTrueColour),
                         [](const auto& info) {
                           // The returned text becomes part of the test's name, where GoogleTest
                           // accepts no spaces or punctuation.
                           return std::string(info.param == ColourMode::kSixteen ? "Sixteen"
                                                                                 : "TrueColour");
                         });

TEST(TerminalRendererSizeTest, SmallTerminalShowsTheMessageUntilItIsLargeEnough) {
  Display display = every_glyph_and_colour();
  TerminalRenderer renderer(ColourMode::kSixteen);
  renderer.set_size({24, 80});
  TerminalEmulator small(24, 80);
  small.write(renderer.frame(display));
  std::u32string message =
      U"KIVOTRACK NEEDS A TERMINAL OF AT LEAST 80 x 25 - PLEASE ENLARGE THIS WINDOW";
  int text_row = 0;
  for (int row = 1; row <= 24; ++row)
    if (small.row_text(row).find(message) != std::u32string::npos) text_row = row;
  EXPECT_EQ(text_row, 12);
  std::u32string line = small.row_text(text_row);
  // The message has 75 characters, so (80 - 75) / 2 = 2 blanks stand on its left and 3 on its
  // right.
  EXPECT_EQ(line.find(message), (80 - message.size()) / 2);
  EXPECT_FALSE(small.cursor_visible());
  EXPECT_EQ(renderer.frame(display), "") << "the message is drawn once, not every frame";

  // Narrower than the message: it is broken between words, every line centred.
  renderer.set_size({30, 40});
  TerminalEmulator narrow(30, 40);
  narrow.write(renderer.frame(display));
  std::u32string all;
  for (int row = 1; row <= 30; ++row) {
    std::u32string text = narrow.row_text(row);
    size_t first = text.find_first_not_of(U' ');
    if (first == std::u32string::npos) continue;
    size_t last = text.find_last_not_of(U' ');
    // Compares the left margin, first, with the right one, 39 - last. The values are unsigned, so
    // the smaller is taken from the larger to avoid wrapping round. A difference of 1 is allowed
    // because an odd number of blanks cannot be split evenly.
    EXPECT_LE(first > 40 - 1 - last ? first - (40 - 1 - last) : (40 - 1 - last) - first, 1u);
    // Each line break stands for one space of the message, so joining the lines with single spaces
    // must give it back exactly; a split or lost word would show.
    if (!all.empty()) all += U' ';
    all += text.substr(first, last - first + 1);
  }
  EXPECT_EQ(all, message);

  // Resized to fit: the whole screen comes back.
  renderer.set_size({25, 80});
  TerminalEmulator fitting(25, 80);
  fitting.write(renderer.frame(display));
  expect_screen_shows(fitting, display, ColourMode::kSixteen);
}

TEST(TerminalRendererSizeTest, InvalidateRedrawsEverything) {
  TerminalRenderer renderer(ColourMode::kSixteen);
  renderer.set_size({25, 80});
  Display display = every_glyph_and_colour();
  TerminalEmulator first(25, 80);
  first.write(renderer.frame(display));
  // The display has not changed, so without this call the next frame would be empty and the new
  // terminal would stay blank.
  renderer.invalidate();
  TerminalEmulator second(25, 80);  // a terminal that shows nothing yet
  second.write(renderer.frame(display));
  expect_screen_shows(second, display, ColourMode::kSixteen);
}

TEST(TerminalRendererCursorTest, ShapeAndVisibilityFollowTheDisplay) {
  TerminalRenderer renderer(ColourMode::kSixteen);
  renderer.set_size({25, 80});
  TerminalEmulator term(25, 80);
  Display display;
  display.set_cursor(5, 7);
  display.set_cursor_shape(CursorShape::kNormal);
  term.write(renderer.frame(display));
  EXPECT_TRUE(term.cursor_visible());
  // The emulator starts out with a block cursor, so seeing an underline first proves that shapes
  // are really sent, and the later block is a change too.
  EXPECT_EQ(term.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  EXPECT_EQ(term.cursor_row(), 5);
  EXPECT_EQ(term.cursor_col(), 7);

  // Column 80 is the edge case: the cursor must rest on the last cell and not wrap to the next
  // row.
  display.set_cursor(6, 80);
  display.set_cursor_shape(CursorShape::kInsert);
  term.write(renderer.frame(display));
  EXPECT_TRUE(term.cursor_visible());
  EXPECT_EQ(term.cursor_shape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(term.cursor_row(), 6);
  EXPECT_EQ(term.cursor_col(), 80);

  display.set_cursor_shape(CursorShape::kHidden);
  term.write(renderer.frame(display));
  EXPECT_FALSE(term.cursor_visible());

  // Cells drawn after the cursor was placed do not leave it elsewhere.
  display.set_cursor_shape(CursorShape::kNormal);
  display.at(24, 3) = Cell{'z', 0x1F};
  term.write(renderer.frame(display));
  EXPECT_TRUE(term.cursor_visible());
  EXPECT_EQ(term.cursor_row(), 6);
  EXPECT_EQ(term.cursor_col(), 80);
}

TEST(PaletteTest, SgrNamesOnlyWhatChanges) {
  using palette::sgr_change;
  // The arguments are the old attribute, the new one, whether the old one is known to be in force,
  // and the mode.
  EXPECT_EQ(sgr_change(0x0D, 0x0D, true, ColourMode::kSixteen), "");
  // Only the foreground differs: PC 14 is bright brown, ANSI 3 in the bright range, hence 93.
  EXPECT_EQ(sgr_change(0x0D, 0x0E, true, ColourMode::kSixteen), "\x1b[93m");
  EXPECT_EQ(sgr_change(0x0E, 0x1E, true, ColourMode::kSixteen), "\x1b[44m");
  EXPECT_EQ(sgr_change(0x07, 0x87, true, ColourMode::kSixteen), "\x1b[5m");
  EXPECT_EQ(sgr_change(0x87, 0x07, true, ColourMode::kSixteen), "\x1b[25m");
  // With the old state unknown, a reset comes first and both colours are named, even the
  // background that 0x00 and 0x06 share.
  EXPECT_EQ(sgr_change(0x00, 0x06, false, ColourMode::kSixteen), "\x1b[0;33;40m");
  EXPECT_EQ(sgr_change(0x00, 0x06, false, ColourMode::kTrueColour),
            "\x1b[0;38;2;170;85;0;48;2;0;0;0m");  // brown, not dark yellow
  // PC 12 is ANSI 9, and bright backgrounds count from 100, so the second of them is 101.
  EXPECT_EQ(palette::background_params(12, ColourMode::kSixteen), "101");
  EXPECT_EQ(palette::colour_mode_from_colorterm("truecolor"), ColourMode::kTrueColour);
  EXPECT_EQ(palette::colour_mode_from_colorterm("24bit"), ColourMode::kTrueColour);
  EXPECT_EQ(palette::colour_mode_from_colorterm("yes"), ColourMode::kSixteen);
  // A null pointer is what getenv gives for an unset variable, and it must fall back to sixteen
  // colours.
  EXPECT_EQ(palette::colour_mode_from_colorterm(nullptr), ColourMode::kSixteen);
}

}  // namespace
}  // namespace kv
