// sort_keys against a stable sort by memcmp of the same keys, on the inputs that break a radix
// sort made by hand: every key alike, keys that differ only in their last byte, long shared
// prefixes (the names of a collection of numbered groups), every byte value in every position
// (0x00 and 0xFF beside the blank), blanks against short names, and sizes on both sides of the
// point where a run is sorted by comparison, and of the eight-byte steps of a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/key_sort.h"

namespace kv {
namespace {

// `count` keys of `length` bytes, one after another.
struct Keys {
  size_t length;
  std::vector<uint8_t> bytes;
  uint32_t count() const { return static_cast<uint32_t>(bytes.size() / length); }
  const uint8_t* at(uint32_t i) const { return bytes.data() + size_t{i} * length; }
  void add(const std::string& key) {
    std::string padded = key;
    padded.resize(length, ' ');
    bytes.insert(bytes.end(), padded.begin(), padded.end());
  }
};

std::vector<uint32_t> expected_order(const Keys& keys) {
  std::vector<uint32_t> order(keys.count());
  for (uint32_t i = 0; i < keys.count(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(keys.at(a), keys.at(b), keys.length) < 0;
  });
  return order;
}

std::vector<uint32_t> sorted(const Keys& keys) {
  return sort_keys(keys.count(), keys.length, [&](uint32_t i) { return keys.at(i); });
}

using Maker = void (*)(Keys&, size_t count, std::mt19937& rng);

struct SortCase {
  const char* what;
  size_t length;
  Maker make;
};

void all_alike(Keys& keys, size_t count, std::mt19937&) {
  for (size_t i = 0; i < count; ++i) keys.add("GREATEST HITS");
}

void last_byte_differs(Keys& keys, size_t count, std::mt19937& rng) {
  for (size_t i = 0; i < count; ++i) {
    std::string key(keys.length, 'A');
    key.back() = static_cast<char>(rng() % 256);
    keys.add(key);
  }
}

// 400 groups "GROUP 0001", albums "ALBUM 01234" or "GREATEST HITS", a name of 30 bytes and an
// album name after it, as the name key holds them.
void numbered_groups(Keys& keys, size_t count, std::mt19937& rng) {
  char name[64];
  for (size_t i = 0; i < count; ++i) {
    const unsigned group = rng() % 400 + 1, album = rng() % 100000;
    if (rng() % 8 == 0) {
      std::snprintf(name, sizeof name, "GROUP %04u%20sGREATEST HITS", group, "");
    } else {
      std::snprintf(name, sizeof name, "GROUP %04u%20sALBUM %05u", group, "", album);
    }
    keys.add(name);
  }
}

void every_byte_value(Keys& keys, size_t count, std::mt19937& rng) {
  for (size_t i = 0; i < count; ++i) {
    std::string key(keys.length, '\0');
    for (char& c : key) c = static_cast<char>(rng() % 4 == 0 ? 0xFF : rng() % 256);
    keys.add(key);
  }
}

// A byte of every value at every position, the rest alike: the whole range, a position at a time.
void each_byte_at_each_place(Keys& keys, size_t, std::mt19937&) {
  for (size_t at = 0; at < keys.length; ++at) {
    for (int value = 255; value >= 0; --value) {
      std::string key(keys.length, ' ');
      key[at] = static_cast<char>(value);
      keys.add(key);
    }
  }
}

// Blank names, names of one letter, names that end where a longer one goes on, and names that
// hold a byte below the blank (which sorts before the padding).
void blanks_and_short_names(Keys& keys, size_t count, std::mt19937& rng) {
  const std::string names[] = {"",
                               " ",
                               "A",
                               "AB",
                               "A B",
                               "A\x01",
                               "A\x1F",
                               "AB ",
                               "A",
                               std::string(keys.length, ' '),
                               std::string(keys.length, 'Z')};
  for (size_t i = 0; i < count; ++i) keys.add(names[rng() % std::size(names)]);
}

// Names of a few common beginnings ("THE ", "THE B") and random ends.
void shared_beginnings(Keys& keys, size_t count, std::mt19937& rng) {
  const char* const starts[] = {"THE ", "THE B", "THE BEA", "THE BEAT", "THE BEATS OF"};
  for (size_t i = 0; i < count; ++i) {
    std::string name = starts[rng() % std::size(starts)];
    for (size_t letters = rng() % 12; letters > 0; --letters) name += 'A' + rng() % 3;
    keys.add(name);
  }
}

TEST(KeySort, GivesTheOrderOfAStableSortByTheBytes) {
  const SortCase cases[] = {
      {"every key alike", 60, all_alike},
      {"keys that differ in their last byte", 60, last_byte_differs},
      {"numbered groups and albums", 60, numbered_groups},
      {"every byte value", 60, every_byte_value},
      {"every byte value at every place", 13, each_byte_at_each_place},
      {"blanks against short names", 60, blanks_and_short_names},
      {"shared beginnings", 60, shared_beginnings},
      {"shared beginnings, a key of 6 bytes", 6, shared_beginnings},
      {"shared beginnings, a key of 8 bytes", 8, shared_beginnings},
      {"shared beginnings, a key of 9 bytes", 9, shared_beginnings},
      {"shared beginnings, a key of 64 bytes", 64, shared_beginnings},
      {"every byte value, a key of one byte", 1, every_byte_value},
  };
  for (const SortCase& c : cases) {
    for (size_t count : {0, 1, 2, 95, 96, 97, 1000, 20000}) {
      Keys keys{c.length, {}};
      std::mt19937 rng(static_cast<unsigned>(count * 31 + c.length));
      c.make(keys, count, rng);
      EXPECT_EQ(sorted(keys), expected_order(keys)) << c.what << ", " << keys.count() << " keys";
    }
  }
}

}  // namespace
}  // namespace kv
