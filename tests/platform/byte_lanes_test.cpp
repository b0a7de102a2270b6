// The word-at-a-time tests answer as a byte at a time would: every byte value at every place of
// texts of every length up to three words, on its own and among bytes that pass.
#include "platform/byte_lanes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace kv {
namespace {

bool control_bytewise(std::string_view text) {
  for (unsigned char c : text) {
    if (cp437::is_control(c)) return true;
  }
  return false;
}

bool not_plain_bytewise(std::string_view text, char a, char b) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E || c == static_cast<unsigned char>(a) ||
        c == static_cast<unsigned char>(b)) {
      return true;
    }
  }
  return false;
}

TEST(ByteLanes, EveryByteAtEveryPlaceAnswersAsAByteAtATime) {
  for (size_t length = 0; length <= 24; ++length) {
    for (char fill : {'A', ' ', '~'}) {
      const std::string passing(length, fill);
      EXPECT_FALSE(lanes::any_control(passing)) << length;
      EXPECT_FALSE(lanes::any_but_printable_ascii(passing, ',', '"')) << length;
      for (size_t at = 0; at < length; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
          std::string text = passing;
          text[at] = static_cast<char>(byte);
          ASSERT_EQ(lanes::any_control(text), control_bytewise(text))
              << "byte " << byte << " at " << at << " of " << length;
          ASSERT_EQ(lanes::any_but_printable_ascii(text, ',', '"'),
                    not_plain_bytewise(text, ',', '"'))
              << "byte " << byte << " at " << at << " of " << length;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kv
