/*
 * Builds the main menu's screen as a list of items: the frame of notes, two boxes that cross each
 * other, the heading, then the choices and prompts of the entries table. Its fields are bound to
 * the MenuVars passed in, which must outlive the screen. Item numbers noted while building let a
 * listing find its prompt again.
 */
#include "app/main_menu_screen.h"

#include <stdexcept>
#include <string>

namespace kv {
namespace {

constexpr uint8_t kMagenta = 0x0D;  // light magenta on black, the base colour
constexpr uint8_t kRed = 0x0C;
constexpr uint8_t kBlue = 0x09;
constexpr uint8_t kYellow = 0x0E;
constexpr uint8_t kBlack = 0x00;
constexpr int kLightRedBorder = 12;

using namespace glyph;
// Left where one box's line crosses the other's: on row 9 the outer box has it in columns 21 and
// 60, where the red box's sides run.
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
  // Two copies 24 rows apart put notes on rows 1 and 25; the sides fill rows 2 to 24.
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
  // The outer box's row 18 skips columns 60 to 62: the red side stands in 60, and this fills the
  // other two.
  b.add(text_item(18, 61, kMagenta, rep(kH, 2)));
  b.add(text_item(9, 36, kBlue, "KIVOTRACK"));
  b.add(text_item(10, 36, kBlue, "MAIN MENU"));
  const std::span<const MainMenuEntry> entries = main_menu_entries();
  // Black on black, so the field itself does not show. The labels must follow in table order,
  // because KVTRACK takes pick k as entries[k - 1].
  b.add(menu_field(18, 25, kBlack, Binding::int32(&vars.MENUPICK), Picture::string(1), "", true,
                   static_cast<int>(entries.size())));
  for (const MainMenuEntry& entry : entries)
    b.add(text_item(entry.row, entry.col, kYellow, std::string(entry.label)));
  for (const MainMenuEntry& entry : entries) {
    if (!entry.prompt) continue;
    const MenuPrompt& p = *entry.prompt;
    // The group prompt's area covers columns 13 to 37 and its field starts at 39, which leaves one
    // cell between them.
    const int area = b.add(display_area(p.row, p.area_col, kYellow, p.area_width)).item;
    const ItemNumbers field =
        b.add(entry_field(p.row, p.field_col, kYellow, p.answer(vars), p.picture));
    menu.prompts.push_back({&p, area, field});
  }
  return menu;
}

ListingPrompt MainMenu::prompt(const MenuPrompt& wanted) const {
  for (const PromptNumbers& p : prompts) {
    // Compared by address: an equal copy of a MenuPrompt does not match, and ends in the throw
    // below.
    if (p.prompt == &wanted)
      return {screen, p.area, p.field.field, screen.numbered(p.field.item).bound};
  }
  throw std::logic_error("a prompt that is not on the main menu");
}

}  // namespace kv
