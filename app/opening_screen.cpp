/*
 * Turns a fixed table of placed text lines into the opening screen, one text item for each entry,
 * all in the screen's base colour.
 */
#include "app/opening_screen.h"

namespace kv {
namespace {

constexpr uint8_t kLightCyan = 0x0B;
constexpr int kLightRed = 12;

// One piece of text at a 1-based row and column. Two entries may share a row if they do not meet:
// in row 13 the left text ends in column 37 and the notice starts in 40.
struct Line {
  int row;
  // Entries at column 1 carry seven leading spaces, so their words line up with those at column 8.
  int col;
  const char* text;
};

// The opening paragraph, then the distributor's notice beside its last line.
constexpr Line kLines[] = {
    {3, 8, "KIVOTRACK Was created to assist in keeping track of albums and tapes"},
    {5, 1, "       ordered from an album service like the Larkspur or Tidewater record"},
    {7, 8, "clubs.  I have found this very handy when I have lost a tape or when"},
    {9, 1, "       my daughter has destroyed one of my favorites.  I just call up "},
    {11, 1, "       KIVOTRACK and I can print a listing of all or part of my collection"},
    {13, 1, "       so it can be easily reordered."},
    {13, 40, "This copy is distributed as shareware."},
    {14, 40, "You may copy it and pass it on freely,"},
    {15, 40, "as long as every file stays unchanged"},
    {16, 40, "and no fee is asked for it."},
    {18, 40, "If KIVOTRACK serves you well, please"},
    {19, 40, "send in the registration card from the"},
    {20, 40, "package to hear of new versions by mail."},
    {21, 40, "Questions are welcome in the same way."},
    {25, 50, "Thank You and Enjoy!"},
};

}  // namespace

ScreenDef make_opening_screen() {
  ScreenDef s;
  s.base_colour = kLightCyan;
  s.border = kLightRed;
  for (const Line& l : kLines) s.items.push_back(text_item(l.row, l.col, kLightCyan, l.text));
  return s;
}

}  // namespace kv
