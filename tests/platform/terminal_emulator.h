// A real terminal emulator (libvterm) for the terminal backend's tests: what the console writes
// goes in, and the cells, colours and cursor a user would see come out.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

#include "platform/palette.h"

namespace kv::testing {

class TerminalEmulator {
 public:
  // `utf8` false: a terminal of one byte a character, as under a locale that is not UTF-8.
  TerminalEmulator(int rows, int cols, bool utf8 = true) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = &TerminalEmulator::on_termprop;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~TerminalEmulator() { vterm_free(vt_); }
  TerminalEmulator(const TerminalEmulator&) = delete;
  TerminalEmulator& operator=(const TerminalEmulator&) = delete;

  void write(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // Rows and columns count from 1.
  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
  char32_t glyph(int row, int col) const {
    char32_t ch = cell(row, col).chars[0];
    return ch == 0 ? U' ' : ch;
  }
  palette::Rgb rgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }
  // The ANSI index (0-15) of an indexed colour, -1 for a default or RGB colour.
  static int index_of(const VTermColor& colour) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
  }

  std::u32string row_text(int row) const {
    std::u32string text;
    for (int col = 1; col <= cols_; ++col) text += glyph(row, col);
    return text;
  }

  int cursor_row() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
  }
  int cursor_col() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
  }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool cursor_blinks() const { return cursor_blink_; }
  bool alternate_screen() const { return alt_screen_; }

  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  static int on_termprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<TerminalEmulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink_ = value->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = value->boolean;
    return 1;
  }

  int rows_, cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink_ = false;
  bool alt_screen_ = false;
};

}  // namespace kv::testing
