// What the forms layer keeps for each open screen: where it stands, what a window covered, the
// resolved item colours and the registered fields with their current field.
#pragma once

#include <cassert>
#include <vector>

#include "platform/display.h"
#include "screens/screen_def.h"

namespace kv {

struct ShownChoice {
  static constexpr int kNoNeighbour = -1;

  int item = 0;  // index into the screen's items
  int row = 0;   // absolute position of the choice's first cell
  int col = 0;
  int cols = 0;  // columns its text covers
  // Neighbour choice indexes, kNoNeighbour where no choice lies that way.
  int up = kNoNeighbour, down = kNoNeighbour, left = kNoNeighbour, right = kNoNeighbour;
};

struct ShownField {
  int item = 0;  // index into the screen's items
  ItemKind kind = ItemKind::kEntryField;
  int row = 0;  // absolute position and width of the field's cells
  int col = 0;
  int width = 0;
  uint8_t colour = 0;
  std::vector<ShownChoice> choices;
  bool operated = false;
};

struct ShownScreen {
  const ScreenDef* def = nullptr;
  int top = 1;  // absolute position and size
  int left = 1;
  int height = Display::kRows;
  int width = Display::kCols;
  bool window = false;
  std::vector<Cell> covered;     // what a window covered, row by row
  int owner = 0;                 // the procedure depth that opened it
  std::vector<uint8_t> colours;  // the final colour of each item
  std::vector<ShownField> fields;
  int current = 0;  // index of the current field

  int abs_row(int row) const { return top + row - 1; }
  int abs_col(int col) const { return left + col - 1; }
  // The item at `index` of the list, counted from 0 as the fields and choices hold it.
  const Item& item_at(int index) const {
    assert(index >= 0 && index < static_cast<int>(def->items.size()));
    return def->items[static_cast<size_t>(index)];
  }
};

}  // namespace kv
