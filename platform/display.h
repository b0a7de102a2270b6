// The PC text display: 25 rows of 80 cells, each a code page 437 byte and an attribute byte,
// with a border (overscan) colour and a cursor. Rows and columns count from 1.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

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

  // A cell of the display: the caller keeps to the display (see inside() and for_cells()).
  Cell& at(int row, int col) { return cells_[index(row, col)]; }
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  static bool inside(int row, int col) {
    return row >= 1 && row <= kRows && col >= 1 && col <= kCols;
  }

  // Calls `visit(cell, k)` for the cells k = 0 .. count - 1 of `row` from `col` on that lie on
  // the display; the others (a field or a choice running past an edge) are left out.
  template <typename Visit>
  void for_cells(int row, int col, int count, Visit visit) {
    for (int k = 0; k < count; ++k)
      if (inside(row, col + k)) visit(at(row, col + k), k);
  }
  template <typename Visit>
  void for_cells(int row, int col, int count, Visit visit) const {
    for (int k = 0; k < count; ++k)
      if (inside(row, col + k)) visit(at(row, col + k), k);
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
  static int index(int row, int col) {
    assert(inside(row, col));
    return (row - 1) * kCols + (col - 1);
  }

  std::array<Cell, kRows * kCols> cells_{};
  int border_ = 0;
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  CursorShape cursor_shape_ = CursorShape::kNormal;
};

// Writes `bytes` into the cells of `row` from `col` on, all in `attr`; past an edge they are left
// out.
inline void write_cells(Display& display, int row, int col, std::string_view bytes, uint8_t attr) {
  display.for_cells(row, col, static_cast<int>(bytes.size()), [&](Cell& cell, int k) {
    cell = Cell{static_cast<uint8_t>(bytes[static_cast<size_t>(k)]), attr};
  });
}

// The characters of the cells of `row` from `col` on, `count` of them, those on the display.
inline std::string read_cells(const Display& display, int row, int col, int count) {
  std::string out;
  display.for_cells(row, col, count,
                    [&](const Cell& cell, int) { out += static_cast<char>(cell.ch); });
  return out;
}

}  // namespace kv
