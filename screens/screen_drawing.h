// Drawing a ScreenDef onto the display: colour resolution, the item kinds, repetitions, and the
// registration of fields and menu choices.
#pragma once

#include <string>

#include "screens/shown_screen.h"

namespace kv {

// The item's own colour with its modifiers applied to `beneath` (the colour under its first cell).
uint8_t resolve_colour(const Item& item, uint8_t beneath);
// Exchanges the foreground and background colours, keeping blink and intensity.
uint8_t swap_colours(uint8_t attr);

// Positions (relative to the screen) of every repetition of an item.
struct Position {
  int row;
  int col;
};
std::vector<Position> repetitions(const ScreenDef& screen, const Item& item);

// Steps 3 to 6 of showing a screen, after the area has been cleared.
void draw_screen(Display& display, ShownScreen& shown);

// The columns a text item covers (a skip run counts its cells, not its two bytes).
int text_columns(const Item& item);

// The cells a field shows for its bound variable, `width` of them: an entry field with a numeric
// picture the number formatted, any other field the variable's text.
std::string value_cells(const Item& field, int width);

// Neighbour links of a menu's choices.
void link_choices(std::vector<ShownChoice>& choices);

// Where an arrow key (key::kUp, kDown, kLeft, kRight) takes a menu's highlight from choice `c` by
// the links: to the neighbour that way; with none, Left follows the right links to their end and
// Right the left links, and so do Up (the down links) and Down (the up links) in a menu with the
// wrap option. Without it Up and Down have nowhere to go in the menu (kNoNeighbour): they leave it.
int arrow_target(const std::vector<ShownChoice>& choices, int c, int arrow, bool wrap);

}  // namespace kv
