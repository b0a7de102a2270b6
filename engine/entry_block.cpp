#include "engine/entry_block.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/bytes.h"

namespace kv {

void EntryBlock::add(const KeyDeclaration& key, const uint8_t* record, uint32_t number) {
  if ((count_ & (kPerChunk - 1)) == 0) {
    chunks_.emplace_back();
    chunks_.back().reserve(kPerChunk * length_);
  }
  std::string& chunk = chunks_.back();
  key.append_value(record, chunk);
  chunk.resize(chunk.size() + 4);
  bytes::put32be(reinterpret_cast<uint8_t*>(chunk.data()) + chunk.size() - 4, number);
  ++count_;
}

// A few entries (a rebuild of a small catalogue) are sorted as they stand: counting needs a
// table of 65,536 places, which only pays for itself when there are many entries to place.
// Many are put first by their first two bytes, counted into place (stable, so entries of one
// value keep the order of their record numbers, which the batch added rising); then each run of
// equal first bytes by the rest. A key of distinct 16-bit numbers is sorted by the counting alone.
std::vector<uint32_t> EntryBlock::sorted() const {
  constexpr size_t kCountedFrom = 4096;
  const size_t n = count();
  std::vector<uint32_t> order(n);
  if (n < kCountedFrom) {
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [this](uint32_t a, uint32_t b) { return std::memcmp(at(a), at(b), length_) < 0; });
    return order;
  }
  std::vector<uint32_t> starts(65537, 0);
  auto first_two = [this](size_t i) { return bytes::get16be(at(i)); };
  for (size_t i = 0; i < n; ++i) ++starts[first_two(i) + 1];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
  for (uint32_t i = 0; i < n; ++i) order[next[first_two(i)]++] = i;
  for (size_t value = 0; value < 65536; ++value) {
    auto from = order.begin() + starts[value], to = order.begin() + starts[value + 1];
    if (to - from < 2) continue;
    std::sort(from, to, [this](uint32_t a, uint32_t b) {
      return std::memcmp(at(a) + 2, at(b) + 2, length_ - 2) < 0;
    });
  }
  return order;
}

}  // namespace kv
