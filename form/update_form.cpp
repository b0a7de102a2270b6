#include "form/update_form.h"

namespace kv {
namespace {

constexpr uint8_t kRed = 0x0C;  // light red on black, the base colour
constexpr uint8_t kBlue = 0x09;
constexpr uint8_t kGreen = 0x0A;
constexpr uint8_t kYellow = 0x0E;
constexpr uint8_t kBlinkingGreen = 0x8A;
constexpr int kLightRedBorder = 12;

using namespace glyph;

template <size_t N>
Binding text_of(Text<N>& t) {
  return Binding::text(t.data(), static_cast<int>(N));
}

struct Label {
  int row;
  const char* text;
};
constexpr Label kLabels[] = {{8, "Tape Number"},   {10, "Group Name"},    {12, "Album Name"},
                             {14, "Order Number"}, {16, "Year Released"}, {18, "Reorder"}};

}  // namespace

ScreenDef make_update_form(Catalogue& cat) {
  AlbumRecord& a = cat.album;
  ScreenDef f;
  f.base_colour = kRed;
  f.window_width = 80;
  f.window_height = 25;
  f.border = kLightRedBorder;
  const FieldOptions required_upper{true, true, false};
  f.items = {
      /* 1 */ text_item(1, 1, kRed, one(kDTL)),
      /* 2 */ text_item(2, 1, kRed, one(kDV)),
      /* 3 */ text_item(3, 1, kRed, one(kDBL)),
      /* 4 */
      from_beneath(text_item(
          1, 2, kRed,
          rep(kDH, 27) + one(kDTee) + rep(kDH, 23) + one(kDTee) + rep(kDH, 26) + one(kDTR))),
      /* 5 */
      from_beneath(packed_item(2, 29, kRed, one(kV) + skip(23) + one(kV) + skip(26) + one(kDV))),
      /* 6 */
      from_beneath(text_item(
          3, 2, kRed,
          rep(kDH, 27) + one(kDUpTee) + rep(kDH, 23) + one(kDUpTee) + rep(kDH, 26) + one(kDBR))),
      /* 7 */ packed_item(2, 4, kBlue, rep(kNote, 24) + skip(27) + rep(kNote, 24)),
      /* 8 */
      packed_item(25, 1, kBlue,
                  rep(kShade, 22) + skip(11) + rep(kShade, 5) + skip(21) + rep(kShade, 21)),
      /* 9 */ repeat_spec(4, 1, 2, 1, 20, 1),
      /* 10 */ repeated_by(text_item(4, 1, kYellow, rep(kNote, 80)), 9),
      /* 11 */ repeat_spec(5, 1, 19, 1, 1, 1),
      /* 12 */ repeated_by(packed_item(5, 1, kYellow, one(kNote) + skip(78) + one(kNote)), 11),
      /* 13 */ from_beneath(text_item(2, 31, kRed, "RECORD ALBUM DATABASE")),
  };
  for (const Label& l : kLabels) f.items.push_back(text_item(l.row, 17, kBlue, l.text));  // 14-19
  const std::vector<Item> rest = {
      /* 20 */ text_item(18, 38, kRed, "/"),
      /* 21 */ text_item(25, 23, kRed, "[F1] - HELP"),
      /* 22 */ text_item(25, 39, kRed, "[CTRL] + [ESC] - EXIT"),
      /* 23 */ from_beneath(text_item(6, 17, kRed, "ADD   MODIFY   NEXT   PREVIOUS   DELETE")),
      /* 24 */
      menu_field(6, 63, kGreen, text_of(cat.ACTION), Picture::string(8), "ACTION", true, 5),
      /* 25 */ text_item(6, 17, kRed, "ADD"),
      /* 26 */ text_item(6, 23, kRed, "MODIFY"),
      /* 27 */ text_item(6, 32, kRed, "NEXT"),
      /* 28 */ text_item(6, 39, kRed, "PREVIOUS"),
      /* 29 */ text_item(6, 50, kRed, "DELETE"),
      /* 30 */ from_beneath(display_area(21, 30, kRed, 30)),
      /* 31 */ text_item(8, 31, kBlue, ":"),
      /* 32 */
      entry_field(8, 33, kGreen, Binding::int16(&a.TAPENUM), Picture::numeric(12, 10), "",
                  FieldOptions{true, false, true}),
      /* 33 */ text_item(10, 31, kBlue, ":"),
      /* 34 */
      entry_field(10, 33, kGreen, text_of(a.NAME), Picture::string(30), "NAME", required_upper),
      /* 35 */ text_item(12, 31, kBlue, ":"),
      /* 36 */
      entry_field(12, 33, kGreen, text_of(a.ALBUM), Picture::string(30), "ALBUM", required_upper),
      /* 37 */ text_item(14, 31, kBlue, ":"),
      /* 38 */
      entry_field(14, 33, kGreen, text_of(a.ORDERNUM), Picture::string(12), "ORDERNUM",
                  FieldOptions{false, true, false}),
      /* 39 */ text_item(16, 31, kBlue, ":"),
      /* 40 */
      entry_field(16, 33, kGreen, Binding::int16(&a.YEARREL), Picture::numeric(4, 4), "YEARREL"),
      /* 41 */ text_item(18, 31, kBlue, ":"),
      /* 42 */
      menu_field(18, 33, kGreen, text_of(a.REORDER), Picture::string(1), "REORDER", true, 2),
      /* 43 */ text_item(18, 37, kGreen, "Y"),
      /* 44 */ text_item(18, 39, kGreen, "N"),
      /* 45 */ pause_field(21, 32, kBlinkingGreen, "Press Ctrl-Enter to Accept"),
  };
  f.items.insert(f.items.end(), rest.begin(), rest.end());
  return f;
}

}  // namespace kv
