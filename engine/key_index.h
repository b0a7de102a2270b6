// A key read in order: its entries, each a normalised key value followed by the record number,
// so that plain byte order is key order and then record order. A key file on disk is one; a key
// built in memory from the data file, for a run that cannot write its key file, is the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

class EntryBlock;

struct KeyAttributes {
  bool duplicates = true;        // false: ADD and PUT refuse a second entry with a value
  bool blanks_left_out = false;  // true: records whose key fields are all blank get no entry
  bool operator==(const KeyAttributes&) const = default;
};

// Entries of a key are its normalised value followed by the record number.
std::string make_entry(const std::string& key, uint32_t record_number);
uint32_t entry_record_number(const std::string& entry);
std::string entry_key(const std::string& entry);

class KeyIndex {
 public:
  virtual ~KeyIndex() = default;

  virtual KeyAttributes attributes() const = 0;
  virtual uint32_t entries() const = 0;

  virtual std::optional<std::string> first() = 0;
  virtual std::optional<std::string> last() = 0;
  virtual std::optional<std::string> at_or_after(const std::string& entry) = 0;
  virtual std::optional<std::string> after(const std::string& entry) = 0;
  // after(), into `out`; false when there is none. A walk in key order asks it at every step.
  virtual bool after_into(const std::string& entry, std::string& out) {
    auto found = after(entry);
    if (found) out = std::move(*found);
    return found.has_value();
  }
  // The record number of an entry `ahead` places after the one last given, when it is at hand
  // without a read; 0 otherwise. A walk asks for that record's bytes early (a hint, no more).
  virtual uint32_t record_ahead(int /*ahead*/) { return 0; }
  virtual std::optional<std::string> at_or_before(const std::string& entry) = 0;
  virtual std::optional<std::string> before(const std::string& entry) = 0;
  // The entry of lowest record number among those with this key value.
  std::optional<std::string> first_with_key(const std::string& key);
  bool holds(const std::string& entry) { return at_or_after(entry) == entry; }
  // Whether `entry` is the key's last entry: asked after every step forward.
  virtual bool is_last(const std::string& entry) {
    auto l = last();
    return l && *l == entry;
  }
};

// The entries of a key held in memory, sorted, in one block of fixed-length entries. It only
// reads: a run that must change the key makes its key file first.
class SortedEntries : public KeyIndex {
 public:
  // The entries of `block`, in the order `order` gives (engine/entry_block.h).
  SortedEntries(KeyAttributes attributes, const EntryBlock& entries,
                const std::vector<uint32_t>& order);

  KeyAttributes attributes() const override { return attributes_; }
  uint32_t entries() const override { return static_cast<uint32_t>(count_); }
  std::optional<std::string> first() override;
  std::optional<std::string> last() override;
  std::optional<std::string> at_or_after(const std::string& entry) override;
  std::optional<std::string> after(const std::string& entry) override;
  std::optional<std::string> at_or_before(const std::string& entry) override;
  std::optional<std::string> before(const std::string& entry) override;

 private:
  size_t lower_bound(const std::string& entry) const;  // the first not below
  size_t upper_bound(const std::string& entry) const;  // the first above
  std::optional<std::string> at(size_t index) const;

  KeyAttributes attributes_;
  size_t length_;
  size_t count_;
  std::string block_;
};

}  // namespace kv
