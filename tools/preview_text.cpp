/*
 * Turns laid-out pages into text by placing each line's cells in a row of character columns, then
 * encoding the row as UTF-8.
 */
#include "tools/preview_text.h"

#include "platform/cp437.h"

namespace kv::tool::preview {
namespace {

std::string line_text(const PrintedLine& line) {
  std::u32string columns;
  for (const PrintedCell& cell : line.cells) {
    // Rounds down, in the cell's own pitch: after ten condensed characters x is 70, so a normal
    // one lands in column 5, over earlier text.
    size_t column = static_cast<size_t>(cell.x / pitch_units(cell.pitch));
    if (columns.size() <= column) columns.resize(column + 1, U' ');
    if (cell.glyph != U' ') columns[column] = cell.glyph;
  }
  while (!columns.empty() && columns.back() == U' ') columns.pop_back();
  std::string utf8;
  for (char32_t glyph : columns) cp437::append_utf8(utf8, glyph);
  return utf8;
}

}  // namespace

std::string page_text(const PrintedPage& page) {
  std::string text;
  // Unprinted lines still give a newline, so a short last page keeps its full length.
  for (const PrintedLine& line : page.lines) text += line_text(line) + "\n";
  return text;
}

std::string stream_text(const PrintedStream& stream) {
  std::string text;
  for (const PrintedPage& page : stream.pages) text += page_text(page) + "\f";
  return text;
}

}  // namespace kv::tool::preview
