// The double frame of the program's own windows (the help window, the fatal-stop window and the
// device-error prompt): one drawing of its rows, and the drawer that puts a framed box on the
// display.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"

namespace kv {

enum class FrameRow : uint8_t { kTop, kMiddle, kBottom };

// One row of a double frame `width` cells wide: ╔═…═╗, ║…║ with `inside` between the lines, or
// ╚═…═╝.
std::string double_frame_row(FrameRow row, int width, char inside = ' ');

// A box on the display, its top left cell and its size.
struct Box {
  int top = 1;
  int left = 1;
  int height = 0;
  int width = 0;
};

// The box framed by a double line in `frame_attr`, its inside blank in `inside_attr`.
void draw_double_frame(Display& display, const Box& box, uint8_t frame_attr, uint8_t inside_attr);

// `text` centred in one row of the box (a title in the frame's top row, a prompt in its bottom
// one).
void write_centred(Display& display, const Box& box, int row, std::string_view text, uint8_t attr);

}  // namespace kv
