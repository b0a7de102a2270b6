// The screen log written by the headless driver: one snap of the display as text.
//
//   === snap N
//   25 lines of 80 characters (UTF-8 of the CP437 glyphs; byte 0x00 shown as a blank)
//   --- attr
//   25 lines of 160 lowercase hex digits (each cell's attribute byte)
//   cursor ROW COL SHAPE       (SHAPE: hidden, normal or insert)
//   border N
//   beeps N
#pragma once

#include <string>

#include "platform/display.h"

namespace kv {

std::string format_snap(const Display& display, int number, int beeps);

// The 25 text lines of a display, as a snap shows them.
std::string screen_text(const Display& display);

}  // namespace kv
