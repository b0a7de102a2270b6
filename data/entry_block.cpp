/*
 * Packs key values and record numbers into one block, then sorts positions rather than the entries
 * themselves.
 */
#include "data/entry_block.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "data/bytes.h"

namespace kv {

void EntryBlock::add(const KeyDeclaration& key, const uint8_t* record, uint32_t number) {
  key.append_value(record, block_);
  block_.resize(block_.size() + 4);
  // High byte first, so memcmp puts equal keys in record-number order: 255 (00 FF) before 256 (01
  // 00).
  bytes::put32be(reinterpret_cast<uint8_t*>(block_.data()) + block_.size() - 4, number);
}

std::vector<uint32_t> EntryBlock::sorted() const {
  std::vector<uint32_t> order(count());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [this](uint32_t a, uint32_t b) { return std::memcmp(at(a), at(b), length_) < 0; });
  return order;
}

}  // namespace kv
