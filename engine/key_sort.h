// Fixed-length keys put in the order of their bytes (as memcmp orders them), keys of equal bytes
// in the order of their places: the entries of a long key (60 bytes of text, whose values may
// share long prefixes such as "THE " or "GROUP 00") and records put in a key's order. The keys are
// read eight bytes at a time into one block beside their places, and the block is counted into
// place on its first byte, each run of one value then on the next byte, and so on (a byte that
// every key of a run holds alike moves nothing; a run of a few keys is sorted by comparison); keys
// whose eight bytes are all alike are then ordered by their next eight, and so on to the end of the
// key. The keys themselves, which lie far apart in memory, are read once for each eight bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <vector>

#include "engine/bytes.h"

namespace kv {

namespace key_sort {

// Eight bytes of a key beside its place.
struct Keyed {
  uint64_t bytes;  // big-endian: compared as numbers, they compare as the bytes do
  uint32_t place;
};

// Orders `items` (and uses `scratch`, as long) by `bytes`, places kept in their order among
// equal bytes (the items come in rising places).
void order_by_bytes(std::span<Keyed> items, std::span<Keyed> scratch);

// The eight bytes of `key` from `from` on, the ones past `length` taken as zero (the same for
// every key, so they decide nothing).
inline uint64_t eight_bytes(const uint8_t* key, size_t from, size_t length) {
  if (from + 8 <= length) return bytes::get64be(key + from);
  uint8_t b[8] = {};
  std::memcpy(b, key + from, std::min<size_t>(8, length - from));
  return bytes::get64be(b);
}

template <typename KeyAt>
void order_run(std::span<Keyed> items, std::span<Keyed> scratch, size_t from, size_t length,
               const KeyAt& key_at) {
  for (Keyed& k : items) k.bytes = eight_bytes(key_at(k.place), from, length);
  order_by_bytes(items, scratch);
  if (from + 8 >= length) return;
  for (size_t i = 0; i < items.size();) {
    size_t j = i + 1;
    while (j < items.size() && items[j].bytes == items[i].bytes) ++j;
    if (j - i > 1)
      order_run(items.subspan(i, j - i), scratch.subspan(i, j - i), from + 8, length, key_at);
    i = j;
  }
}

}  // namespace key_sort

// The places 0 .. count - 1 in the order of their keys: `key_at(place)` gives the `length` bytes
// of a place's key.
template <typename KeyAt>
std::vector<uint32_t> sort_keys(uint32_t count, size_t length, const KeyAt& key_at) {
  std::vector<key_sort::Keyed> items(count), scratch(count);
  for (uint32_t i = 0; i < count; ++i) items[i].place = i;
  if (length > 0) key_sort::order_run(std::span(items), std::span(scratch), 0, length, key_at);
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = items[i].place;
  return order;
}

}  // namespace kv
