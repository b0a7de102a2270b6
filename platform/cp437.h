// Code page 437: the PC's character set, to and from Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::cp437 {

// The bytes that the screen shows as glyphs (the sun, the note, the arrows) but that a printer
// takes as control codes (line feed, form feed, escape): 0x00 to 0x1F and 0x7F. Names and the
// other text fields never hold them, so that a listing cannot move or reset the printer.
constexpr bool is_control(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// The Unicode code point of a byte's PC glyph; 0x00 is shown as a blank.
char32_t to_unicode(unsigned char byte);

// The byte whose glyph is this code point, if code page 437 has it. Plain ASCII control
// characters map to nothing: they are keys, not glyphs.
std::optional<unsigned char> from_unicode(char32_t cp);

// UTF-8 of one byte's glyph, and of a whole CP437 string.
void append_utf8(std::string& out, char32_t cp);
std::string glyph_utf8(unsigned char byte);
std::string to_utf8(std::string_view cp437_bytes);

// Decodes UTF-8 into code points; invalid sequences give U+FFFD. Returns false on invalid input.
bool decode_utf8(std::string_view utf8, std::u32string& out);

// CP437 bytes of a UTF-8 text, or nothing when a character has no CP437 byte or the UTF-8 is bad.
std::optional<std::string> from_utf8(std::string_view utf8);

// A glyph on a terminal that takes no UTF-8. `line` is the letter of the VT100 line-drawing set
// that draws a box-drawing glyph (q for the horizontal line, x the vertical, l k m j the corners,
// t u w v the tees, n the cross; double and mixed lines are drawn as single ones), 0 for every
// other glyph. `ascii` is the nearest printable ASCII character, for every byte: where the
// terminal has no line-drawing set, and for the glyphs that are no lines.
struct NarrowGlyph {
  char line;
  char ascii;
};
NarrowGlyph narrow_glyph(unsigned char byte);

}  // namespace kv::cp437
