// The entries of one key for many records, gathered in one block of fixed-length entries and put
// in order without moving them: how a key is built anew (a rebuild, a key held in memory, the
// entries of an import). 64 bytes an album for NAMEKEY, and no allocation an entry.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

#include "data/declarations.h"

namespace kv {

class EntryBlock {
 public:
  explicit EntryBlock(size_t entry_length) : length_(entry_length) { assert(entry_length > 2); }

  void reserve(size_t entries) { block_.reserve(entries * length_); }
  void clear() { block_.clear(); }
  // The record's entry: its value under `key`, then the record number.
  void add(const KeyDeclaration& key, const uint8_t* record, uint32_t number);

  size_t length() const { return length_; }
  size_t count() const { return block_.size() / length_; }
  const uint8_t* at(size_t i) const {
    return reinterpret_cast<const uint8_t*>(block_.data()) + i * length_;
  }
  // The entries' positions in key order.
  std::vector<uint32_t> sorted() const;

 private:
  size_t length_;
  std::string block_;
};

}  // namespace kv
