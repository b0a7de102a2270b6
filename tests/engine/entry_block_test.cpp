// The order a block of key entries is put in, against a plain sort of the same entries, on both
// sides of the size from which entries are counted into place by their first two bytes: names
// that share their first letters (long runs of one first-two-bytes value), numbers that are all
// different, and numbers that repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/bytes.h"
#include "engine/entry_block.h"
#include "engine/file_declaration.h"

namespace kv {
namespace {

// Records of 64 bytes: a 16-bit number, then two texts of 30; one key of the number, one of
// both texts.
constexpr size_t kNumber = 0, kName = 2, kTitle = 32, kRecordLength = 64;
const KeyDeclaration kKeys[] = {
    {"NUMBERKEY", {{kNumber, 2, true}}, {}},
    {"NAMEKEY", {{kName, 30, false}, {kTitle, 30, false}}, {}},
};

struct SortCase {
  const char* what;
  size_t key;  // 0 the number, 1 the names
  size_t records;
  int number_spread;  // numbers drawn from 1..spread; 0 for distinct numbers in shuffled order
};

std::vector<uint8_t> record_of(int16_t number, const std::string& name) {
  std::vector<uint8_t> bytes(kRecordLength, ' ');
  bytes::put16(bytes.data() + kNumber, static_cast<uint16_t>(number));
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 30), bytes.begin() + kName);
  const std::string title = name.substr(0, 3);
  std::copy(title.begin(), title.end(), bytes.begin() + kTitle);
  return bytes;
}

TEST(EntryBlock, SortedGivesTheOrderOfAPlainSort) {
  const SortCase cases[] = {
      {"a few names", 1, 40, 0},
      {"names, just below the counted size", 1, 4095, 0},
      {"names, the counted size", 1, 4096, 0},
      {"many names", 1, 20000, 0},
      {"many distinct numbers", 0, 32767, 0},
      {"many repeated numbers", 0, 9000, 300},
  };
  for (const auto& c : cases) {
    const KeyDeclaration& key = kKeys[c.key];
    EntryBlock block(key.length() + 4u);
    std::mt19937 rng(static_cast<unsigned>(c.records));
    std::vector<int16_t> numbers(c.records);
    for (size_t i = 0; i < c.records; ++i) {
      numbers[i] = static_cast<int16_t>(c.number_spread ? 1 + rng() % c.number_spread : i + 1);
    }
    if (!c.number_spread) std::shuffle(numbers.begin(), numbers.end(), rng);
    for (size_t i = 0; i < c.records; ++i) {
      std::string name = "THE ";  // most names share their first two bytes
      for (int letter = 0; letter < 6; ++letter) name += static_cast<char>('A' + rng() % 26);
      block.add(key, record_of(numbers[i], name).data(), static_cast<uint32_t>(i + 1));
    }

    std::vector<std::string> expected;
    for (size_t i = 0; i < block.count(); ++i) {
      expected.emplace_back(reinterpret_cast<const char*>(block.at(i)), block.length());
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got;
    for (uint32_t i : block.sorted()) {
      got.emplace_back(reinterpret_cast<const char*>(block.at(i)), block.length());
    }
    EXPECT_EQ(got, expected) << c.what;
  }
}

}  // namespace
}  // namespace kv
