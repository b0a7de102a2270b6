/*
 * Puts one screen's items on the display and records what later input handling needs: each item's
 * final colour, the fields, and the links between a menu's choices. The passes share the
 * ShownScreen and run in a fixed order: colour areas are painted, item colours are read off the
 * result, fields are registered with those colours, and then the items are drawn. Positions in the
 * definition count from 1 within the screen and become absolute through abs_row and abs_col. Key
 * handling can then ask arrow_target for a move using the stored links alone.
 */
#include "screens/screen_drawing.h"

#include <algorithm>
#include <cstdint>

#include "platform/keys.h"
#include "screens/numeric_picture.h"

namespace kv {
namespace {

// A cell must lie in the screen's rectangle and on the display, so an item reaching past a
// window's edge is clipped instead of overwriting its surroundings.
bool inside(const ShownScreen& s, int row, int col) {
  return row >= s.top && row < s.top + s.height && col >= s.left && col < s.left + s.width &&
         Display::inside(row, col);
}

void set_attr(Display& d, const ShownScreen& s, int row, int col, uint8_t attr) {
  if (inside(s, row, col)) d.at(row, col).attr = attr;
}

// Walks a text item's bytes, calling `put` for every cell that gets a character.
template <typename Put>
void walk_text(const Item& item, Put put) {
  int col = 0;
  const std::string& t = item.text;
  for (size_t i = 0; i < t.size(); ++i) {
    auto b = static_cast<unsigned char>(t[i]);
    // In a packed item a skip byte takes the next byte as its column count; as the very last byte
    // it has no count and falls through to be handled as an ordinary byte. text_columns has to
    // measure by the same rule.
    if (item.packed && b == static_cast<unsigned char>(glyph::kSkip) && i + 1 < t.size()) {
      col += static_cast<unsigned char>(t[++i]);
    } else if (b == static_cast<unsigned char>(glyph::kTransparent)) {
      ++col;
    } else {
      put(col++, b);
    }
  }
}

int field_width(const Item& item) {
  switch (item.kind) {
    case ItemKind::kEntryField:
      // A text field is no wider than its variable can hold, while a numeric one keeps the full
      // picture width.
      if (!item.picture.is_numeric() && item.bound.is_text())
        return std::min(item.picture.width, item.bound.text_length());
      return item.picture.width;
    case ItemKind::kMenuField:
      return item.picture.width;
    case ItemKind::kPauseField:
      return static_cast<int>(item.text.size());
    default:
      return 0;
  }
}

void register_fields(ShownScreen& shown) {
  const auto& items = shown.def->items;
  // Cleared first, so that drawing the same screen again does not register its fields twice.
  shown.fields.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (!item.is_field()) continue;
    ShownField f;
    f.item = static_cast<int>(i);
    f.kind = item.kind;
    f.row = shown.abs_row(item.row);
    f.col = shown.abs_col(item.col);
    f.width = field_width(item);
    f.colour = shown.colours[i];
    if (item.kind == ItemKind::kMenuField) {
      // Its choices are the items that follow it; a ColourArea among them does not count.
      size_t j = i + 1;
      // With choices = 2 and the items text, ColourArea, text following, j passes three items but
      // taken reaches 2. The bound on j ends the loop when the list runs out early.
      for (int taken = 0; taken < item.choices && j < items.size(); ++j) {
        if (items[j].kind == ItemKind::kColourArea) continue;
        const Item& c = items[j];
        f.choices.push_back(
            {static_cast<int>(j), shown.abs_row(c.row), shown.abs_col(c.col), text_columns(c)});
        ++taken;
      }
      link_choices(f.choices);
    }
    shown.fields.push_back(std::move(f));
  }
}

void paint_colour_areas(Display& d, ShownScreen& shown) {
  const ScreenDef& def = *shown.def;
  for (const Item& item : def.items) {
    if (item.kind != ItemKind::kColourArea) continue;
    // The item's own colour is passed as the one beneath, so from_beneath changes nothing for an
    // area.
    uint8_t colour = resolve_colour(item, item.colour);
    for (Position p : repetitions(def, item))
      for (int r = 0; r < item.height; ++r)
        for (int c = 0; c < item.width; ++c)
          set_attr(d, shown, shown.abs_row(p.row + r), shown.abs_col(p.col + c), colour);
  }
}

// Looks only at the item's first cell, and every repetition shares that colour. All colours are
// read before any item is drawn, so text that overlaps an item does not affect its colour; a first
// cell off the display falls back to the base colour.
void resolve_colours(const Display& d, ShownScreen& shown) {
  const ScreenDef& def = *shown.def;
  shown.colours.assign(def.items.size(), 0);
  for (size_t i = 0; i < def.items.size(); ++i) {
    const Item& item = def.items[i];
    int row = shown.abs_row(item.row), col = shown.abs_col(item.col);
    uint8_t beneath = Display::inside(row, col) ? d.at(row, col).attr : def.base_colour;
    shown.colours[i] = resolve_colour(item, beneath);
  }
}

void draw_item(Display& d, const ShownScreen& shown, size_t index) {
  const Item& item = shown.def->items[index];
  uint8_t colour = shown.colours[index];
  for (Position p : repetitions(*shown.def, item)) {
    int row = shown.abs_row(p.row), col = shown.abs_col(p.col);
    switch (item.kind) {
      case ItemKind::kTextItem:
        walk_text(item, [&](int offset, unsigned char ch) {
          // Cells that walk_text passes over keep both their character and their attribute, so a
          // line drawn earlier shows through.
          if (inside(shown, row, col + offset)) d.at(row, col + offset) = Cell{ch, colour};
        });
        break;
      case ItemKind::kDisplayArea:
        for (int c = 0; c < item.width; ++c) set_attr(d, shown, row, col + c, colour);
        break;
      case ItemKind::kEntryField:
      case ItemKind::kMenuField:
        // Only the colour is laid down here; the characters of a field's value are not written.
        for (int c = 0; c < field_width(item); ++c) set_attr(d, shown, row, col + c, colour);
        break;
      case ItemKind::kColourArea:  // painted before the items, so that from-beneath sees it
      case ItemKind::kRepeatSpec:
      case ItemKind::kPauseField:
        break;
    }
  }
}

// Takes choice b as the neighbour one way when it lies nearer than the nearest so far.
void keep_nearer(int b, uint16_t distance, int& neighbour, uint16_t& nearest) {
  // The strict comparison makes the lower index win when two choices are equally near.
  if (distance >= nearest) return;
  nearest = distance;
  neighbour = b;
}

// The last choice reached from c along one neighbour link.
int follow(const std::vector<ShownChoice>& choices, int c, int ShownChoice::*link) {
  // Links from link_choices move strictly one way and so must end; the guard also stops the walk
  // if a caller's links form a ring.
  for (size_t guard = 0; guard <= choices.size(); ++guard) {
    const int next = choices[static_cast<size_t>(c)].*link;
    if (next == ShownChoice::kNoNeighbour) break;
    c = next;
  }
  return c;
}

// Each arrow key's link and the link back, along which it goes round at an end.
struct ArrowLinks {
  int key;
  int ShownChoice::*link;
  int ShownChoice::*back;
  bool round_always;  // Left and Right go round whatever the wrap option
};
constexpr ArrowLinks kArrowLinks[] = {
    {key::kUp, &ShownChoice::up, &ShownChoice::down, false},
    {key::kDown, &ShownChoice::down, &ShownChoice::up, false},
    {key::kLeft, &ShownChoice::left, &ShownChoice::right, true},
    {key::kRight, &ShownChoice::right, &ShownChoice::left, true},
};

}  // namespace

