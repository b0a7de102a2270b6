// The PC text palette and how an attribute byte is written to a terminal as SGR parameters.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kv::palette {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The 16 colours of the PC text display as the VGA shows them (brown is 0xAA5500).
constexpr std::array<Rgb, 16> kVga = {{{0x00, 0x00, 0x00},
                                       {0x00, 0x00, 0xAA},
                                       {0x00, 0xAA, 0x00},
                                       {0x00, 0xAA, 0xAA},
                                       {0xAA, 0x00, 0x00},
                                       {0xAA, 0x00, 0xAA},
                                       {0xAA, 0x55, 0x00},
                                       {0xAA, 0xAA, 0xAA},
                                       {0x55, 0x55, 0x55},
                                       {0x55, 0x55, 0xFF},
                                       {0x55, 0xFF, 0x55},
                                       {0x55, 0xFF, 0xFF},
                                       {0xFF, 0x55, 0x55},
                                       {0xFF, 0x55, 0xFF},
                                       {0xFF, 0xFF, 0x55},
                                       {0xFF, 0xFF, 0xFF}}};

// kTrueColour writes the exact VGA values (38;2;r;g;b); kSixteen the terminal's own 16 colours.
enum class ColourMode { kSixteen, kTrueColour };

// kTrueColour when COLORTERM says the terminal takes 24-bit colour ("truecolor" or "24bit").
ColourMode colour_mode_from_colorterm(const char* colorterm);

// The ANSI colour number (0-7) that shows PC colour 0-7: the two orders differ (PC 1 is blue,
// ANSI 1 is red).
int ansi_of_pc(int pc_colour);

// SGR parameters (without CSI and 'm') for a foreground or background colour 0-15. In 16-colour
// mode colours 8-15 use the bright ranges 90-97 and 100-107.
std::string foreground_params(int colour, ColourMode mode);
std::string background_params(int colour, ColourMode mode);

// The whole SGR sequence that switches the pen from attribute `from` to attribute `to`,
// naming only what differs; an empty string when nothing does. With `from_known` false the pen
// is reset first and every part is named.
std::string sgr_change(uint8_t from, uint8_t to, bool from_known, ColourMode mode);

}  // namespace kv::palette
