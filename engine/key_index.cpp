/*
 * Joins and splits entries, and answers ordered lookups over entries held in memory. SortedEntries
 * copies them into one block in sorted order, and every search is a binary search for a position,
 * which at() turns into an entry or nothing.
 */
#include "engine/key_index.h"

#include <cstring>

#include "engine/bytes.h"
#include "engine/entry_block.h"

namespace kv {

std::string make_entry(const std::string& key, uint32_t record_number) {
  std::string entry = key;
  entry.resize(key.size() + 4);
  // The high byte comes first, so record 258 ends in 00 00 01 02 and sorts after 257 byte by byte.
  bytes::put32be(reinterpret_cast<uint8_t*>(entry.data()) + key.size(), record_number);
  return entry;
}

uint32_t entry_record_number(const std::string& entry) {
  // The entry must have at least 4 bytes, or the offset falls before its start.
  return bytes::get32be(reinterpret_cast<const uint8_t*>(entry.data()) + entry.size() - 4);
}

std::string entry_key(const std::string& entry) {
  return entry.substr(0, entry.size() - 4);
}

std::optional<std::string> KeyIndex::first_with_key(const std::string& key) {
  // Record number 0 makes the lowest entry this key can have. The search may land on a later key,
  // so the key bytes are compared as well.
  auto found = at_or_after(make_entry(key, 0));
  if (found && found->compare(0, key.size(), key) == 0) return found;
  return std::nullopt;
}

SortedEntries::SortedEntries(KeyAttributes attributes, const EntryBlock& entries,
                             const std::vector<uint32_t>& order)
    : attributes_(attributes), length_(entries.length()), count_(order.size()) {
  block_.reserve(count_ * length_);
  // `order` holds positions in `entries` and must already be sorted by entry; the searches rely on
  // it.
  for (uint32_t i : order) block_.append(reinterpret_cast<const char*>(entries.at(i)), length_);
}

size_t SortedEntries::lower_bound(const std::string& entry) const {
  size_t lo = 0, hi = count_;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    // Compares length_ bytes, so `entry` must be a full entry. Among A, C, E, a search for C gives
    // 1 here and 2 from upper_bound(); D gives 2 from both.
    if (std::memcmp(block_.data() + mid * length_, entry.data(), length_) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

size_t SortedEntries::upper_bound(const std::string& entry) const {
  size_t lo = 0, hi = count_;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (std::memcmp(block_.data() + mid * length_, entry.data(), length_) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

std::optional<std::string> SortedEntries::at(size_t index) const {
  // A search that finds nothing gives count_, which ends here as no entry.
  if (index >= count_) return std::nullopt;
  return block_.substr(index * length_, length_);
}

std::optional<std::string> SortedEntries::first() {
  return at(0);
}

std::optional<std::string> SortedEntries::last() {
  return count_ ? at(count_ - 1) : std::nullopt;
}

std::optional<std::string> SortedEntries::at_or_after(const std::string& entry) {
  return at(lower_bound(entry));
}

std::optional<std::string> SortedEntries::after(const std::string& entry) {
  return at(upper_bound(entry));
}

std::optional<std::string> SortedEntries::at_or_before(const std::string& entry) {
  // The position is also the number of entries not above `entry`, so the one wanted is just before
  // it; 0 means there is none.
  size_t above = upper_bound(entry);
  return above ? at(above - 1) : std::nullopt;
}

std::optional<std::string> SortedEntries::before(const std::string& entry) {
  size_t not_below = lower_bound(entry);
  return not_below ? at(not_below - 1) : std::nullopt;
}

}  // namespace kv
