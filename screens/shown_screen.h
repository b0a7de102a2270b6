// What the forms layer keeps for each open screen: where it stands, what a window covered, the
// resolved item colours and the registered fields with their current field.
#pragma once

#include <vector>

#include "platform/display.h"
#include "screens/screen_def.h"

namespace kv {

struct ShownChoice {
  int item = 0;  // index into the screen's items
  int row = 0;   // absolute position of the choice's first cell
  int col = 0;
  int cols = 0;                                   // columns its text covers
  int up = -1, down = -1, left = -1, right = -1;  // neighbour choice indexes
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
  const Item& item(int index) const { return def->items[index]; }
};

}  // namespace kv
