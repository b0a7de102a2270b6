#include "listings/listing_layout.h"

#include <algorithm>

#include "listings/listing_format.h"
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

std::vector<PrintLine> make_album_line() {
  return {{102,
           {},
           {},
           {{3, 2, Value::kTapenum},
            {9, 30, Value::kName},
            {40, 30, Value::kAlbum},
            {71, 12, Value::kOrdernum},
            {88, 4, Value::kYearrel},
            {102, 1, Value::kReorder}},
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
       {{45, 2, Value::kPageNumber}},
       kLfCr},
      {2, {}, {{1, kCondensedOff}}, {}, kLfCrCr},
  };
}

// A stored text prints as its characters, except that a control code (a glyph on the screen, a
// line feed or an escape to the printer) prints as a blank: a name must not move the paper or
// reset the printer.
std::string printable(std::string text) {
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return cp437::is_control(static_cast<unsigned char>(c)); }, ' ');
  return text;
}

std::string value_text(const Field& field, const LineValues& values) {
  const AlbumRecord* album = values.album;
  switch (field.value) {
    case Value::kPrintDate:
      return values.print_date;
    case Value::kPrintTime:
      return values.print_time;
    case Value::kPageNumber:
      return number(values.page_number, field.width);
    case Value::kTapenum:
      return album ? number(album->TAPENUM, field.width) : "";
    case Value::kName:
      return album ? printable(album->NAME.str()) : "";
    case Value::kAlbum:
      return album ? printable(album->ALBUM.str()) : "";
    case Value::kOrdernum:
      return album ? printable(album->ORDERNUM.str()) : "";
    case Value::kYearrel:
      return album ? number(album->YEARREL, field.width) : "";
    case Value::kReorder:
      return album ? printable(album->REORDER.str()) : "";
  }
  return "";
}

// Writes `text` into the line from column `col`, never past `limit` positions of it.
void place(std::string& line, int col, std::string_view text, size_t limit) {
  size_t at = static_cast<size_t>(col - 1);
  for (size_t i = 0; i < text.size() && i < limit && at + i < line.size(); ++i) {
    line[at + i] = text[i];
  }
}

std::string render_line(const PrintLine& def, const LineValues& values) {
  std::string line(static_cast<size_t>(def.width), ' ');
  for (const Run& run : def.runs) {
    for (int col = run.first; col <= run.last; ++col) line[col - 1] = run.fill;
  }
  for (const FixedText& fixed : def.texts) place(line, fixed.col, fixed.text, fixed.text.size());
  for (const Field& field : def.fields) {
    place(line, field.col, value_text(field, values), static_cast<size_t>(field.width));
  }
  line += def.end;
  return line;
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

std::string render(const std::vector<PrintLine>& section, const LineValues& values) {
  std::string bytes;
  for (const PrintLine& line : section) bytes += render_line(line, values);
  return bytes;
}

std::string footer_filler(int lines_on_page) {
  int empty = lines_on_page < kBodyLines ? kBodyLines - lines_on_page : 0;
  std::string filler = "\r";
  filler.append(static_cast<size_t>(empty), '\n');
  return filler;
}

}  // namespace kv::listing
