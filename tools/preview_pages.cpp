#include "tools/preview_pages.h"

#include "platform/cp437.h"

namespace kv::tool::preview {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCondensedOn = 0x0F;   // SI after ESC
constexpr unsigned char kCondensedOff = 0x12;  // DC2 after ESC
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
using cp437::is_control;

}  // namespace

void PageLayout::feed(std::string_view bytes) {
  for (char c : bytes) take(static_cast<unsigned char>(c));
}

void PageLayout::finish() {
  if (escape_pending_) {
    escape_pending_ = false;
    print_caret_form(kEsc);
  }
  if (page_started_) cut();
}

void PageLayout::take(unsigned char byte) {
  if (escape_pending_) {
    escape_pending_ = false;
    if (byte == kCondensedOn || byte == kCondensedOff) {
      pitch_ = byte == kCondensedOn ? Pitch::kCondensed : Pitch::kNormal;
      return;
    }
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
  page();
  if (++line_ == kLinesPerPage) {
    line_ = 0;
    cut();
  }
}

void PageLayout::print(char32_t glyph, bool shown_control) {
  page().lines[line_].cells.push_back({x_, pitch_, glyph, shown_control});
  x_ += pitch_units(pitch_);
}

// ^ and the letter of the control byte: ^@ for NUL, ^L for a form feed, ^? for DEL.
void PageLayout::print_caret_form(unsigned char byte) {
  print(U'^', true);
  print(static_cast<char32_t>(byte ^ 0x40), true);
  ++shown_controls_;
}

PrintedPage& PageLayout::page() {
  page_started_ = true;
  return page_;
}

// The page handed on and the paper made blank again; the lines keep their cells' memory.
void PageLayout::cut() {
  ++pages_;
  page_done_(page_);
  for (PrintedLine& line : page_.lines) line.cells.clear();
  page_started_ = false;
}

PrintedStream lay_out(std::string_view bytes) {
  PrintedStream out;
  PageLayout layout([&out](const PrintedPage& page) { out.pages.push_back(page); });
  layout.feed(bytes);
  layout.finish();
  out.shown_controls = layout.shown_controls();
  return out;
}

}  // namespace kv::tool::preview
