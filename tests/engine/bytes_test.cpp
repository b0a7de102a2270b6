// Each integer coding against the bytes it must give, and the key order of signed integers: the
// byte order of their codes is the order of the numbers.
#include "engine/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kv {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Bytes, EachCodingGivesItsBytesAndReadsThemBack) {
  Bytes b(8);
  // The buffer is reused from here on, and a shorter coding leaves old bytes behind it, so each
  // comparison takes only the bytes just written.
  bytes::put16(b.data(), 0x1234);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 2), (Bytes{0x34, 0x12}));
  EXPECT_EQ(bytes::get16(b.data()), 0x1234);
  bytes::put32(b.data(), 0x89ABCDEF);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0xEF, 0xCD, 0xAB, 0x89}));
  EXPECT_EQ(bytes::get32(b.data()), 0x89ABCDEFu);
  bytes::put64(b.data(), 0x0102030405060708);
  EXPECT_EQ(b, (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(bytes::get64(b.data()), 0x0102030405060708u);
  // Reads the bytes put64 left, 8 down to 1, from the other end: the first byte is now the
  // highest.
  EXPECT_EQ(bytes::get64be(b.data()), 0x0807060504030201u);
  bytes::put16be(b.data(), 0x1234);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 2), (Bytes{0x12, 0x34}));
  EXPECT_EQ(bytes::get16be(b.data()), 0x1234);
  bytes::put32be(b.data(), 0x89ABCDEF);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x89, 0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(bytes::get32be(b.data()), 0x89ABCDEFu);
}

TEST(Bytes, SignedIntegersInKeyOrderSortAsTheNumbers) {
  struct Case {
    int16_t number;
    Bytes code;
  };
  // The code is the number plus 32768, high byte first: -256 gives 32512, or 7F 00, and 255 gives
  // 33023, or 80 FF. Keep the rows in rising order, as the check after the loop relies on it.
  const Case cases[] = {{-32768, {0x00, 0x00}}, {-256, {0x7F, 0x00}}, {-1, {0x7F, 0xFF}},
                        {0, {0x80, 0x00}},      {1, {0x80, 0x01}},    {255, {0x80, 0xFF}},
                        {256, {0x81, 0x00}},    {32767, {0xFF, 0xFF}}};
  std::vector<Bytes> codes;
  for (const auto& c : cases) {
    Bytes b(2);
    bytes::put16_ordered(b.data(), c.number);
    EXPECT_EQ(b, c.code) << c.number;
    EXPECT_EQ(bytes::get16_ordered(b.data()), c.number);
    codes.push_back(b);
  }
  // Vectors of uint8_t compare byte by byte, unsigned, from the front.
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
}

}  // namespace
}  // namespace kv