uint8_t resolve_colour(const Item& item, uint8_t beneath) {
  uint8_t c = item.mods.from_beneath ? beneath : item.colour;
  if (item.mods.blink) c |= 0x80;
  if (item.mods.intense) c |= 0x08;
  // Reverse comes last but leaves the blink and intensity bits in place: 0x05 beneath with intense
  // and reverse gives 0x0D, then 0x58.
  if (item.mods.reverse) c = swap_colours(c);
  return c;
}

uint8_t swap_colours(uint8_t attr) {
  // Mask 0x88 holds blink and intensity, and the two three-bit colours change places: 0x0E becomes
  // 0x68.
  return static_cast<uint8_t>((attr & 0x88) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07));
}

std::vector<Position> repetitions(const ScreenDef& screen, const Item& item) {
  // A repeat number that is out of range or names something other than a RepeatSpec yields the
  // item's own position alone.
  if (item.repeat < 1 || item.repeat > static_cast<int>(screen.items.size()) ||
      screen.numbered(item.repeat).kind != ItemKind::kRepeatSpec) {
    return {{item.row, item.col}};
  }
  const Item& spec = screen.numbered(item.repeat);
  int r_count = std::max(spec.rows_count, 1), k_count = std::max(spec.cols_count, 1);
  std::vector<Position> out;
  out.reserve(static_cast<size_t>(r_count * k_count));
  for (int i = 1; i <= r_count * k_count; ++i) {
    // Runs down the rows before moving to the next column. For an item at 5,4 with 2 rows, 3
    // columns and steps 1 and 10, the order begins 5,4 then 6,4 then 5,14 then 6,14.
    int q = (i - 1) / r_count, r = (i - 1) % r_count;
    out.push_back({item.row + spec.row_step * r, item.col + spec.col_step * q});
  }
  return out;
}

