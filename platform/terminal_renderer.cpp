#include "platform/terminal_renderer.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "platform/cp437.h"

namespace kv {
namespace {

std::string csi(int n, char final_byte) {
  return "\x1b[" + std::to_string(n) + final_byte;
}

std::string cursor_position(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// DECSCUSR: a blinking underline for the normal cursor and a blinking block for insert mode, as
// the PC's cursor blinks.
std::string cursor_shape_sequence(CursorShape shape) {
  return shape == CursorShape::kInsert ? "\x1b[1 q" : "\x1b[3 q";
}

// The message broken into lines that fit `width` columns (a word longer than that is cut).
std::vector<std::string> wrap_words(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    if (static_cast<int>(word.size()) > width) word.resize(width);
    // The 1 is the joining space: at width 10, "abcd" and "efghi" make exactly 10 and share a
    // line.
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Rows and columns count from 1, the array from 0: row 2, column 3 is cell 82.
int index_of(int row, int col) {
  return (row - 1) * Display::kCols + (col - 1);
}

// The letters of the VT100 line-drawing set that the box-drawing glyphs are drawn with.
constexpr std::string_view kLineLetters = "qxlkmjtuwvn";

}  // namespace

std::optional<LineDrawingSet> LineDrawingSet::from_terminfo(std::string_view acsc,
                                                            std::string enter, std::string leave,
                                                            std::string enable) {
  if (enter.empty() || leave.empty()) return std::nullopt;
  LineDrawingSet set{std::move(enable), std::move(enter), std::move(leave), {}};
  // The string is pairs of a letter and the byte that draws it; a lone last byte is ignored.
  for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
    auto letter = static_cast<unsigned char>(acsc[i]);
    if (letter < set.shown.size()) set.shown[letter] = acsc[i + 1];
  }
  // One missing letter refuses the whole set, as boxes would otherwise come out with gaps.
  for (char letter : kLineLetters)
    if (set.shown[static_cast<unsigned char>(letter)] == 0) return std::nullopt;
  return set;
}

void TerminalRenderer::set_size(TerminalSize size) {
  if (size.rows == size_.rows && size.cols == size_.cols) return;  // what is shown still holds
  size_ = size;
  message_shown_ = false;
  invalidate();
}

// The -1 values equal no real state, so the next frame sends the border and the cursor's
// visibility again whatever they are.
void TerminalRenderer::invalidate() {
  shown_valid_ = false;
  shown_border_ = -1;
  forget_pen_and_position();
  cursor_visible_ = -1;
  cursor_shape_known_ = false;
}

// Positions count from 1, so 0 stands for an unknown place and makes the next move an absolute
// one.
void TerminalRenderer::forget_pen_and_position() {
  pen_known_ = false;
  cursor_row_ = cursor_col_ = 0;
}

std::string TerminalRenderer::frame(const Display& display) {
  std::string out;
  if (!fits()) {
    // The message is drawn once and stays until the size changes; later frames then return nothing
    // to write.
    if (!message_shown_) too_small_frame(out);
    return out;
  }
  message_shown_ = false;
  if (shown_valid_) {
    changed_cells(display, out);
  } else {
    whole_frame(display, out);
  }
  // This comes before the border, whose blanks are appended directly and not through put_glyph.
  leave_line_drawing(out);
  if (display.border() != shown_border_) paint_border(display.border(), out);
  place_cursor(display, out);
  return out;
}

void TerminalRenderer::too_small_frame(std::string& out) {
  // Clearing wipes the cells too, so the copy is dropped first; the cursor is marked hidden
  // afterwards because invalidate would undo that.
  invalidate();
  out += "\x1b[0m\x1b[?25l\x1b[2J";
  cursor_visible_ = 0;
  int width = size_.cols < 1 ? 1 : size_.cols;
  auto lines = wrap_words(kTooSmallMessage, width);
  // Two lines on 10 rows start at row (10 - 2) / 2 + 1 = 5; with no room to spare they start at
  // row 1.
  int top = size_.rows > static_cast<int>(lines.size())
                ? (size_.rows - static_cast<int>(lines.size())) / 2 + 1
                : 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    int col = (width - static_cast<int>(lines[i].size())) / 2 + 1;
    out += cursor_position(top + static_cast<int>(i), col) + lines[i];
  }
  message_shown_ = true;
}

void TerminalRenderer::whole_frame(const Display& display, std::string& out) {
  for (int row = 1; row <= Display::kRows; ++row) {
    move_to(row, 1, out);
    for (int col = 1; col <= Display::kCols; ++col) put_cell(display.at(row, col), out);
  }
  for (int row = 1; row <= Display::kRows; ++row)
    for (int col = 1; col <= Display::kCols; ++col)
      shown_[index_of(row, col)] = display.at(row, col);
  shown_valid_ = true;
}

// A row is looked at cell by cell only when it differs from the row shown, which one comparison
// of its bytes tells: a key press changes a row or two of the 25, and the cells it writes, and
// the order it writes them in, are those a look at every cell finds.
void TerminalRenderer::changed_cells(const Display& display, std::string& out) {
  static_assert(sizeof(Cell) == 2, "a row's cells compared as bytes");
  for (int row = 1; row <= Display::kRows; ++row) {
    if (std::memcmp(&display.at(row, 1), &shown_[index_of(row, 1)],
                    sizeof(Cell) * Display::kCols) == 0) {
      continue;
    }
    for (int col = 1; col <= Display::kCols; ++col) {
      const Cell& cell = display.at(row, col);
      Cell& shown = shown_[index_of(row, col)];
      if (cell == shown) continue;
      move_to(row, col, out);
      put_cell(cell, out);
      shown = cell;
    }
  }
}

// The border is the part of a larger terminal outside the screen: the columns right of it on the
// screen's rows, and every row below it.
void TerminalRenderer::paint_border(int colour, std::string& out) {
  shown_border_ = colour;
  if (size_.cols == Display::kCols && size_.rows == Display::kRows) return;
  out += "\x1b[0;" + palette::background_params(colour, mode_) + "m";
  // This colour was set without put_cell, so the remembered pen no longer holds and the next cell
  // must set its own in full.
  pen_known_ = false;
  int right = size_.cols - Display::kCols;
  for (int row = 1; row <= Display::kRows && right > 0; ++row) {
    move_to(row, Display::kCols + 1, out);
    out.append(right, ' ');
    // The blanks ran to the terminal's last column, where the cursor's place is not tracked.
    cursor_row_ = cursor_col_ = 0;
  }
  for (int row = Display::kRows + 1; row <= size_.rows; ++row) {
    move_to(row, 1, out);
    out.append(size_.cols, ' ');
    cursor_row_ = cursor_col_ = 0;
  }
}

void TerminalRenderer::put_cell(const Cell& cell, std::string& out) {
  out += palette::sgr_change(pen_, cell.attr, pen_known_, mode_);
  pen_ = cell.attr;
  pen_known_ = true;
  put_glyph(cell.ch, out);
  // At the terminal's last column the cursor stays put (autowrap is off): its place is unknown
  // to the next move, which then names it in full.
  if (cursor_col_ != 0 && cursor_col_ < size_.cols) {
    ++cursor_col_;
  } else {
    cursor_row_ = cursor_col_ = 0;
  }
}

void TerminalRenderer::put_glyph(unsigned char byte, std::string& out) {
  if (!line_drawing_) {
    out += cp437::glyph_utf8(byte);
    return;
  }
  cp437::NarrowGlyph glyph = cp437::narrow_glyph(byte);
  char line = glyph.line ? line_drawing_->shown[static_cast<unsigned char>(glyph.line)] : 0;
  if (line != 0) {
    if (!in_line_drawing_) out += line_drawing_->enter;
    in_line_drawing_ = true;
    out += line;
    return;
  }
  leave_line_drawing(out);
  out += glyph.ascii;
}

// Each frame ends in the terminal's own character set, so that nothing written after it (the
// border, a message, the shell's prompt) comes out as lines.
void TerminalRenderer::leave_line_drawing(std::string& out) {
  if (!in_line_drawing_) return;
  out += line_drawing_->leave;
  in_line_drawing_ = false;
}

// Picks the shorter sequence: from column 10 to 14 on row 5, "ESC[4C" takes 4 bytes and
// "ESC[5;14H" takes 7. The gap cannot be 0, as that case has already returned. Equal lengths go to
// the absolute form.
void TerminalRenderer::move_to(int row, int col, std::string& out) {
  if (cursor_row_ == row && cursor_col_ == col) return;
  std::string absolute = col == 1 ? csi(row, 'H') : cursor_position(row, col);
  std::string relative;
  if (cursor_row_ == row && cursor_col_ != 0) {
    int gap = col - cursor_col_;
    relative =
        gap > 0 ? (gap == 1 ? "\x1b[C" : csi(gap, 'C')) : (gap == -1 ? "\x1b[D" : csi(-gap, 'D'));
  }
  out += (!relative.empty() && relative.size() < absolute.size()) ? relative : absolute;
  cursor_row_ = row;
  cursor_col_ = col;
}

// Runs last in a frame, because drawing cells and border moves the terminal's cursor. A hidden
// cursor is left wherever drawing ended, and the shape is sent only when it differs from the last
// one sent or that is unknown.
void TerminalRenderer::place_cursor(const Display& display, std::string& out) {
  bool visible = display.cursor_shape() != CursorShape::kHidden &&
                 Display::inside(display.cursor_row(), display.cursor_col());
  if (!visible) {
    if (cursor_visible_ != 0) out += "\x1b[?25l";
    cursor_visible_ = 0;
    return;
  }
  move_to(display.cursor_row(), display.cursor_col(), out);
  if (!cursor_shape_known_ || cursor_shape_ != display.cursor_shape())
    out += cursor_shape_sequence(display.cursor_shape());
  cursor_shape_ = display.cursor_shape();
  cursor_shape_known_ = true;
  if (cursor_visible_ != 1) out += "\x1b[?25h";
  cursor_visible_ = 1;
}

}  // namespace kv
