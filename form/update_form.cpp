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

constexpr int kLabelColumn = 17;
constexpr int kColonColumn = 31;
constexpr int kEntryColumn = 33;

// Where the form shows each of the album's fields, and what the record's table cannot say of
// it: the label, a number's picture, the Tape Number's ways (no help topic, so that F1 is a key it
// cannot use; digits entered in the manner of a calculator). A text of choices is a menu of them
// from `choices_at`, one column apart with a "/" between two.
struct FieldPlace {
  std::string_view field;  // its name in kAlbumFields
  int row;
  const char* label;
  int number_cells = 0;  // a number's picture: its cells and integer digits
  int number_digits = 0;
  bool help = true;  // its help topic is its name
  bool insert_entry = false;
  int choices_at = 0;  // a text of choices: the column of the first
};
constexpr FieldPlace kFieldPlaces[] = {
    {.field = "TAPENUM",
     .row = 8,
     .label = "Tape Number",
     .number_cells = 12,
     .number_digits = 10,
     .help = false,
     .insert_entry = true},
    {.field = "NAME", .row = 10, .label = "Group Name"},
    {.field = "ALBUM", .row = 12, .label = "Album Name"},
    {.field = "ORDERNUM", .row = 14, .label = "Order Number"},
    {.field = "YEARREL",
     .row = 16,
     .label = "Year Released",
     .number_cells = 4,
     .number_digits = 4},
    {.field = "REORDER", .row = 18, .label = "Reorder", .choices_at = 37},
};

constexpr const FieldPlace* place_of(std::string_view field) {
  for (const FieldPlace& p : kFieldPlaces) {
    if (p.field == field) return &p;
  }
  return nullptr;
}

// Every field of the album has its place on the form, and a place names a field of the album.
constexpr bool every_field_placed() {
  for (const AlbumField& f : kAlbumFields) {
    if (place_of(f.name) == nullptr) return false;
  }
  return std::size(kFieldPlaces) == std::size(kAlbumFields);
}
static_assert(every_field_placed(), "each field of kAlbumFields needs its row in kFieldPlaces");
// The Tape Number, which finds an album, comes first; the fields typed after it follow.
static_assert(&album_field("TAPENUM") == &kAlbumFields[0]);

const FieldPlace& place(const AlbumField& field) {
  return *place_of(field.name);
}

// A number of the album entered as its place says. A number whose range leaves out 0, the empty
// field's value, is required.
Item number_entry(const AlbumField& field, const FieldPlace& at, AlbumRecord& album) {
  const FieldOptions options{field.lowest > 0 || field.highest < 0, false, at.insert_entry};
  return entry_field(at.row, kEntryColumn, kGreen, Binding::int16(&field.number_in(album)),
                     Picture::numeric(at.number_cells, at.number_digits), at.help ? field.name : "",
                     options);
}

// A text field of the album entered as its row of the record's table says: as wide as the field,
// required and in capitals where every other writer holds it so too, its help topic its name.
Item text_entry(const AlbumField& field, const FieldPlace& at, AlbumRecord& album) {
  const std::span<char> bytes = field.text_in(album);
  const FieldOptions options{field.required, field.capitals != Capitals::kAsGiven, at.insert_entry};
  return entry_field(
      at.row, kEntryColumn, kGreen, Binding::text(bytes.data(), static_cast<int>(bytes.size())),
      Picture::string(static_cast<int>(field.width)), at.help ? field.name : "", options);
}

// A text of choices as a menu of its letters, which wraps round.
int add_choice_menu(ScreenBuilder& b, const AlbumField& field, const FieldPlace& at,
                    AlbumRecord& album) {
  const std::span<char> bytes = field.text_in(album);
  const int count = static_cast<int>(field.choices.size());
  const int number = b.add(menu_field(at.row, kEntryColumn, kGreen,
                                      Binding::text(bytes.data(), static_cast<int>(bytes.size())),
                                      Picture::string(static_cast<int>(field.width)),
                                      at.help ? field.name : "", true, count))
                         .field;
  for (int c = 0; c < count; ++c) {
    b.add(text_item(at.row, at.choices_at + 2 * c, kGreen,
                    std::string(1, field.choices[static_cast<size_t>(c)])));
  }
  return number;
}

