// The B+tree key file against std::set: random inserts and removals with a small page cache,
// the tree checked whole along the way, and bulk building.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/key_file.h"
#include "tests/support/device_error_doubles.h"
#include "tests/support/memory_file_io.h"

namespace kv {
namespace {

using testing::RetryingDeviceErrors;

// The resize cuts as well as pads: at length 2 a drawn 437 becomes "43", so short keys repeat
// often, while longer ones are filled with blanks.
std::string random_key(std::mt19937& rng, size_t length, int spread) {
  std::string k = std::to_string(rng() % spread);
  k.resize(length, ' ');
  return k;
}

// Callers compare the result with sorted lists, so verify must hand the entries over in key order
// as well as find no problem.
std::vector<std::string> all_entries(KeyFile& key) {
  std::vector<std::string> out;
  auto problems = key.verify([&](const std::string& e) { out.push_back(e); });
  EXPECT_TRUE(problems.empty()) << problems.front();
  return out;
}

struct TreeCase {
  uint16_t key_length;
  int spread;
  int operations;
};

TEST(KeyFile, FollowsASetThroughRandomInsertsAndRemovals) {
  const TreeCase cases[] = {{60, 3000, 30000}, {2, 500, 20000}, {200, 100000, 8000}};
  for (const auto& tc : cases) {
    MemoryFileIo io;
    RetryingDeviceErrors device;
    KeyFile::create(io, device, "K", tc.key_length, {}, KeyStamp{1});
    std::set<std::string> model;
    std::mt19937 rng(tc.key_length);
    uint32_t next_record = 1;
    {
      KeyFile key(io, device, "K", 8);
      for (int i = 0; i < tc.operations; ++i) {
        // Three steps in four insert during the first half and one in four during the second, so
        // the tree first grows and then shrinks back; 30000 steps gain about 7500 entries and lose
        // about as many. An empty model forces an insert.
        bool grow = i < tc.operations / 2 ? rng() % 4 != 0 : rng() % 4 == 0;
        if (grow || model.empty()) {
          // A fresh record number makes each entry unique even where the key repeats, so the set
          // and the tree count alike.
          std::string e = make_entry(random_key(rng, tc.key_length, tc.spread), next_record++);
          key.reserve_for_insert();
          key.insert(e);
          model.insert(e);
        } else {
          // Stored record numbers start at 1, so number 0 sorts ahead of the key's own entries.
          // The search gives the first entry of that key, or else the next one above, and past the
          // end it wraps to the lowest.
          auto it = model.lower_bound(make_entry(random_key(rng, tc.key_length, tc.spread), 0));
          if (it == model.end()) it = model.begin();
          // The tree goes first: erasing from the set ends the life of the entry the iterator
          // points to.
          key.erase(*it);
          model.erase(it);
        }
        if (i % 997 == 0) {
          ASSERT_EQ(all_entries(key), std::vector<std::string>(model.begin(), model.end()));
        }
        std::string probe = make_entry(random_key(rng, tc.key_length, tc.spread), rng() % 50);
        // The probe need not be stored. after() must give the first entry strictly above it, as
        // upper_bound does, and before() the last one strictly below, which is the one preceding
        // lower_bound.
        auto after_it = model.upper_bound(probe);
        auto found = key.after(probe);
        ASSERT_EQ(found.has_value(), after_it != model.end()) << i;
        if (found) {
          ASSERT_EQ(*found, *after_it);
        }
        auto before_found = key.before(probe);
        auto lb = model.lower_bound(probe);
        ASSERT_EQ(before_found.has_value(), lb != model.begin()) << i;
        if (before_found) {
          ASSERT_EQ(*before_found, *std::prev(lb));
        }
      }
      ASSERT_EQ(key.entries(), model.size());
      // The clean mark and generation 7 given here are what the reopened file must show.
      key.close(true, KeyStamp{7});
    }
    KeyFile again(io, device, "K", 8);
    EXPECT_TRUE(again.header().clean);
    EXPECT_EQ(again.header().generation, 7u);
    EXPECT_EQ(all_entries(again), std::vector<std::string>(model.begin(), model.end()));
    if (!model.empty()) {
      EXPECT_EQ(*again.first(), *model.begin());
      EXPECT_EQ(*again.last(), *model.rbegin());
    }
  }
}

TEST(KeyFile, RemovingEveryEntryShrinksTheTreeToOneLeaf) {
  MemoryFileIo io;
  RetryingDeviceErrors device;
  KeyFile::create(io, device, "K", 60, {}, KeyStamp{1});
  KeyFile key(io, device, "K");
  std::vector<std::string> entries;
  for (uint32_t n = 1; n <= 5000; ++n)
    entries.push_back(make_entry(std::string(60, 'A' + n % 26), n));
  for (const auto& e : entries) key.insert(e);
  // Makes sure the erasures below start from a tree of several levels, so that whole levels have
  // to go.
  EXPECT_GE(key.header().height, 3);
  for (const auto& e : entries) key.erase(e);
  EXPECT_EQ(key.header().height, 1);
  EXPECT_FALSE(key.first().has_value());
  EXPECT_FALSE(key.last().has_value());
  EXPECT_TRUE(all_entries(key).empty());
}

TEST(KeyFile, BulkBuildGivesTheSameTreeContents) {
  // With 60-byte keys a leaf holds 63 entries, so 62, 63 and 64 lie just below, at and just above
  // one full leaf.
  for (size_t count : {0u, 1u, 62u, 63u, 64u, 5000u, 65536u}) {
    MemoryFileIo io;
    RetryingDeviceErrors device;
    std::vector<std::string> sorted;
    // All keys are equal, so the record number alone sets the order; counting upwards gives build
    // the sorted input it is passed.
    for (uint32_t n = 1; n <= count; ++n) sorted.push_back(make_entry(std::string(60, 'K'), n));
    KeyFile::build(io, device, "K", 60, {false, true}, KeyStamp{3}, sorted);
    EXPECT_FALSE(io.file("K.NEW").has_value());
    KeyFile key(io, device, "K");
    EXPECT_EQ(key.header().attributes, (KeyAttributes{false, true}));
    EXPECT_EQ(key.header().generation, 3u);
    EXPECT_EQ(all_entries(key), sorted) << count;
    if (count) {
      EXPECT_EQ(*key.last(), sorted.back());
      // Record number 0 sorts below all the built entries, so the insert goes to the very front of
      // the tree, which must still verify whole.
      std::string extra = make_entry(std::string(60, 'K'), 0);
      key.insert(extra);
      EXPECT_EQ(*key.first(), extra);
      EXPECT_TRUE(key.verify([](const std::string&) {}).empty());
    }
  }
}

TEST(KeyFile, FirstWithKeyFindsTheLowestRecordNumber) {
  MemoryFileIo io;
  RetryingDeviceErrors device;
  KeyFile::create(io, device, "K", 2, {}, KeyStamp{1});
  KeyFile key(io, device, "K");
  key.insert(make_entry("AB", 9));
  key.insert(make_entry("AB", 4));
  key.insert(make_entry("AC", 1));
  EXPECT_EQ(entry_record_number(*key.first_with_key("AB")), 4u);
  // "AA" sorts just ahead of the stored keys: the search must not pass off the next entry, one of
  // "AB", as a match.
  EXPECT_FALSE(key.first_with_key("AA").has_value());
  // Erasing takes the exact entry, number included. Number 5 lies between the stored 4 and 9 but
  // is not held, so it throws.
  EXPECT_THROW(key.erase(make_entry("AB", 5)), FileError);
}

}  // namespace
}  // namespace kv
