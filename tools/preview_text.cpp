/*
 * Renders laid-out lines as UTF-8 and reads the page number back from a footer, both through
 * line_text(), which places glyphs by head position rather than by the order they were printed in.
 */
#include "tools/preview_text.h"

#include "platform/cp437.h"

namespace kv::tool::preview {

std::string line_text(const PrintedLine& line) {
  std::u32string columns;
  for (const PrintedCell& cell : line.cells) {
    // The column follows the cell's own pitch: x = 70 is column 10 in condensed (70 / 7) but
    // column 5 in normal (70 / 12).
    size_t column = static_cast<size_t>(cell.x / pitch_units(cell.pitch));
    if (columns.size() <= column) columns.resize(column + 1, U' ');
    if (cell.glyph != U' ') columns[column] = cell.glyph;
  }
  while (!columns.empty() && columns.back() == U' ') columns.pop_back();
  std::string utf8;
  for (char32_t glyph : columns) cp437::append_utf8(utf8, glyph);
  return utf8;
}

std::string page_text(const PrintedPage& page) {
  std::string text;
  for (const PrintedLine& line : page.lines) text += line_text(line) + "\n";
  return text;
}

std::string stream_text(const PrintedStream& stream) {
  std::string text;
  for (const PrintedPage& page : stream.pages) text += page_text(page) + "\f";
  return text;
}

// "══╡  PAGE #  1 ╞══": the number after "PAGE #" and the blanks before it, ended by the rule.
std::optional<int> footer_page_number(const PrintedLine& line) {
  const std::string text = line_text(line);
  constexpr std::string_view kPage = "PAGE #";
  size_t at = text.find(kPage);
  if (at == std::string::npos) return std::nullopt;
  at = text.find_first_not_of(' ', at + kPage.size());
  int number = 0;
  size_t digits = 0;
  // Stopping at six digits keeps number within int: 1234567 reads as 123456. When nothing but
  // blanks follows the label, at is npos, the loop does not run and no number is returned.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6; ++at, ++digits) {
    number = number * 10 + (text[at] - '0');
  }
  if (digits == 0) return std::nullopt;
  return number;
}

}  // namespace kv::tool::preview
