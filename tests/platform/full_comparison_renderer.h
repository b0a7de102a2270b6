// The terminal renderer as it was before it passed over the rows a change had not touched: each
// frame after the first compares every cell of the screen with the cell shown. It stands in the
// tests as the measure of the bytes the renderer must write: the same cells, the same cursor
// moves and colour changes, in the same order. Only what those tests use is here: a terminal at
// least as large as the screen.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/palette.h"
#include "platform/terminal_renderer.h"

namespace kv::testing {

// A frame's bytes depend on what is remembered from the frames before: the cells shown, the pen,
// the border, and the cursor's place, shape and visibility. Each of these starts as unknown and is
// then sent without relying on it. One object therefore serves one terminal, which must receive
// every returned string in order.
class FullComparisonRenderer {
 public:
  FullComparisonRenderer(palette::ColourMode mode, std::optional<LineDrawingSet> line_drawing)
      : mode_(mode), line_drawing_(std::move(line_drawing)) {}

  // Needed before the first frame; a later change alone repaints neither cells nor border.
  void set_size(TerminalSize size) { size_ = size; }

  std::string frame(const Display& display) {
    std::string out;
    if (shown_valid_) {
      for (int row = 1; row <= Display::kRows; ++row) {
        for (int col = 1; col <= Display::kCols; ++col) {
          const Cell& cell = display.at(row, col);
          Cell& shown = shown_[index_of(row, col)];
          if (cell == shown) continue;
          // Within a run of changed cells this writes nothing, since put_cell has already advanced
          // the cursor.
          move_to(row, col, out);
          put_cell(cell, out);
          shown = cell;
        }
      }
    } else {
      for (int row = 1; row <= Display::kRows; ++row) {
        move_to(row, 1, out);
        for (int col = 1; col <= Display::kCols; ++col) put_cell(display.at(row, col), out);
      }
      for (int row = 1; row <= Display::kRows; ++row)
        for (int col = 1; col <= Display::kCols; ++col)
          shown_[index_of(row, col)] = display.at(row, col);
      shown_valid_ = true;
    }
    // Done before the border's blanks and the end of the frame, so that each frame starts in the
    // ordinary character set.
    leave_line_drawing(out);
    if (display.border() != shown_border_) paint_border(display.border(), out);
    // The cursor comes last, because writing cells and border moves it.
    place_cursor(display, out);
    return out;
  }

 private:
  static int index_of(int row, int col) { return (row - 1) * Display::kCols + (col - 1); }

  void paint_border(int colour, std::string& out) {
    shown_border_ = colour;
    if (size_.cols == Display::kCols && size_.rows == Display::kRows) return;
    out += "\x1b[0;" + palette::background_params(colour, mode_) + "m";
    // The terminal's colours no longer match pen_, so the next cell must not be written as a
    // change from it.
    pen_known_ = false;
    int right = size_.cols - Display::kCols;
    for (int row = 1; row <= Display::kRows && right > 0; ++row) {
      move_to(row, Display::kCols + 1, out);
      out.append(right, ' ');
      cursor_row_ = cursor_col_ = 0;
    }
    for (int row = Display::kRows + 1; row <= size_.rows; ++row) {
      move_to(row, 1, out);
      out.append(size_.cols, ' ');
      cursor_row_ = cursor_col_ = 0;
    }
  }

  void put_cell(const Cell& cell, std::string& out) {
    out += palette::sgr_change(pen_, cell.attr, pen_known_, mode_);
    pen_ = cell.attr;
    pen_known_ = true;
    put_glyph(cell.ch, out);
    // After the last column a terminal may hold the cursor or wrap it, so its place becomes
    // unknown. On 80 columns, writing column 79 leaves 80 here, and writing column 80 leaves 0.
    if (cursor_col_ != 0 && cursor_col_ < size_.cols) {
      ++cursor_col_;
    } else {
      cursor_row_ = cursor_col_ = 0;
    }
  }

  void put_glyph(unsigned char byte, std::string& out) {
    if (!line_drawing_) {
      out += cp437::glyph_utf8(byte);
      return;
    }
    cp437::NarrowGlyph glyph = cp437::narrow_glyph(byte);
    // Zero means no line character, either because the byte has none or because the terminal's set
    // lacks it; both fall back to ASCII.
    char line = glyph.line ? line_drawing_->shown[static_cast<unsigned char>(glyph.line)] : 0;
    if (line != 0) {
      if (!in_line_drawing_) out += line_drawing_->enter;
      in_line_drawing_ = true;
      out += line;
      return;
    }
    // Letters sent in line drawing mode could come out as pieces of lines.
    leave_line_drawing(out);
    out += glyph.ascii;
  }

  void leave_line_drawing(std::string& out) {
    if (!in_line_drawing_) return;
    out += line_drawing_->leave;
    in_line_drawing_ = false;
  }

  static std::string csi(int n, char final_byte) {
    return "\x1b[" + std::to_string(n) + final_byte;
  }

  void move_to(int row, int col, std::string& out) {
    if (cursor_row_ == row && cursor_col_ == col) return;
    std::string absolute =
        col == 1 ? csi(row, 'H') : "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    std::string relative;
    if (cursor_row_ == row && cursor_col_ != 0) {
      int gap = col - cursor_col_;
      relative =
          gap > 0 ? (gap == 1 ? "\x1b[C" : csi(gap, 'C')) : (gap == -1 ? "\x1b[D" : csi(-gap, 'D'));
    }
    // The relative move wins only when strictly shorter. In row 5, from column 10 to 13, ESC[3C
    // has 4 bytes against 7 for ESC[5;13H; from column 5 to 1, ESC[4D ties with ESC[5H and the
    // absolute move is sent.
    out += (!relative.empty() && relative.size() < absolute.size()) ? relative : absolute;
    cursor_row_ = row;
    cursor_col_ = col;
  }

  void place_cursor(const Display& display, std::string& out) {
    bool visible = display.cursor_shape() != CursorShape::kHidden &&
                   Display::inside(display.cursor_row(), display.cursor_col());
    if (!visible) {
      if (cursor_visible_ != 0) out += "\x1b[?25l";
      cursor_visible_ = 0;
      return;
    }
    move_to(display.cursor_row(), display.cursor_col(), out);
    // The insert cursor is a blinking block, the other a blinking underline. Hiding the cursor
    // does not forget the shape, so showing it again sends only a changed one.
    if (!cursor_shape_known_ || cursor_shape_ != display.cursor_shape())
      out += display.cursor_shape() == CursorShape::kInsert ? "\x1b[1 q" : "\x1b[3 q";
    cursor_shape_ = display.cursor_shape();
    cursor_shape_known_ = true;
    if (cursor_visible_ != 1) out += "\x1b[?25h";
    cursor_visible_ = 1;
  }

  palette::ColourMode mode_;
  std::optional<LineDrawingSet> line_drawing_;
  bool in_line_drawing_ = false;
  TerminalSize size_;
  bool shown_valid_ = false;
  std::array<Cell, Display::kRows * Display::kCols> shown_{};
  int shown_border_ = -1;
  uint8_t pen_ = 0x07;
  bool pen_known_ = false;
  // Places count from 1; 0 means unknown and makes the next move absolute.
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  // 1 is shown, 0 hidden and -1 unknown, so the first frame sends one or the other in either case.
  int cursor_visible_ = -1;
  CursorShape cursor_shape_ = CursorShape::kHidden;
  bool cursor_shape_known_ = false;
};

}  // namespace kv::testing
