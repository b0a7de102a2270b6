/*
 * Builds the rows of a double-line box as code page 437 bytes and writes them to a display.
 * draw_double_frame() gets its rows from double_frame_row() and paints from the top down.
 * write_centred() overwrites cells of a row, so a title or prompt has to come after the frame.
 */
#include "platform/frame.h"

#include <algorithm>
#include <cassert>

#include "platform/glyphs.h"

namespace kv {

std::string double_frame_row(FrameRow row, int width, char inside) {
  assert(width >= 2);
  std::string cells(static_cast<size_t>(width), static_cast<char>(glyph::kDH));
  auto ends = [&cells](unsigned char left, unsigned char right) {
    cells.front() = static_cast<char>(left);
    cells.back() = static_cast<char>(right);
  };
  switch (row) {
    case FrameRow::kTop:
      ends(glyph::kDTL, glyph::kDTR);
      break;
    case FrameRow::kMiddle:
      std::fill(cells.begin(), cells.end(), inside);
      ends(glyph::kDV, glyph::kDV);
      break;
    case FrameRow::kBottom:
      ends(glyph::kDBL, glyph::kDBR);
      break;
  }
  return cells;
}

void draw_double_frame(Display& display, const Box& box, uint8_t frame_attr, uint8_t inside_attr) {
  // The width must be at least 2, as a negative difference would turn into a huge size_t.
  const std::string blank(static_cast<size_t>(box.width - 2), ' ');
  const std::string middle = double_frame_row(FrameRow::kMiddle, box.width);
  write_cells(display, box.top, box.left, double_frame_row(FrameRow::kTop, box.width), frame_attr);
  for (int row = box.top + 1; row < box.top + box.height - 1; ++row) {
    write_cells(display, row, box.left, middle, frame_attr);
    // Goes over the row just written, so the uprights keep frame_attr.
    write_cells(display, row, box.left + 1, blank, inside_attr);
  }
  write_cells(display, box.top + box.height - 1, box.left,
              double_frame_row(FrameRow::kBottom, box.width), frame_attr);
}

void write_centred(Display& display, const Box& box, int row, std::string_view text, uint8_t attr) {
  // Seven characters in a box 20 wide start (20 - 7) / 2 = 6 cells in, with the odd cell left on
  // the right.
  const int col = box.left + (box.width - static_cast<int>(text.size())) / 2;
  write_cells(display, row, col, text, attr);
}

}  // namespace kv
