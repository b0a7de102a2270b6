// The sheets of self-adhesive labels kvtrack-util labels prints on: each sheet's geometry in one
// table, as its maker gives it (the page, the labels across and down, a label's size, the margins
// from the page's top and left edges to the first label, and the pitch from one label to the
// next). A new sheet is a row of kLabelSheets; the command line, the usage and the drawing
// follow it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::tool {

constexpr double inches(double value) {
  return value * 72.0;
}
constexpr double millimetres(double value) {
  return value * 72.0 / 25.4;
}

// Positions and sizes in points, from the page's top-left corner, y downward.
struct LabelBox {
  double x, y, width, height;
};

struct LabelSheet {
  const char* name;   // what --sheet names it by
  const char* paper;  // "letter" or "a4": --paper picks the first sheet of its paper
  double page_width, page_height;
  int columns, rows;
  double label_width, label_height;
  double left, top;     // from the page's edges to the first label's
  double across, down;  // from one label's left (top) edge to the next one's

  constexpr int labels() const { return columns * rows; }
  // The label at `place` of the sheet, counted left to right along each row, rows from the top.
  constexpr LabelBox box(int place) const {
    return {left + (place % columns) * across, top + (place / columns) * down, label_width,
            label_height};
  }
};

inline constexpr LabelSheet kLabelSheets[] = {
    // 30 labels of 2 5/8 x 1 in on US letter, 3 across and 10 down: the common address label.
    {"letter-30", "letter", inches(8.5), inches(11), 3, 10, inches(2.625), inches(1),
     inches(0.1875), inches(0.5), inches(2.75), inches(1)},
    // 21 labels of 63.5 x 38.1 mm on A4, 3 across and 7 down.
    {"a4-21", "a4", millimetres(210), millimetres(297), 3, 7, millimetres(63.5), millimetres(38.1),
     millimetres(7.25), millimetres(15.15), millimetres(66), millimetres(38.1)},
    // 24 labels of 63.5 x 33.9 mm on A4, 3 across and 8 down.
    {"a4-24", "a4", millimetres(210), millimetres(297), 3, 8, millimetres(63.5), millimetres(33.9),
     millimetres(7.25), millimetres(12.9), millimetres(66), millimetres(33.9)},
};

// Each label of a sheet on its page, apart from its neighbours.
constexpr bool sheet_holds_together(const LabelSheet& sheet) {
  const LabelBox last = sheet.box(sheet.labels() - 1);
  return sheet.left >= 0 && sheet.top >= 0 && sheet.label_width <= sheet.across &&
         sheet.label_height <= sheet.down && last.x + last.width <= sheet.page_width + 1e-6 &&
         last.y + last.height <= sheet.page_height + 1e-6;
}
static_assert([] {
  for (const LabelSheet& sheet : kLabelSheets)
    if (!sheet_holds_together(sheet)) return false;
  return true;
}());

// The sheet of that name, or nullptr.
const LabelSheet* label_sheet_named(std::string_view name);
// The sheet --paper picks: the first of the table on that paper (letter or a4).
const LabelSheet& default_label_sheet(std::string_view paper);
// The names of the sheets, in the table's order: what --sheet takes.
std::vector<std::string> label_sheet_names();

}  // namespace kv::tool
