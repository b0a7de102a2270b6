/*
 * Two glyph arrays and the ASCII range turn a byte into its code point, and the other conversions
 * build on that. The reverse table is filled by calling to_unicode, so from_unicode follows any
 * change to the arrays. to_utf8 goes from byte to code point to UTF-8. from_utf8 decodes the whole
 * text first, then looks the code points up, and fails as a whole if either step does.
 * narrow_glyph stands apart, with ASCII and line-letter strings of its own that must keep the same
 * byte order as the arrays.
 */
#include "platform/cp437.h"

#include <array>
#include <string_view>
#include <unordered_map>

namespace kv::cp437 {
namespace {

// Indexed by the byte itself. Entry 0 is a space, so 0x00 and 0x20 both become U+0020, and the way
// back gives 0x20.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by byte - 0x80: 0x80 is entry 0, U+00C7. The last entry, for 0xFF, is the no-break
// space, distinct from U+0020, so 0xFF survives a round trip.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

// The nearest ASCII of the glyphs of 0x00-0x1F (a row of eight each) and of 0x80-0xFF.
constexpr std::string_view kLowAscii =
    " oO****."   // blank ☺ ☻ ♥ ♦ ♣ ♠ •
    "#o#ood#*"   // ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    "><|!PS-|"   // ► ◄ ↕ ‼ ¶ § ▬ ↨
    "^v><L-^v";  // ↑ ↓ → ← ∟ ↔ ▲ ▼
// Indexed by byte - 0x80, so the rows must keep eight characters each: one dropped would shift the
// glyphs after it and leave 0xFF without an entry.
constexpr std::string_view kHighAscii =
    "Cueaaaac"   // Ç ü é â ä à å ç
    "eeeiiiAA"   // ê ë è ï î ì Ä Å
    "EaAooouu"   // É æ Æ ô ö ò û ù
    "yOUcLYPf"   // ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao"   // á í ó ú ñ Ñ ª º
    "?--//!<>"   // ¿ ⌐ ¬ ½ ¼ ¡ « »
    ".:#|++++"   // ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    "++|+++++"   // ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "++++-+++"   // └ ┴ ┬ ├ ─ ┼ ╞ ╟
    "+++++=++"   // ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "++++++++"   // ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    "+++#_||\""  // ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "aBGpSsut"   // α ß Γ π Σ σ µ τ
    "FOOd8fen"   // Φ Θ Ω δ ∞ φ ε ∩
    "=+><||/~"   // ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    "o..vn2# ";  // ° ∙ · √ ⁿ ² ■ no-break space
// The VT100 line letters of 0xB3-0xDA, the box-drawing glyphs.
constexpr unsigned char kFirstLine = 0xB3;
// Indexed by byte - kFirstLine; 0xC4 gives entry 17, 'q'. The 40 letters also set the range that
// narrow_glyph accepts: it ends before 0xB3 + 40 = 0xDB.
constexpr std::string_view kLines =
    "xuuukkuxkjjjk"     // │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "mvwtqnttmlvwtqnv"  // └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "vwwmmllnnjl";      // ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌

// Built on the first call and deliberately not deleted, so it stays usable while other static
// objects are destroyed at exit.
const std::unordered_map<char32_t, unsigned char>& reverse_table() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<char32_t, unsigned char>;
    for (int b = 1; b < 256; ++b) {
      // Printable ASCII is answered by from_unicode without the table. Byte 0 is left out by the
      // loop's start, since its blank belongs to 0x20, while 0x7F goes in under its glyph U+2302.
      if (b >= 0x20 && b < 0x7F) continue;
      (*t)[to_unicode(static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
    }
    return t;
  }();
  return *table;
}

}  // namespace

NarrowGlyph narrow_glyph(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7F) return {0, static_cast<char>(byte)};
  if (byte == 0x7F) return {0, '^'};  // ⌂
  if (byte < 0x20) return {0, kLowAscii[byte]};
  char line = 0;
  if (byte >= kFirstLine && byte < kFirstLine + kLines.size()) line = kLines[byte - kFirstLine];
  return {line, kHighAscii[byte - 0x80]};
}

char32_t to_unicode(unsigned char byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return U'\u2302';
  return kHighGlyphs[byte - 0x80];
}

std::optional<unsigned char> from_unicode(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<unsigned char>(cp);
  // U+000A or U+007F finds nothing here, because the control bytes are stored under their glyphs'
  // code points.
  auto it = reverse_table().find(cp);
  if (it == reverse_table().end()) return std::nullopt;
  return it->second;
}

// Appends the shortest encoding and does not check the value, so surrogates and values above
// 0x10FFFF are for the caller to keep out.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // The top four bits go in the lead byte, then six bits in each of the two that follow: U+2502
    // becomes E2 94 82.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string glyph_utf8(unsigned char byte) {
  std::string s;
  append_utf8(s, to_unicode(byte));
  return s;
}

std::string to_utf8(std::string_view bytes) {
  std::string out;
  // Only an estimate: ASCII takes one byte, a box-drawing glyph three.
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) append_utf8(out, to_unicode(b));
  return out;
}

// Appends to `out` without clearing it, and goes on after an error so that the rest of the text is
// still decoded.
bool decode_utf8(std::string_view in, std::u32string& out) {
  bool valid = true;
  size_t i = 0;
  while (i < in.size()) {
    auto b = static_cast<unsigned char>(in[i]);
    // The lead byte's high bits give the length. A stray continuation byte (0x80-0xBF) or a byte
    // from 0xF8 up gives 0, which is invalid.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // The length is checked before the continuation bytes are read, so a sequence cut off at the
    // end is not read past the input.
    if (len == 0 || i + len > in.size()) {
      out += U'\uFFFD';
      valid = false;
      ++i;
      continue;
    }
    // Drops the length marker from the lead byte: the mask is 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. It refuses overlong
    // forms: C0 80 decodes to 0, below the 0x80 that two bytes require.
    constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += U'\uFFFD';
      valid = false;
      // Only the lead byte is skipped, so a good character right behind it is kept: C3 41 gives
      // U+FFFD and then 'A'.
      ++i;
      continue;
    }
    out += cp;
    i += len;
  }
  return valid;
}

// An empty text gives an empty string, not nothing. A line feed or tab makes the whole text fail,
// as from_unicode has no byte for it.
std::optional<std::string> from_utf8(std::string_view utf8) {
  std::u32string cps;
  if (!decode_utf8(utf8, cps)) return std::nullopt;
  std::string out;
  out.reserve(cps.size());
  for (char32_t cp : cps) {
    auto b = from_unicode(cp);
    if (!b) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

}  // namespace kv::cp437
