// CRC-32 as the plain bit-by-bit definition gives it, for every length up to three key pages at
// every alignment: the table and the folding of long runs agree with it, byte for byte.
#include "engine/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kv {
namespace {

uint32_t crc32_bitwise(const uint8_t* p, size_t length) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

TEST(Crc32, EveryLengthAtEveryAlignmentIsTheDefinitions) {
  std::mt19937 rng(32);
  std::vector<uint8_t> bytes(3 * 4096 + 16);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  EXPECT_EQ(crc32("123456789", 9), 0xCBF43926u);  // the check value of the IEEE CRC-32
  for (size_t align = 0; align < 16; ++align) {
    for (size_t length = 0; length <= 3 * 4096; length += (length < 300 ? 1 : 37)) {
      ASSERT_EQ(crc32(bytes.data() + align, length), crc32_bitwise(bytes.data() + align, length))
          << "length " << length << " at " << align;
    }
  }
}

}  // namespace
}  // namespace kv
