// The order a block of key entries is put in, against a plain sort of the same entries, on both
// sides of the size from which entries are counted into place by their first two bytes: names
// that share their first letters (long runs of one first-two-bytes value), tape numbers that
// are all different, and tape numbers that repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "data/album_record.h"
#include "data/declarations.h"
#include "data/entry_block.h"

namespace kv {
namespace {

struct SortCase {
  const char* what;
  size_t key;  // 0 TAPEKEY, 1 NAMEKEY
  size_t albums;
  int tape_spread;  // tapes drawn from 1..spread; 0 for distinct tapes in shuffled order
};

std::vector<uint8_t> record_of(int16_t tape, const std::string& name) {
  AlbumRecord album;
  album.TAPENUM = tape;
  album.NAME = Text<30>(name);
  album.ALBUM = Text<30>(name.substr(0, 3));
  std::vector<uint8_t> bytes(AlbumRecord::kLength);
  encode(album, bytes.data());
  return bytes;
}

TEST(EntryBlock, SortedGivesTheOrderOfAPlainSort) {
  const SortCase cases[] = {
      {"a few names", 1, 40, 0},
      {"names, just below the counted size", 1, 4095, 0},
      {"names, the counted size", 1, 4096, 0},
      {"many names", 1, 20000, 0},
      {"many distinct tapes", 0, 32767, 0},
      {"many repeated tapes", 0, 9000, 300},
  };
  for (const auto& c : cases) {
    const KeyDeclaration& key = album_file_declaration().keys[c.key];
    EntryBlock block(key.length() + 4u);
    std::mt19937 rng(static_cast<unsigned>(c.albums));
    std::vector<int16_t> tapes(c.albums);
    for (size_t i = 0; i < c.albums; ++i) {
      tapes[i] = static_cast<int16_t>(c.tape_spread ? 1 + rng() % c.tape_spread : i + 1);
    }
    if (!c.tape_spread) std::shuffle(tapes.begin(), tapes.end(), rng);
    for (size_t i = 0; i < c.albums; ++i) {
      std::string name = "THE ";  // most names share their first two bytes
      for (int letter = 0; letter < 6; ++letter) name += static_cast<char>('A' + rng() % 26);
      block.add(key, record_of(tapes[i], name).data(), static_cast<uint32_t>(i + 1));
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