int text_columns(const Item& item) {
  int total = 0;
  for (size_t i = 0; i < item.text.size(); ++i) {
    // A packed item of A, skip, 5, B covers 1 + 5 + 1 = 7 columns.
    if (item.packed && item.text[i] == glyph::kSkip && i + 1 < item.text.size()) {
      total += static_cast<unsigned char>(item.text[++i]);
    } else {
      ++total;
    }
  }
  return total;
}

std::string value_cells(const Item& field, int width) {
  std::string cells = field.kind == ItemKind::kEntryField && field.picture.is_numeric()
                          ? format_number(field.picture, field.bound.number_value())
                          : field.bound.text_value();
  // Pads short values with spaces and cuts long ones at the right; a negative width gives an empty
  // string.
  cells.resize(static_cast<size_t>(std::max(width, 0)), ' ');
  return cells;
}

void link_choices(std::vector<ShownChoice>& choices) {
  const int n = static_cast<int>(choices.size());
  for (int a = 0; a < n; ++a) {
    // The starting value is also a limit: a choice at a distance of 9999 or more is never linked.
    uint16_t best_up = 9999, best_down = 9999, best_left = 9999, best_right = 9999;
    ShownChoice& A = choices[a];
    A.up = A.down = A.left = A.right = ShownChoice::kNoNeighbour;
    for (int b = 0; b < n; ++b) {
      if (b == a) continue;
      const ShownChoice& B = choices[b];
      int dr = B.row - A.row, dc = B.col - A.col;
      int scaled = dr * 80 / 25;  // rows are about three times as tall as columns are wide
      // Squared distance, enough for comparing. From 12,29 a choice at 14,29 scores 6 * 6 = 36 and
      // one at 15,28 scores 9 * 9 + 1 = 82, so Down takes the first. A choice lying diagonally can
      // be the neighbour in two directions.
      auto distance = static_cast<uint16_t>(scaled * scaled + dc * dc);
      if (dr < 0) keep_nearer(b, distance, A.up, best_up);
      if (dr > 0) keep_nearer(b, distance, A.down, best_down);
      if (dc < 0) keep_nearer(b, distance, A.left, best_left);
      if (dc > 0) keep_nearer(b, distance, A.right, best_right);
    }
  }
}

int arrow_target(const std::vector<ShownChoice>& choices, int c, int arrow, bool wrap) {
  for (const ArrowLinks& a : kArrowLinks) {
    if (a.key != arrow) continue;
    // Here at() throws when c is not a valid index.
    const int next = choices.at(static_cast<size_t>(c)).*a.link;
    if (next != ShownChoice::kNoNeighbour) return next;
    // Going round means walking the opposite links to their end, so a lone choice leads back to
    // itself.
    return wrap || a.round_always ? follow(choices, c, a.back) : ShownChoice::kNoNeighbour;
  }
  return ShownChoice::kNoNeighbour;
}

void draw_screen(Display& display, ShownScreen& shown) {
  paint_colour_areas(display, shown);
  resolve_colours(display, shown);
  register_fields(shown);
  for (size_t i = 0; i < shown.def->items.size(); ++i) draw_item(display, shown, i);
}

}  // namespace kv