// The album's field, after the colon that stands before it; its field number.
int add_album_field(ScreenBuilder& b, const AlbumField& field, AlbumRecord& album) {
  const FieldPlace& at = place(field);
  b.add(text_item(at.row, kColonColumn, kBlue, ":"));
  if (field.kind == FieldKind::kNumber) return b.add(number_entry(field, at, album)).field;
  if (!field.choices.empty()) return add_choice_menu(b, field, at, album);
  return b.add(text_entry(field, at, album)).field;
}

// The labels of the album's fields, and the "/" between the choices of a menu of them.
void add_labels(ScreenBuilder& b) {
  for (const AlbumField& f : kAlbumFields) {
    b.add(text_item(place(f).row, kLabelColumn, kBlue, place(f).label));
  }
  for (const AlbumField& f : kAlbumFields) {
    for (size_t c = 1; c < f.choices.size(); ++c) {
      b.add(text_item(place(f).row, place(f).choices_at + 2 * static_cast<int>(c) - 1, kRed, "/"));
    }
  }
}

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
  b.add(from_beneath(
      text_item(1, 2, kRed,
                rep(kDH, 27) + one(kDTee) + rep(kDH, 23) + one(kDTee) + rep(kDH, 26) + one(kDTR))));
  b.add(from_beneath(packed_item(2, 29, kRed, one(kV) + skip(23) + one(kV) + skip(26) + one(kDV))));
  b.add(from_beneath(text_item(
      3, 2, kRed,
      rep(kDH, 27) + one(kDUpTee) + rep(kDH, 23) + one(kDUpTee) + rep(kDH, 26) + one(kDBR))));
  b.add(packed_item(2, 4, kBlue, rep(kNote, 24) + skip(27) + rep(kNote, 24)));
  b.add(packed_item(25, 1, kBlue,
                    rep(kShade, 22) + skip(11) + rep(kShade, 5) + skip(21) + rep(kShade, 21)));
  const int top_notes = b.add(repeat_spec(4, 1, 2, 1, 20, 1)).item;
  b.add(repeated_by(text_item(4, 1, kYellow, rep(kNote, 80)), top_notes));
  const int side_notes = b.add(repeat_spec(5, 1, 19, 1, 1, 1)).item;
  b.add(repeated_by(packed_item(5, 1, kYellow, one(kNote) + skip(78) + one(kNote)), side_notes));
  b.add(from_beneath(text_item(2, 31, kRed, "RECORD ALBUM DATABASE")));
  add_labels(b);
  b.add(text_item(25, 23, kRed, "[F1] - HELP"));
  b.add(text_item(25, 39, kRed, "[CTRL] + [ESC] - EXIT"));
  b.add(from_beneath(text_item(6, 17, kRed, "ADD   MODIFY   NEXT   PREVIOUS   DELETE")));
  n.action =
      b.add(menu_field(6, 63, kGreen, text_of(cat.ACTION), Picture::string(8), "ACTION", true, 5))
          .field;
  b.add(text_item(6, 17, kRed, "ADD"));
  b.add(text_item(6, 23, kRed, "MODIFY"));
  b.add(text_item(6, 32, kRed, "NEXT"));
  b.add(text_item(6, 39, kRed, "PREVIOUS"));
  b.add(text_item(6, 50, kRed, "DELETE"));
  n.MESSAGE_LINE = b.add(from_beneath(display_area(21, 30, kRed, 30))).item;
  for (size_t i = 0; i < std::size(kAlbumFields); ++i) {
    n.album[i] = add_album_field(b, kAlbumFields[i], a);
  }
  n.tape_number = n.album[0];
  n.first_typed = n.album[1];
  n.last_typed = n.album.back();
  n.accept = b.add(pause_field(21, 32, kBlinkingGreen, "Press Ctrl-Enter to Accept")).field;
  return form;
}

}  // namespace kv
