// The printer's side of a listing: the byte stream laid out on paper as the dot-matrix printer
// prints it. Only the codes the listing sends are obeyed (ESC SI, ESC DC2, LF, CR); every other
// control byte is printed in caret form (^L, ^[, ^@, ^?) so that it shows on the preview.
#pragma once

#include <functional>
#include <string_view>
#include <utility>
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

// The printer fed the stream a piece at a time, handing on each page as the paper is cut, so
// that a listing of any length is looked at in the memory of one page. A page is there once the
// paper moved on it or something was printed on it: the carriage returns after a listing's last
// line feed make no new page.
class PageLayout {
 public:
  using PageDone = std::function<void(const PrintedPage&)>;
  explicit PageLayout(PageDone page_done) : page_done_(std::move(page_done)) {}

  void feed(std::string_view bytes);
  // The last page, cut where the stream ends; an ESC left alone at the end is printed.
  void finish();

  int pages() const { return pages_; }
  int shown_controls() const { return shown_controls_; }

 private:
  void take(unsigned char byte);
  void line_feed();
  void print(char32_t glyph, bool shown_control = false);
  void print_caret_form(unsigned char byte);
  PrintedPage& page();
  void cut();

  PageDone page_done_;
  PrintedPage page_;
  bool page_started_ = false;
  bool escape_pending_ = false;  // an ESC whose next byte has not come yet
  Pitch pitch_ = Pitch::kNormal;
  int x_ = 0;
  int line_ = 0;
  int pages_ = 0;
  int shown_controls_ = 0;
};

// The whole stream laid out at once, every page held.
PrintedStream lay_out(std::string_view bytes);

}  // namespace kv::tool::preview
