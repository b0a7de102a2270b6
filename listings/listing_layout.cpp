#include "listings/listing_layout.h"

#include <algorithm>
#include <cstring>

#include "listings/listing_format.h"
#include "platform/byte_lanes.h"
#include "platform/cp437.h"
#include "platform/glyphs.h"

namespace kv::listing {
namespace {

constexpr std::string_view kLf = "\n";
constexpr std::string_view kLfCr = "\n\r";
constexpr std::string_view kLfCrCr = "\n\r\r";

constexpr char kDoubleRule = static_cast<char>(glyph::kDH);           // ═
constexpr char kRuleEndLeft = static_cast<char>(glyph::kDLeftTee);    // ╡
constexpr char kRuleEndRight = static_cast<char>(glyph::kDRightTee);  // ╞

constexpr std::string_view kColumnHeads =
    "TAPE #  GROUP NAME                     ALBUM NAME                     ORDER #      "
    "YEAR RELEASED  REORDER";

std::vector<PrintLine> make_header() {
  return {
      {2, {}, {{1, kCondensedOn}}, {}, kLfCr},
      {47, {}, {{35, "ALBUM LISTING"}}, {}, kLfCr},
      {56, {}, {}, {{25, 11, Value::kPrintDate}, {50, 7, Value::kPrintTime}}, kLf},
      {0, {}, {}, {}, kLfCr},
      {105, {}, {{1, kColumnHeads}}, {}, kLfCr},
      {105,
       {{1, 6, '_'}, {9, 38, '_'}, {40, 69, '_'}, {71, 82, '_'}, {84, 97, '_'}, {99, 105, '_'}},
       {},
       {},
       kLfCrCr},
  };
}

// The tape number ends in column 4 under "TAPE #", where the numbers below 100 have always
// stood; a larger one reaches left into the blank columns 1-2, and the five digits of 10,000 and
// above take column 5 as well, so that every tape number held prints in full.
std::vector<PrintLine> make_album_line() {
  return {
      {102,
       {},
       {},
       {album_value(1, 4, album_field("TAPENUM"), 5), album_value(9, 30, album_field("NAME")),
        album_value(40, 30, album_field("ALBUM")), album_value(71, 12, album_field("ORDERNUM")),
        album_value(88, 4, album_field("YEARREL")), album_value(102, 1, album_field("REORDER"))},
       kLfCrCr}};
}

std::vector<PrintLine> make_footer() {
  return {
      {105,
       {{1, 34, kDoubleRule},
        {35, 35, kRuleEndLeft},
        {48, 48, kRuleEndRight},
        {49, 105, kDoubleRule}},
       {{38, "PAGE #"}},
       {{45, 2, Value::kPageNumber, 3}},  // from page 100 on, the blank in column 47 as well
       kLfCr},
      {2, {}, {{1, kCondensedOff}}, {}, kLfCrCr},
  };
}

// The positions of one line being written, in place in the section's bytes.
struct Cells {
  char* first;
  size_t width;
};

// Writes `text` into the line from column `col`, never past `limit` positions of it. A stored
// text prints as its characters, except that a control code (a glyph on the screen, a line feed
// or an escape to the printer) prints as a blank: a name must not move the paper or reset the
// printer.
void place(Cells line, int col, std::string_view text, size_t limit, bool stored = false) {
  const size_t at = static_cast<size_t>(col - 1);
  if (at >= line.width) return;
  text = text.substr(0, std::min(limit, line.width - at));
  if (!stored || !lanes::any_control(text)) {  // as nearly every name: the bytes as they stand
    std::memcpy(line.first + at, text.data(), text.size());
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    line.first[at + i] = stored && cp437::is_control(static_cast<unsigned char>(c)) ? ' ' : c;
  }
}

// A number field's value as it prints: the room a wider value may take, or the field's width;
// made in `digits`, without a string, as every album line prints two.
std::string_view number_text(long value, const Field& field, NumberDigits& digits) {
  return number_into(digits, value, field.width, std::max(field.room, field.width));
}

void place_value(Cells line, const Field& field, const LineValues& values) {
  const AlbumRecord* album = values.album;
  const size_t width = static_cast<size_t>(std::max(field.room, field.width));
  const bool stored = true;
  NumberDigits digits;
  switch (field.value) {
    case Value::kPrintDate:
      return place(line, field.col, values.print_date, width);
    case Value::kPrintTime:
      return place(line, field.col, values.print_time, width);
    case Value::kPageNumber:
      return place(line, field.col, number_text(values.page_number, field, digits), width);
    case Value::kAlbumField:
      if (!album) return;
      if (field.album_field->kind == FieldKind::kNumber) {
        return place(line, field.col,
                     number_text(field.album_field->number_in(*album), field, digits), width);
      }
      return place(line, field.col, field.album_field->text_in(*album), width, stored);
  }
}

// The line appended to `out`: blanks, the runs, the fixed texts, the values, the line end.
void render_line(std::string& out, const PrintLine& def, const LineValues& values) {
  const size_t start = out.size();
  out.append(static_cast<size_t>(def.width), ' ');
  const Cells line{out.data() + start, static_cast<size_t>(def.width)};
  for (const Run& run : def.runs) {
    for (int col = run.first; col <= run.last; ++col) line.first[col - 1] = run.fill;
  }
  for (const FixedText& fixed : def.texts) place(line, fixed.col, fixed.text, fixed.text.size());
  for (const Field& field : def.fields) place_value(line, field, values);
  out += def.end;
}

}  // namespace

const std::vector<PrintLine>& page_header() {
  static const std::vector<PrintLine> header = make_header();
  return header;
}

const std::vector<PrintLine>& album_line() {
  static const std::vector<PrintLine> line = make_album_line();
  return line;
}

const std::vector<PrintLine>& page_footer() {
  static const std::vector<PrintLine> footer = make_footer();
  return footer;
}

void render_into(std::string& out, const std::vector<PrintLine>& section,
                 const LineValues& values) {
  for (const PrintLine& line : section) render_line(out, line, values);
}

std::string render(const std::vector<PrintLine>& section, const LineValues& values) {
  std::string bytes;
  render_into(bytes, section, values);
  return bytes;
}

std::string footer_filler(int lines_on_page) {
  int empty = lines_on_page < kBodyLines ? kBodyLines - lines_on_page : 0;
  std::string filler = "\r";
  filler.append(static_cast<size_t>(empty), '\n');
  return filler;
}

}  // namespace kv::listing
