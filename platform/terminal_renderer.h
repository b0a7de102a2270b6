// Works out the bytes that bring a terminal from what it shows to a Display: the 80 x 25 screen at
// the top left, the border colour in the cells right of and below it, the cursor. After the first
// frame only the cells that changed are written, with as few cursor moves and SGR changes as the
// changes need; a terminal smaller than the screen gets a message instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/display.h"
#include "platform/palette.h"

namespace kv {

struct TerminalSize {
  int rows = 0;
  int cols = 0;
};

// A terminal's line-drawing set (its alternate character set, as terminfo describes it), for a
// locale that is not UTF-8: the box-drawing glyphs are drawn with it, every other glyph as its
// nearest ASCII character.
struct LineDrawingSet {
  std::string enable;             // enacs: sent once before the first frame (may be empty)
  std::string enter;              // smacs: the set on
  std::string leave;              // rmacs: the set off
  std::array<char, 128> shown{};  // acsc: the byte the terminal draws each VT100 letter with

  // The set that terminfo's acsc, smacs, rmacs and enacs describe; nothing unless it can draw
  // every line the screens use (all eleven line letters, and a way in and out of the set).
  static std::optional<LineDrawingSet> from_terminfo(std::string_view acsc, std::string enter,
                                                     std::string leave, std::string enable);
};

class TerminalRenderer {
 public:
  static constexpr const char* kTooSmallMessage =
      "KIVOTRACK NEEDS A TERMINAL OF AT LEAST 80 x 25 - PLEASE ENLARGE THIS WINDOW";

  // Without a line-drawing set every glyph goes out as UTF-8.
  explicit TerminalRenderer(palette::ColourMode mode,
                            std::optional<LineDrawingSet> line_drawing = std::nullopt)
      : mode_(mode), line_drawing_(std::move(line_drawing)) {}

  // The terminal's size is now known or has changed: the next frame is drawn whole.
  void set_size(TerminalSize size);
  TerminalSize size() const { return size_; }
  bool fits() const { return size_.rows >= Display::kRows && size_.cols >= Display::kCols; }

  // What the terminal shows is no longer known (it was cleared or disturbed): draw it whole.
  void invalidate();

  // The bytes of the next frame; empty when the terminal already shows `display`.
  std::string frame(const Display& display);

 private:
  void too_small_frame(std::string& out);
  void whole_frame(const Display& display, std::string& out);
  void changed_cells(const Display& display, std::string& out);
  void paint_border(int colour, std::string& out);
  void put_cell(const Cell& cell, std::string& out);
  void put_glyph(unsigned char byte, std::string& out);
  void leave_line_drawing(std::string& out);
  void move_to(int row, int col, std::string& out);
  void place_cursor(const Display& display, std::string& out);
  void forget_pen_and_position();

  palette::ColourMode mode_;
  std::optional<LineDrawingSet> line_drawing_;
  bool in_line_drawing_ = false;  // the terminal is in its line-drawing set
  TerminalSize size_;
  bool shown_valid_ = false;
  bool message_shown_ = false;
  std::array<Cell, Display::kRows * Display::kCols> shown_{};
  int shown_border_ = -1;
  uint8_t pen_ = 0x07;
  bool pen_known_ = false;
  int cursor_row_ = 0;  // where the terminal's cursor stands; 0 when not known
  int cursor_col_ = 0;
  int cursor_visible_ = -1;  // 1 shown, 0 hidden, -1 not known
  CursorShape cursor_shape_ = CursorShape::kHidden;
  bool cursor_shape_known_ = false;
};

}  // namespace kv
