/*
 * Rewrites UTF-8 text so that characters a terminal would obey appear as codes, both for a single
 * string and for everything written to a stream. shown_controls steps through the text one
 * sequence at a time, and a byte that decode rejects is shown as hex. ControlShowingBuffer gathers
 * output in pending_ and passes it on in write_lines, at a line feed or a flush, so that a
 * character split between two writes is joined before it is decoded.
 */
#include "platform/shown_controls.h"

#include <cstdio>

namespace kv {
namespace {

bool acts_on_the_terminal(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// The length of the UTF-8 sequence that `lead` begins, 0 for a byte that begins none.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could begin only overlong forms, so they count as no lead.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point of the whole sequence at `text`'s start of `length` bytes, or nothing for an
// overlong, surrogate, out-of-range or broken one.
bool decode(std::string_view text, size_t length, char32_t& cp) {
  if (length == 0 || text.size() < length) return false;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The mask drops the length bits of the lead: for E2 82 AC it is 0x0F, leaving 2, and the loop
  // goes on to 0x82 and then 0x20AC.
  cp = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (next & 0x3F);
  }
  // Indexed by length: E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp >= kSmallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

void append_code(std::string& out, const char* format, unsigned value) {
  char code[12];
  std::snprintf(code, sizeof code, format, value);
  out += code;
}

}  // namespace

std::string shown_controls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const size_t length = sequence_length(static_cast<unsigned char>(utf8[i]));
    char32_t cp = 0;
    if (!decode(utf8.substr(i), length, cp)) {
      append_code(out, "\\x%02X", static_cast<unsigned char>(utf8[i]));
      // Only one byte is passed over, so a good character right after a broken lead survives: E2
      // 41 becomes \xE2A.
      ++i;
      continue;
    }
    if (acts_on_the_terminal(cp)) {
      append_code(out, "U+%04X", static_cast<unsigned>(cp));
    } else {
      out.append(utf8.substr(i, length));
    }
    i += length;
  }
  return out;
}

ControlShowingBuffer::~ControlShowingBuffer() {
  write_lines(true);
  if (!pending_.empty()) {  // a character's start whose rest never came
    const std::string shown = shown_controls(pending_);
    out_->sputn(shown.data(), static_cast<std::streamsize>(shown.size()));
  }
  out_->pubsync();
}

ControlShowingBuffer::int_type ControlShowingBuffer::overflow(int_type c) {
  // An eof carries no character to write; anything but eof reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize ControlShowingBuffer::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<size_t>(n));
  if (pending_.find('\n') != std::string::npos) write_lines(false);
  return n;
}

int ControlShowingBuffer::sync() {
  write_lines(true);
  return out_->pubsync();
}

void ControlShowingBuffer::write_lines(bool at_flush) {
  size_t end = pending_.rfind('\n');
  end = end == std::string::npos ? 0 : end + 1;
  if (at_flush) {
    // Keep back the start of a character cut by the flush, to be shown whole with its rest.
    end = pending_.size();
    // An unfinished character has at most three bytes. With E2 82 at the end, back reaches 2, the
    // lead wants 3, and both bytes stay in pending_.
    for (size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
      const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
      if ((byte & 0xC0) != 0x80) {
        if (sequence_length(byte) > back) end = pending_.size() - back;
        break;
      }
    }
  }
  std::string shown;
  for (size_t start = 0; start < end;) {
    size_t line_end = pending_.find('\n', start);
    line_end = line_end == std::string::npos || line_end >= end ? end : line_end;
    shown += shown_controls(std::string_view(pending_).substr(start, line_end - start));
    // Added here because shown_controls would turn the line feed into U+000A.
    if (line_end < end) shown += '\n';
    start = line_end + 1;
  }
  out_->sputn(shown.data(), static_cast<std::streamsize>(shown.size()));
  pending_.erase(0, end);
}

}  // namespace kv
