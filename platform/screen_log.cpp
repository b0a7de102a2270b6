/*
 * Turns a display into plain text for the screen log. The glyph rows come first, then the
 * attributes in the same row order, so a cell's colours can be found from its place in the text.
 * The cursor, border and beep count close the snap.
 */
#include "platform/screen_log.h"

#include "platform/cp437.h"

namespace kv {
namespace {

const char* shape_name(CursorShape shape) {
  switch (shape) {
    case CursorShape::kHidden:
      return "hidden";
    case CursorShape::kInsert:
      return "insert";
    case CursorShape::kNormal:
      break;
  }
  return "normal";
}

}  // namespace

std::string screen_text(const Display& d) {
  std::string out;
  for (int r = 1; r <= Display::kRows; ++r) {
    for (int c = 1; c <= Display::kCols; ++c)
      cp437::append_utf8(out, cp437::to_unicode(d.at(r, c).ch));
    out += '\n';
  }
  return out;
}

std::string format_snap(const Display& d, int number, int beeps) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "=== snap " + std::to_string(number) + "\n";
  out += screen_text(d);
  out += "--- attr\n";
  for (int r = 1; r <= Display::kRows; ++r) {
    for (int c = 1; c <= Display::kCols; ++c) {
      uint8_t a = d.at(r, c).attr;
      // High nibble first, so an attribute of 0x1F is written as "1f" and each row stays two
      // digits per cell.
      out += kHex[a >> 4];
      out += kHex[a & 0x0F];
    }
    out += '\n';
  }
  out += "cursor " + std::to_string(d.cursor_row()) + " " + std::to_string(d.cursor_col()) + " " +
         shape_name(d.cursor_shape()) + "\n";
  out += "border " + std::to_string(d.border()) + "\n";
  out += "beeps " + std::to_string(beeps) + "\n";
  return out;
}

}  // namespace kv
