// The code page 437 glyphs the program draws its screens, windows and listings with, by name.
// They live with the display so that the platform's own windows (the device-error prompt) use
// the same names as the screens above it.
#pragma once

namespace kv::glyph {

constexpr unsigned char kNote = 0x0E;   // ♫
constexpr unsigned char kShade = 0xB0;  // ░
constexpr unsigned char kBlock = 0xDB;  // █

// Single lines: │ ─ ┌ ┐ └ ┘
constexpr unsigned char kV = 0xB3, kH = 0xC4, kTL = 0xDA, kTR = 0xBF, kBL = 0xC0, kBR = 0xD9;
// Double lines: ║ ═ ╔ ╗ ╚ ╝
constexpr unsigned char kDV = 0xBA, kDH = 0xCD, kDTL = 0xC9, kDTR = 0xBB, kDBL = 0xC8, kDBR = 0xBC;
// A double line met by a single one: from below ╤, from above ╧, and a single upright met by a
// double line from the left ╡ and from the right ╞.
constexpr unsigned char kDTee = 0xD1, kDUpTee = 0xCF, kDLeftTee = 0xB5, kDRightTee = 0xC6;

}  // namespace kv::glyph
