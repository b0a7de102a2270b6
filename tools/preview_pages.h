// The printer's side of a listing: the byte stream laid out on paper as the dot-matrix printer
// prints it. Only the codes the listing sends are obeyed (ESC SI, ESC DC2, LF, CR); every other
// control byte is printed in caret form (^L, ^[, ^@, ^?) so that it shows on the preview.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/parse_result.h"
#include "tools/csv.h"

namespace kv::tool::preview {

// Head positions are counted in 1/120 inch from the left margin.
constexpr int kUnitsPerInch = 120;
constexpr int kLinesPerInch = 6;
// The listing never sends a form feed: its pages are 62 lines long (header 6, body 54, footer
// 2), so the paper is cut after every 62 line feeds.
constexpr int kLinesPerPage = 62;
// A line of the stream (the bytes before its line feed) is capped as a row of an import is: a
// listing's line is 105 bytes, and a file that is no listing ends at its first long line, in the
// memory of that line.
constexpr uint64_t kMaxLineBytes = csv::Reader::kMaxRowBytes;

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

// What the paper hands on as it moves: each of a page's 62 lines in turn once the head has left
// it (a line feed, or the end of the stream), a blank one with no cells, and then the cut. The
// head never goes back up, so a line handed on is finished.
struct PaperOut {
  std::function<void(int line, const PrintedLine& printed)> line;  // line from 0 on its page
  std::function<void()> cut;
};

// The printer fed the stream a piece at a time, handing on each line as the paper moves on, so
// that a listing of any length is looked at in the memory of one line. A page is there once the
// paper moved on it or something was printed on it: the carriage returns after a listing's last
// line feed make no new page.
class PageLayout {
 public:
  using PageDone = std::function<void(const PrintedPage&)>;
  explicit PageLayout(PaperOut out) : out_(std::move(out)) {}
  // Each page handed on whole as the paper is cut.
  explicit PageLayout(PageDone page_done);

  // The bytes laid out, or the line (of the stream, from 1) that is longer than kMaxLineBytes;
  // nothing more is laid out after it.
  ParseResult<void> feed(std::string_view bytes);
  // The last page, cut where the stream ends; an ESC left alone at the end is printed.
  void finish();

  int pages() const { return pages_; }
  int shown_controls() const { return shown_controls_; }
  // Where in the stream the page on the paper began: the byte after the line feed that cut the
  // page before it.
  uint64_t page_start() const { return page_start_; }

 private:
  void take(unsigned char byte);
  void line_feed();
  void print(char32_t glyph, bool shown_control = false);
  void print_caret_form(unsigned char byte);
  void cut();

  PaperOut out_;
  PrintedLine current_;
  bool page_started_ = false;
  bool escape_pending_ = false;  // an ESC whose next byte has not come yet
  Pitch pitch_ = Pitch::kNormal;
  int x_ = 0;
  int line_ = 0;
  int pages_ = 0;
  int shown_controls_ = 0;
  uint64_t taken_ = 0;       // bytes of the stream taken
  uint64_t line_bytes_ = 0;  // of them since the last line feed
  int stream_line_ = 1;
  uint64_t page_start_ = 0;
  bool too_long_ = false;
};

// The whole stream laid out at once, every page held (a line longer than kMaxLineBytes ends it).
PrintedStream lay_out(std::string_view bytes);

}  // namespace kv::tool::preview
