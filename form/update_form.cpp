/*
 * Builds the album update form: the frame and decoration, the captions, then the fields bound to
 * the catalogue's buffers. Items are added through one ScreenBuilder, and the numbers it returns
 * for those the procedure must recognise are kept in form.numbers. PROCESS_SCRN compares completed
 * fields with these numbers, so they are taken from add() rather than written out. The bindings
 * are given addresses inside the catalogue, so the form belongs with that one catalogue.
 */
#include "form/update_form.h"

namespace kv {
namespace {

constexpr uint8_t kRed = 0x0C;  // light red on black, the base colour
constexpr uint8_t kBlue = 0x09;
constexpr uint8_t kGreen = 0x0A;
constexpr uint8_t kYellow = 0x0E;
// kGreen with the top bit set, the blink bit of a text-mode attribute.
constexpr uint8_t kBlinkingGreen = 0x8A;
constexpr int kLightRedBorder = 12;

using namespace glyph;

template <size_t N>
Binding text_of(Text<N>& t) {
  return Binding::text(t.data(), static_cast<int>(N));
}

// A text field of the album entered as its row of the record's table says: as wide as the field,
// required and in capitals where every other writer holds it so too, its help topic its name.
Item text_entry(int row, const AlbumField& field, AlbumRecord& album) {
  const std::span<char> bytes = field.text_in(album);
  const FieldOptions options{field.required, field.capitals != Capitals::kAsGiven, false};
  return entry_field(row, 33, kGreen, Binding::text(bytes.data(), static_cast<int>(bytes.size())),
                     Picture::string(static_cast<int>(field.width)), field.name, options);
}

struct Label {
  int row;
  const char* text;
};
// The rows must match those of the colons and entry fields added further down.
constexpr Label kLabels[] = {{8, "Tape Number"},   {10, "Group Name"},    {12, "Album Name"},
                             {14, "Order Number"}, {16, "Year Released"}, {18, "Reorder"}};

}  // namespace

UpdateForm make_update_form(Catalogue& cat) {
  AlbumRecord& a = cat.album;
  UpdateForm form;
  ScreenDef& f = form.screen;
  UpdateFormNumbers& n = form.numbers;
  f.base_colour = kRed;
  f.window_width = 80;
  f.window_height = 25;
  f.border = kLightRedBorder;
  ScreenBuilder b(f);
  b.add(text_item(1, 1, kRed, one(kDTL)));
  b.add(text_item(2, 1, kRed, one(kDV)));
  b.add(text_item(3, 1, kRed, one(kDBL)));
  // With the corner in column 1 this fills 80 columns: 27 + 1 + 23 + 1 + 26 + 1 = 79 from column
  // 2. The tees fall in columns 29 and 53, where the next item puts its uprights.
  b.add(from_beneath(
      text_item(1, 2, kRed,
                rep(kDH, 27) + one(kDTee) + rep(kDH, 23) + one(kDTee) + rep(kDH, 26) + one(kDTR))));
  b.add(from_beneath(packed_item(2, 29, kRed, one(kV) + skip(23) + one(kV) + skip(26) + one(kDV))));
  b.add(from_beneath(text_item(
      3, 2, kRed,
      rep(kDH, 27) + one(kDUpTee) + rep(kDH, 23) + one(kDUpTee) + rep(kDH, 26) + one(kDBR))));
  // Notes in columns 4 to 27 and 55 to 78, leaving the middle box and its uprights alone.
  b.add(packed_item(2, 4, kBlue, rep(kNote, 24) + skip(27) + rep(kNote, 24)));
  // The gaps, columns 23 to 33 and 39 to 59, are exactly as wide as the two key hints added on row
  // 25 below.
  b.add(packed_item(25, 1, kBlue,
                    rep(kShade, 22) + skip(11) + rep(kShade, 5) + skip(21) + rep(kShade, 21)));
  // Added before the item it repeats, because repeated_by needs its item number.
  const int top_notes = b.add(repeat_spec(4, 1, 2, 1, 20, 1)).item;
  b.add(repeated_by(text_item(4, 1, kYellow, rep(kNote, 80)), top_notes));
  const int side_notes = b.add(repeat_spec(5, 1, 19, 1, 1, 1)).item;
  b.add(repeated_by(packed_item(5, 1, kYellow, one(kNote) + skip(78) + one(kNote)), side_notes));
  b.add(from_beneath(text_item(2, 31, kRed, "RECORD ALBUM DATABASE")));
  for (const Label& l : kLabels) b.add(text_item(l.row, 17, kBlue, l.text));
  b.add(text_item(18, 38, kRed, "/"));
  b.add(text_item(25, 23, kRed, "[F1] - HELP"));
  b.add(text_item(25, 39, kRed, "[CTRL] + [ESC] - EXIT"));
  // The spacing puts each word where its own choice text goes below: columns 17, 23, 32, 39 and
  // 50.
  b.add(from_beneath(text_item(6, 17, kRed, "ADD   MODIFY   NEXT   PREVIOUS   DELETE")));
  // Eight characters hold the longest choice, PREVIOUS. The closing 5 matches the five choice
  // texts added right after; a new action needs both changed, and a branch in PROCESS_SCRN.
  n.action =
      b.add(menu_field(6, 63, kGreen, text_of(cat.ACTION), Picture::string(8), "ACTION", true, 5))
          .field;
  b.add(text_item(6, 17, kRed, "ADD"));
  b.add(text_item(6, 23, kRed, "MODIFY"));
  b.add(text_item(6, 32, kRed, "NEXT"));
  b.add(text_item(6, 39, kRed, "PREVIOUS"));
  b.add(text_item(6, 50, kRed, "DELETE"));
  // An item number, not a field number: the procedure writes text here and nothing is entered.
  n.MESSAGE_LINE = b.add(from_beneath(display_area(21, 30, kRed, 30))).item;
  b.add(text_item(8, 31, kBlue, ":"));
  n.tape_number = b.add(entry_field(8, 33, kGreen, Binding::int16(&a.TAPENUM),
                                    Picture::numeric(12, 10), "", FieldOptions{true, false, true}))
                      .field;
  b.add(text_item(10, 31, kBlue, ":"));
  // After a MODIFY search the procedure passes group_name and reorder to display_fields as first
  // and last, so the album's other fields belong between them.
  n.group_name = b.add(text_entry(10, album_field("NAME"), a)).field;
  b.add(text_item(12, 31, kBlue, ":"));
  b.add(text_entry(12, album_field("ALBUM"), a));
  b.add(text_item(14, 31, kBlue, ":"));
  b.add(text_entry(14, album_field("ORDERNUM"), a));
  b.add(text_item(16, 31, kBlue, ":"));
  b.add(entry_field(16, 33, kGreen, Binding::int16(&a.YEARREL), Picture::numeric(4, 4), "YEARREL"));
  b.add(text_item(18, 31, kBlue, ":"));
  // The 2 goes with the Y and N added next.
  n.reorder =
      b.add(menu_field(18, 33, kGreen, text_of(a.REORDER), Picture::string(1), "REORDER", true, 2))
          .field;
  b.add(text_item(18, 37, kGreen, "Y"));
  b.add(text_item(18, 39, kGreen, "N"));
  // Completing this field is what makes the procedure store the album, and only if Ctrl-Enter was
  // the key.
  n.accept = b.add(pause_field(21, 32, kBlinkingGreen, "Press Ctrl-Enter to Accept")).field;
  return form;
}

}  // namespace kv
