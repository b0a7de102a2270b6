/*
 * Turns PC text attributes into the parameters of terminal SGR sequences. An attribute byte holds
 * the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7. sgr_change() compares
 * the old and new attribute part by part and names only what differs, in either palette indices or
 * RGB values according to the colour mode.
 */
#include "platform/palette.h"

#include <cstring>

namespace kv::palette {
namespace {

// PC colours have blue in bit 0 and red in bit 2, ANSI colours the reverse: PC 1 (blue) becomes
// ANSI 4.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

int fg_of(uint8_t attr) {
  return attr & 0x0F;
}
int bg_of(uint8_t attr) {
  return (attr >> 4) & 0x07;
}
bool blink_of(uint8_t attr) {
  return (attr & 0x80) != 0;
}

std::string rgb_params(int selector, Rgb c) {
  return std::to_string(selector) + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
         std::to_string(c.b);
}

// Bright red, PC colour 12, as a foreground: base 90 plus ansi_of_pc(4) = 1 gives 91.
std::string indexed_params(int colour, int normal_base, int bright_base) {
  int base = colour < 8 ? normal_base : bright_base;
  return std::to_string(base + ansi_of_pc(colour & 0x07));
}

void add(std::string& params, const std::string& part) {
  if (!params.empty()) params += ';';
  params += part;
}

}  // namespace

ColourMode colour_mode_from_colorterm(const char* colorterm) {
  if (colorterm &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColourMode::kTrueColour;
  return ColourMode::kSixteen;
}

int ansi_of_pc(int pc_colour) {
  return kAnsiOfPc[pc_colour & 0x07];
}

std::string foreground_params(int colour, ColourMode mode) {
  colour &= 0x0F;
  if (mode == ColourMode::kTrueColour) return rgb_params(38, kVga[colour]);
  return indexed_params(colour, 30, 90);
}

std::string background_params(int colour, ColourMode mode) {
  colour &= 0x0F;
  if (mode == ColourMode::kTrueColour) return rgb_params(48, kVga[colour]);
  return indexed_params(colour, 40, 100);
}

std::string sgr_change(uint8_t from, uint8_t to, bool from_known, ColourMode mode) {
  std::string params;
  // With the pen unknown, a reset comes first and both colours are always named: going to 0x1F in
  // sixteen colours gives "0;97;44".
  if (!from_known) {
    params = "0";
    from = 0x07;  // after SGR 0 the pen is the terminal's default; name every part below
  }
  if (!from_known || fg_of(from) != fg_of(to)) add(params, foreground_params(fg_of(to), mode));
  if (!from_known || bg_of(from) != bg_of(to)) add(params, background_params(bg_of(to), mode));
  if (blink_of(to) && (!from_known || !blink_of(from))) add(params, "5");
  // No 25 is needed after a reset, which has already ended any blinking.
  if (from_known && blink_of(from) && !blink_of(to)) add(params, "25");
  // Nothing differs; an ESC [ m without parameters would reset the pen instead of leaving it
  // alone.
  if (params.empty()) return {};
  return "\x1b[" + params + "m";
}

}  // namespace kv::palette
