// The printer's side of a listing: the byte stream laid out on paper as the dot-matrix printer
// prints it. Only the codes the listing sends are obeyed (ESC SI, ESC DC2, LF, CR); every other
// control byte is printed in caret form (^L, ^[, ^@, ^?) so that it shows on the preview.
#pragma once

#include <string_view>
#include <vector>

namespace kv::tool::preview {

// Head positions are counted in 1/120 inch from the left margin.
constexpr int kUnitsPerInch = 120;
constexpr int kLinesPerInch = 6;
// The listing never sends a form feed: its pages are 62 lines long (header 6, body 54, footer
// 2), so the paper is cut after every 62 line feeds.
constexpr int kLinesPerPage = 62;

enum class Pitch { kNormal, kCondensed };

// 10 characters per inch normal, 17.1 condensed.
constexpr int pitch_units(Pitch pitch) {
  return pitch == Pitch::kNormal ? 12 : 7;
}

struct PrintedCell {
  int x;  // left edge, in 1/120 inch
  Pitch pitch;
  char32_t glyph;
  bool shown_control;  // part of the caret form of a byte the listing never sends
};

// The cells of one line in the order the head printed them (a CR may print over a line again).
struct PrintedLine {
  std::vector<PrintedCell> cells;
};

struct PrintedPage {
  std::vector<PrintedLine> lines = std::vector<PrintedLine>(kLinesPerPage);
};

struct PrintedStream {
  std::vector<PrintedPage> pages;
  int shown_controls = 0;  // bytes printed in caret form
};

// A page is there once the paper moved on it or something was printed on it: the carriage
// returns after a listing's last line feed make no new page.
PrintedStream lay_out(std::string_view bytes);

}  // namespace kv::tool::preview
