// The renderer passes over the rows a change has not touched: the bytes of a long run of changes
// are still, frame by frame, those of a renderer that compares every cell
// (full_comparison_renderer.h), in both colour modes, with and without a line-drawing set, on a
// terminal of the screen's size and on a larger one with a border; and the terminal shows the
// screen after the last frame.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/display.h"
#include "platform/palette.h"
#include "platform/terminal_renderer.h"
#include "tests/platform/full_comparison_renderer.h"
#include "tests/platform/terminal_emulator.h"

namespace kv {
namespace {

using palette::ColourMode;
using testing::FullComparisonRenderer;
using testing::TerminalEmulator;

// Box-drawing bytes (drawn through a line-drawing set) and plain ones.
constexpr uint8_t kGlyphs[] = {'A',  'z',  ' ',  '0',  0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9,
                               0xC5, 0xCD, 0xBA, 0x0E, 0xB0, 0xDB, 0x82, 0x01, 0xFE};

// One change of the kinds a key press makes: a run of cells recoloured (a menu highlight), text
// written into a field, one cell, a cell written as it stands (a row touched, nothing changed),
// a row changed and put back before the frame, the cursor moved or its shape changed, the
// border; often at the edges of the screen.
void change(Display& display, std::mt19937& rng) {
  auto edge_or_any = [&](int last) {
    return rng() % 4 == 0 ? (rng() % 2 ? 1 : last) : 1 + static_cast<int>(rng() % last);
  };
  const int row = edge_or_any(Display::kRows), col = edge_or_any(Display::kCols);
  const Cell cell{kGlyphs[rng() % std::size(kGlyphs)], static_cast<uint8_t>(rng())};
  switch (rng() % 7) {
    case 0:
      for (int c = col; c <= std::min(Display::kCols, col + 22); ++c)
        display.at(row, c).attr = cell.attr;
      break;
    case 1:
      for (int c = col; c <= std::min(Display::kCols, col + 5); ++c)
        display.at(row, c) = Cell{kGlyphs[rng() % std::size(kGlyphs)], cell.attr};
      break;
    case 2:
      display.at(row, col) = cell;
      break;
    case 3:
      display.at(row, col) = Cell(display.at(row, col));
      break;
    case 4: {
      const Cell before = display.at(row, col);
      display.at(row, col) = cell;
      display.at(row, col) = before;
      break;
    }
    case 5:
      display.set_cursor(row, col);
      display.set_cursor_shape(static_cast<CursorShape>(rng() % 3));
      break;
    case 6:
      display.set_border(static_cast<int>(rng() % 16));
      break;
  }
}

struct RowsCase {
  const char* what;
  ColourMode mode;
  bool line_drawing;
  TerminalSize size;
};

TEST(TerminalRendererRows, WritesTheBytesOfAComparisonOfEveryCell) {
  const RowsCase cases[] = {
      {"sixteen colours, UTF-8", ColourMode::kSixteen, false, {25, 80}},
      {"true colour, UTF-8, a border", ColourMode::kTrueColour, false, {30, 100}},
      {"sixteen colours, a line-drawing set", ColourMode::kSixteen, true, {25, 80}},
      {"true colour, a line-drawing set, a border", ColourMode::kTrueColour, true, {27, 81}},
  };
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<LineDrawingSet> set;
    if (c.line_drawing)
      set = LineDrawingSet::from_terminfo("jjkkllmmnnqqttuuvvwwxx", "\x0e", "\x0f", "");
    ASSERT_EQ(set.has_value(), c.line_drawing);
    TerminalRenderer renderer(c.mode, set);
    FullComparisonRenderer every_cell(c.mode, set);
    renderer.set_size(c.size);
    every_cell.set_size(c.size);
    TerminalEmulator term(c.size.rows, c.size.cols);
    Display display;
    std::mt19937 rng(6);
    for (int frame = 0; frame < 2000; ++frame) {
      for (int changes = static_cast<int>(rng() % 4); changes > 0; --changes) change(display, rng);
      const std::string bytes = renderer.frame(display);
      ASSERT_EQ(bytes, every_cell.frame(display)) << "frame " << frame;
      term.write(bytes);
    }
    if (c.line_drawing) continue;  // the emulator is not told of the terminal's line set
    for (int row = 1; row <= Display::kRows; ++row)
      for (int col = 1; col <= Display::kCols; ++col)
        ASSERT_EQ(term.glyph(row, col), cp437::to_unicode(display.at(row, col).ch))
            << "row " << row << " col " << col;
  }
}

}  // namespace
}  // namespace kv
