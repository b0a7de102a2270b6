#include "engine/entry_block.h"

#include "engine/bytes.h"
#include "engine/key_sort.h"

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

// The entries are all of one length and end in the record number, so no two are alike: their
// order is the order of their bytes (engine/key_sort.h).
std::vector<uint32_t> EntryBlock::sorted() const {
  return sort_keys(static_cast<uint32_t>(count()), length_, [this](uint32_t i) { return at(i); });
}

}  // namespace kv
