/*
 * Builds the main menu as one list of screen items, from the note border inward to the task lines
 * and the group prompt. The boxes cross, so their rows leave the crossing cells to each other, and
 * moving one box means recounting the others. A side is drawn once and multiplied by a repeat
 * item. The two fields hold pointers into the given MenuVars, which must outlive the menu.
 */
#include "app/main_menu_screen.h"

namespace kv {
namespace {

constexpr uint8_t kMagenta = 0x0D;  // light magenta on black, the base colour
constexpr uint8_t kRed = 0x0C;
constexpr uint8_t kBlue = 0x09;
constexpr uint8_t kYellow = 0x0E;
constexpr uint8_t kBlack = 0x00;
constexpr int kLightRedBorder = 12;

using namespace glyph;
// Stands in a row where another box's side passes: the red top of row 7 starts in column 21, so
// its two T cells fall on 24 and 57, the outer box's sides.
const std::string T(1, glyph::kTransparent);

// The frame of notes: taken from beneath (the base colour) and made intense and reversed.
Item notes(Item item) {
  return reversed(intense(from_beneath(std::move(item))));
}
// The outer box: from beneath and intense, which keeps the base colour.
Item outer(Item item) {
  return intense(from_beneath(std::move(item)));
}

}  // namespace

MainMenu make_main_menu(MenuVars& vars) {
  MainMenu menu;
  ScreenDef& m = menu.screen;
  m.base_colour = kMagenta;
  m.border = kLightRedBorder;
  ScreenBuilder b(m);
  // Two copies 24 rows apart give rows 1 and 25. The repeat item is added first because the text
  // needs its number.
  const int top_notes = b.add(repeat_spec(1, 1, 2, 1, 24, 1)).item;
  b.add(notes(repeated_by(text_item(1, 1, kMagenta, rep(kNote, 80)), top_notes)));
  const int side_notes = b.add(repeat_spec(2, 1, 23, 1, 1, 1)).item;
  b.add(notes(
      repeated_by(packed_item(2, 1, kMagenta, one(kNote) + skip(78) + one(kNote)), side_notes)));
  b.add(outer(text_item(6, 24, kMagenta, one(kTL) + rep(kH, 32) + one(kTR))));
  const int upper_sides = b.add(repeat_spec(7, 24, 2, 1, 1, 1)).item;
  b.add(
      outer(repeated_by(packed_item(7, 24, kMagenta, one(kV) + skip(32) + one(kV)), upper_sides)));
  b.add(outer(packed_item(9, 18, kMagenta,
                          one(kTL) + rep(kH, 2) + T + rep(kH, 2) + one(kBR) + skip(32) + one(kBL) +
                              rep(kH, 2) + T + rep(kH, 3) + one(kTR))));
  const int wide_sides = b.add(repeat_spec(10, 18, 8, 1, 1, 1)).item;
  b.add(
      outer(repeated_by(packed_item(10, 18, kMagenta, one(kV) + skip(45) + one(kV)), wide_sides)));
  // The skip of 3 covers columns 60 to 62: 60 is the red box's side, and a later item fills 61 and
  // 62.
  b.add(outer(packed_item(18, 18, kMagenta,
                          one(kBL) + rep(kH, 2) + T + rep(kH, 2) + one(kTR) + skip(33) + one(kTL) +
                              one(kH) + skip(3) + one(kH) + one(kBR))));
  b.add(outer(packed_item(19, 24, kMagenta, one(kV) + skip(33) + one(kV))));
  b.add(outer(text_item(20, 24, kMagenta, one(kBL) + rep(kH, 33) + one(kBR))));
  b.add(
      text_item(7, 21, kRed, one(kTL) + rep(kH, 2) + T + rep(kH, 32) + T + rep(kH, 2) + one(kTR)));
  const int inner_sides = b.add(repeat_spec(8, 21, 11, 1, 1, 1)).item;
  b.add(repeated_by(packed_item(8, 21, kRed, one(kV) + skip(38) + one(kV)), inner_sides));
  b.add(text_item(19, 21, kRed, one(kBL) + rep(kH, 2) + T + rep(kH, 33) + T + one(kH) + one(kBR)));
  b.add(text_item(18, 61, kMagenta, rep(kH, 2)));
  b.add(text_item(9, 36, kBlue, "KIVOTRACK"));
  b.add(text_item(10, 36, kBlue, "MAIN MENU"));
  // Black on black keeps the field unseen. Its 5 choices are the task lines below, in the order
  // that KVTRACK's kChoices and kExitChoice number them.
  b.add(
      menu_field(18, 25, kBlack, Binding::int32(&vars.MENUPICK), Picture::string(1), "", true, 5));
  b.add(text_item(12, 29, kYellow, "ENTER/UPDATE ALBUM FILE"));
  b.add(text_item(14, 29, kYellow, "PRINT ENTIRE ALBUM LIST"));
  b.add(text_item(15, 28, kYellow, "PRINT SELECTED GROUP LIST"));
  b.add(text_item(16, 28, kYellow, "PRINT REORDER ALBUMS ONLY"));
  b.add(text_item(17, 35, kYellow, "EXIT TO DOS"));
  // Takes columns 13 to 37, clear of the entry field at 39.
  menu.GROUP_PROMPT_AREA = b.add(display_area(23, 13, kYellow, 25)).item;
  b.add(entry_field(23, 39, kYellow, Binding::text(vars.SELGROUP.data(), 30), Picture::string(30)));
  return menu;
}

}  // namespace kv
