// The printed page of the album listing as data: every line of the page header, the album line and
// the page footer is a table of painted runs, fixed texts and value fields, and one renderer turns
// a table into the bytes sent to the printer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/album_record.h"

namespace kv::listing {

constexpr int kBodyLines = 54;  // album lines on a page; the header and footer are not counted

// Printer control codes of the page.
inline constexpr std::string_view kCondensedOn = "\x1B\x0F";
inline constexpr std::string_view kCondensedOff = "\x1B\x12";

enum class Value : uint8_t {
  kPrintDate,
  kPrintTime,
  kPageNumber,
  kAlbumField,  // a field of the album record (data/album_record.h)
};

// Columns count from 1.
struct Run {  // `fill` in columns first..last
  int first;
  int last;
  char fill;
};
struct FixedText {
  int col;
  std::string_view text;
};
// A value in `width` positions from `col`. A number stands right-aligned in them; one with more
// digits takes up to `room` positions from `col` (0: none beyond `width`), into the blanks after
// the field, and prints as asterisks only beyond that.
struct Field {
  int col;
  int width;
  Value value;
  int room = 0;
  const AlbumField* album_field = nullptr;  // kAlbumField: which
};
inline Field album_value(int col, int width, const AlbumField& field, int room = 0) {
  return {col, width, Value::kAlbumField, room, &field};
}

struct PrintLine {
  int width = 0;  // positions before the line end; those not painted, fixed or filled are blanks
  std::vector<Run> runs;
  std::vector<FixedText> texts;
  std::vector<Field> fields;
  std::string_view end;  // the line-end bytes
};

// What the value fields of a line are filled from.
struct LineValues {
  std::string print_date;  // already formatted, 11 positions
  std::string print_time;  // already formatted, 7 positions
  int page_number = 1;
  const AlbumRecord* album = nullptr;  // for the album line
};

// The three sections of the page, as tables.
const std::vector<PrintLine>& page_header();
const std::vector<PrintLine>& album_line();
const std::vector<PrintLine>& page_footer();

// The bytes of a section with its fields filled in.
std::string render(const std::vector<PrintLine>& section, const LineValues& values);
// The same bytes appended to `out`, for a caller that writes many sections from one buffer.
void render_into(std::string& out, const std::vector<PrintLine>& section, const LineValues& values);

// What stands before a footer so that it lands at the foot of the page body: a carriage return,
// then a line feed for every body line left empty.
std::string footer_filler(int lines_on_page);

}  // namespace kv::listing
