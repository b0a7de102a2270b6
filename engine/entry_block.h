// The entries of one key for many records, gathered in one block of fixed-length entries and put
// in order without moving them: how a key is built anew (a rebuild, a key held in memory, the
// entries of a bulk append). 64 bytes a record for a key of 60 bytes, and no allocation an entry.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_declaration.h"

namespace kv {

class EntryBlock {
 public:
  explicit EntryBlock(size_t entry_length) : length_(entry_length) { assert(entry_length > 2); }

  // The record's entry: its value under `key`, then the record number.
  void add(const KeyDeclaration& key, const uint8_t* record, uint32_t number);
  void clear() {
    chunks_.clear();
    count_ = 0;
  }

  size_t length() const { return length_; }
  size_t count() const { return count_; }
  const uint8_t* at(size_t i) const {
    return reinterpret_cast<const uint8_t*>(chunks_[i >> kChunkShift].data()) +
           (i & (kPerChunk - 1)) * length_;
  }
  // The entries' positions in key order.
  std::vector<uint32_t> sorted() const;

 private:
  // The entries lie in chunks of kPerChunk: the block grows a chunk at a time, never moving what
  // it holds, so that it takes no more memory than its entries and one chunk (a block that grew
  // by doubling would, for a moment, take three times its entries).
  static constexpr size_t kChunkShift = 10;
  static constexpr size_t kPerChunk = size_t{1} << kChunkShift;
  size_t length_;
  size_t count_ = 0;
  std::vector<std::string> chunks_;
};

}  // namespace kv
