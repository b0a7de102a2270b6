// The PC text display: 25 rows of 80 cells, each a code page 437 byte and an attribute byte,
// with a border (overscan) colour and a cursor. Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>

namespace kv {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : uint8_t { kHidden, kNormal, kInsert };

class Display {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Display() { clear(0x07); }

  Cell& at(int row, int col) { return cells_[index(row, col)]; }
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  static bool inside(int row, int col) {
    return row >= 1 && row <= kRows && col >= 1 && col <= kCols;
  }

  void clear(uint8_t attr) { cells_.fill(Cell{' ', attr}); }

  int border() const { return border_; }
  void set_border(int colour) { border_ = colour & 0x0F; }

  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  void set_cursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
  }
  void set_cursor_shape(CursorShape shape) { cursor_shape_ = shape; }

  bool operator==(const Display&) const = default;

 private:
  static int index(int row, int col) { return (row - 1) * kCols + (col - 1); }

  std::array<Cell, kRows * kCols> cells_{};
  int border_ = 0;
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  CursorShape cursor_shape_ = CursorShape::kNormal;
};

}  // namespace kv
