/*
 * Lays a byte stream out as printed lines and page cuts. feed() passes the bytes one by one to
 * take(), which sets the pitch, moves the head or adds cells to the current line; a line feed
 * hands that line to the PaperOut callbacks, and the 62nd also cuts the page. The stream may be
 * split anywhere between calls, even after an ESC. finish() must follow the last feed(), or an
 * unfilled last page is never cut.
 */
#include "tools/preview_pages.h"

#include <memory>
#include <string>

#include "platform/cp437.h"

namespace kv::tool::preview {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCondensedOn = 0x0F;   // SI after ESC
constexpr unsigned char kCondensedOff = 0x12;  // DC2 after ESC
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
using cp437::is_control;

// The lines of a page gathered until it is cut; the lines keep their cells' memory.
PaperOut whole_pages(PageLayout::PageDone page_done) {
  // Shared by both callbacks, so that the lines stored by one are in the page the other hands
  // over.
  auto page = std::make_shared<PrintedPage>();
  return {[page](int line, const PrintedLine& printed) { page->lines[line] = printed; },
          [page, page_done = std::move(page_done)] {
            page_done(*page);
            for (PrintedLine& line : page->lines) line.cells.clear();
          }};
}

}  // namespace

PageLayout::PageLayout(PageDone page_done) : out_(whole_pages(std::move(page_done))) {}

ParseResult<void> PageLayout::feed(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != kLineFeed && ++line_bytes_ > kMaxLineBytes) too_long_ = true;
    if (too_long_) {
      return ParseError{stream_line_, "line " + std::to_string(stream_line_) + " holds more than " +
                                          std::to_string(kMaxLineBytes / 1024) +
                                          " KiB, which no listing prints"};
    }
    // Counted before take(), because cut() copies taken_ as the next page's start: when the byte
    // at offset 99 is the cutting line feed, that page starts at 100.
    ++taken_;
    take(byte);
  }
  return {};
}

void PageLayout::finish() {
  if (escape_pending_) {
    escape_pending_ = false;
    print_caret_form(kEsc);
  }
  if (!page_started_) return;
  for (; line_ < kLinesPerPage; ++line_) {
    out_.line(line_, current_);
    current_.cells.clear();
  }
  line_ = 0;
  cut();
}

void PageLayout::take(unsigned char byte) {
  if (escape_pending_) {
    escape_pending_ = false;
    if (byte == kCondensedOn || byte == kCondensedOff) {
      pitch_ = byte == kCondensedOn ? Pitch::kCondensed : Pitch::kNormal;
      return;
    }
    // The ESC began no known code, so it shows as ^[ and the byte after it is still handled below
    // as usual.
    print_caret_form(kEsc);
  }
  if (byte == kEsc) {
    escape_pending_ = true;
  } else if (byte == kLineFeed) {
    line_feed();
  } else if (byte == kCarriageReturn) {
    x_ = 0;
  } else if (is_control(byte)) {
    print_caret_form(byte);
  } else {
    print(cp437::to_unicode(byte));
  }
}

void PageLayout::line_feed() {
  page_started_ = true;
  // x_ stays as it is: only a carriage return takes the head back to the margin.
  out_.line(line_, current_);
  current_.cells.clear();
  line_bytes_ = 0;
  ++stream_line_;
  if (++line_ == kLinesPerPage) {
    line_ = 0;
    cut();
  }
}

void PageLayout::print(char32_t glyph, bool shown_control) {
  page_started_ = true;
  current_.cells.push_back({x_, pitch_, glyph, shown_control});
  x_ += pitch_units(pitch_);
}

// ^ and the letter of the control byte: ^@ for NUL, ^L for a form feed, ^? for DEL.
void PageLayout::print_caret_form(unsigned char byte) {
  print(U'^', true);
  print(static_cast<char32_t>(byte ^ 0x40), true);
  ++shown_controls_;
}

void PageLayout::cut() {
  ++pages_;
  out_.cut();
  page_started_ = false;
  page_start_ = taken_;
}

PrintedStream lay_out(std::string_view bytes) {
  PrintedStream out;
  PageLayout layout([&out](const PrintedPage& page) { out.pages.push_back(page); });
  // A line too long ends the stream where it stands, as the tool ends there.
  (void)layout.feed(bytes);
  layout.finish();
  out.shown_controls = layout.shown_controls();
  return out;
}

}  // namespace kv::tool::preview
