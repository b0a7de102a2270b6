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

// The printer head as the bytes move it.
class Head {
 public:
  explicit Head(PrintedStream& out) : out_(out) {}

  void condensed(bool on) { pitch_ = on ? Pitch::kCondensed : Pitch::kNormal; }
  void carriage_return() { x_ = 0; }
  void line_feed() {
    page();
    if (++line_ == kLinesPerPage) {
      line_ = 0;
      page_started_ = false;
    }
  }
  void print(char32_t glyph, bool shown_control = false) {
    page().lines[line_].cells.push_back({x_, pitch_, glyph, shown_control});
    x_ += pitch_units(pitch_);
  }
  // ^ and the letter of the control byte: ^@ for NUL, ^L for a form feed, ^? for DEL.
  void print_caret_form(unsigned char byte) {
    print(U'^', true);
    print(static_cast<char32_t>(byte ^ 0x40), true);
    ++out_.shown_controls;
  }

 private:
  PrintedPage& page() {
    if (!page_started_) {
      out_.pages.emplace_back();
      page_started_ = true;
    }
    return out_.pages.back();
  }

  PrintedStream& out_;
  Pitch pitch_ = Pitch::kNormal;
  int x_ = 0;
  int line_ = 0;
  bool page_started_ = false;
};

}  // namespace

PrintedStream lay_out(std::string_view bytes) {
  PrintedStream out;
  Head head(out);
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    auto next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    if (byte == kEsc && i + 1 < bytes.size() && (next == kCondensedOn || next == kCondensedOff)) {
      head.condensed(next == kCondensedOn);
      ++i;
    } else if (byte == kLineFeed) {
      head.line_feed();
    } else if (byte == kCarriageReturn) {
      head.carriage_return();
    } else if (is_control(byte)) {
      head.print_caret_form(byte);
    } else {
      head.print(cp437::to_unicode(byte));
    }
  }
  return out;
}

}  // namespace kv::tool::preview
