#include "platform/terminal_negotiation.h"

namespace kv {
namespace {

// Length of a reply "ESC [ ? digits-and-semicolons final" at the start of `bytes` with `final`
// being 'u' or 'c', or 0.
size_t reply_length(std::string_view bytes, char* final_byte) {
  if (bytes.substr(0, 3) != "\x1b[?") return 0;
  for (size_t i = 3; i < bytes.size(); ++i) {
    char c = bytes[i];
    if ((c >= '0' && c <= '9') || c == ';') continue;
    if (c != 'u' && c != 'c') return 0;
    *final_byte = c;
    return i + 1;
  }
  return 0;
}

}  // namespace

KeyboardReplies scan_keyboard_replies(std::string_view bytes) {
  KeyboardReplies replies;
  size_t i = 0;
  while (i < bytes.size()) {
    char final_byte = 0;
    size_t length = reply_length(bytes.substr(i), &final_byte);
    if (length == 0) {
      replies.keys += bytes[i++];
      continue;
    }
    if (final_byte == 'u') replies.kitty = true;
    if (final_byte == 'c') replies.attributes = true;
    i += length;
  }
  return replies;
}

}  // namespace kv
