// Tests over many bytes at once: eight bytes read as one 64-bit word, each byte a lane, so that
// a whole text field is looked at in a few steps (the export and the listings look at every
// field of every album). Each test says whether any byte of the text is of a kind; none has a
// branch a byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kv::lanes {

constexpr uint64_t every(uint8_t byte) {
  return 0x0101010101010101ull * byte;
}
// Non-zero when some lane is below `n` (n at most 0x80).
constexpr uint64_t below(uint64_t word, uint8_t n) {
  return (word - every(n)) & ~word & every(0x80);
}
// Non-zero when some lane is `byte`.
constexpr uint64_t equal(uint64_t word, uint8_t byte) {
  return below(word ^ every(byte), 1);
}

// Whether `test(word)` is non-zero for any word of the text. The last word is the text's last
// eight bytes, overlapping the one before (a byte tested twice changes no answer); a text
// shorter than a word is padded with `pad`, a byte the test passes over.
template <typename Test>
bool any(std::string_view text, uint8_t pad, Test test) {
  const size_t size = text.size();
  uint64_t word;
  if (size < 8) {
    unsigned char bytes[8];
    std::memset(bytes, pad, 8);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(text[i]);
    std::memcpy(&word, bytes, 8);
    return test(word) != 0;
  }
  uint64_t found = 0;
  for (size_t at = 0; at + 8 < size; at += 8) {
    std::memcpy(&word, text.data() + at, 8);
    found |= test(word);
  }
  std::memcpy(&word, text.data() + size - 8, 8);
  return (found | test(word)) != 0;
}

// A byte that a printer takes as a control code: 0x00 to 0x1F and 0x7F (cp437::is_control).
inline bool any_control(std::string_view text) {
  return any(text, ' ', [](uint64_t w) { return below(w, 0x20) | equal(w, 0x7F); });
}

// A byte that is not printable ASCII (0x20 to 0x7E), or is one of `a` and `b`.
inline bool any_but_printable_ascii(std::string_view text, uint8_t a, uint8_t b) {
  return any(text, ' ', [a, b](uint64_t w) {
    return below(w, 0x20) | (w & every(0x80)) | equal(w, 0x7F) | equal(w, a) | equal(w, b);
  });
}

}  // namespace kv::lanes
