#include "engine/key_sort.h"

#include <array>

namespace kv::key_sort {
namespace {

// Below this many items a comparison sort is quicker than counting.
constexpr size_t kCountedFrom = 96;

uint8_t byte_of(const Keyed& k, int byte) {
  return static_cast<uint8_t>(k.bytes >> (8 * byte));
}

// `items` alike in their bytes above `byte` (7 the first of the eight, 0 the last), ordered by
// the rest: counted into place on `byte`, then each value's run on the bytes after it.
void order_from(std::span<Keyed> items, std::span<Keyed> scratch, int byte) {
  for (; byte >= 0; --byte) {
    if (items.size() < kCountedFrom) {
      std::sort(items.begin(), items.end(), [](const Keyed& a, const Keyed& b) {
        return a.bytes != b.bytes ? a.bytes < b.bytes : a.place < b.place;
      });
      return;
    }
    std::array<uint32_t, 257> starts{};
    for (const Keyed& k : items) ++starts[byte_of(k, byte) + 1];
    if (starts[byte_of(items[0], byte) + 1] == items.size()) continue;  // one value: next byte
    for (size_t v = 1; v < starts.size(); ++v) starts[v] += starts[v - 1];
    std::array<uint32_t, 256> next;
    std::copy_n(starts.begin(), 256, next.begin());
    for (const Keyed& k : items) scratch[next[byte_of(k, byte)]++] = k;  // stable
    std::copy(scratch.begin(), scratch.begin() + items.size(), items.begin());
    for (size_t v = 0; v < 256; ++v) {
      const uint32_t from = starts[v], count = starts[v + 1] - starts[v];
      if (count > 1) order_from(items.subspan(from, count), scratch.subspan(from, count), byte - 1);
    }
    return;
  }
}

}  // namespace

void order_by_bytes(std::span<Keyed> items, std::span<Keyed> scratch) {
  order_from(items, scratch, 7);
}

}  // namespace kv::key_sort
