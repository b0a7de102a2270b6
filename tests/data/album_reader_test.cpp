// Every album read in name order comes in NAMEKEY's order: the 60 bytes of NAME and ALBUM as
// they stand, then the order added, whatever parts the names share (the first sixteen bytes and
// more, a short name and the first bytes of its album name, the whole of both).
#include "data/album_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/catalogue_fixture.h"

namespace kv {
namespace {

using testing::MemoryCatalogue;

TEST(AlbumReader, NameOrderIsTheKeysOrderWhateverTheNamesShare) {
  const std::vector<std::string> names = {
      "A",
      "ABBA",
      "SIXTEEN LETTERS!",                // a name of exactly sixteen bytes
      "SIXTEEN LETTERS!A",               // the same sixteen, then more
      "SIXTEEN LETTERS! B",              // the same sixteen, a blank, more
      "THE VERY LONG NAME OF A BAND A",  // thirty bytes, differing at the last
      "THE VERY LONG NAME OF A BAND B",
      "THE VERY LONG NAME OF A BAND",
      "THE VERY LONG NAME OF A BANDIT",
      "Zappa",
      "zappa",
  };
  const std::vector<std::string> titles = {
      "SUMMER RAIN", "SUMMER ROAD", "SUMMER R", "SUMMER", "", "A", "SUMMER RAIN TWO"};
  std::mt19937 rng(7);
  std::vector<AlbumRecord> added;
  for (int16_t tape = 1; tape <= 600; ++tape) {
    std::string title = titles[rng() % titles.size()];
    if (title.empty()) title.assign(1, 'X');
    added.push_back(testing::album(tape, names[rng() % names.size()], title));
  }
  MemoryCatalogue m;
  m.add(added);
  m.c().close_all();

  auto key_of = [](const AlbumRecord& a) {
    std::string key(a.NAME.view());  // appended to: of a + b, g++ 12 -O3 warns a false -Wrestrict
    key.append(a.ALBUM.view());
    return key;
  };
  std::vector<AlbumRecord> expected = added;
  std::stable_sort(
      expected.begin(), expected.end(),
      [&](const AlbumRecord& a, const AlbumRecord& b) { return key_of(a) < key_of(b); });
  std::vector<AlbumRecord> read;
  testing::RetryingDeviceErrors device;
  EXPECT_FALSE(read_albums(m.io, device, "", AlbumOrder::kName, [&](const AlbumRecord& a) {
                 read.push_back(a);
               }).any());
  ASSERT_EQ(read.size(), expected.size());
  for (size_t i = 0; i < read.size(); ++i) {
    ASSERT_EQ(read[i], expected[i]) << "album " << i << ": " << read[i].NAME.str() << " / "
                                    << read[i].ALBUM.str() << ", tape " << read[i].TAPENUM;
  }
}

}  // namespace
}  // namespace kv
