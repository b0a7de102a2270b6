// One 4 KiB page of a key file, seen through its layout: the kind and count, the links, the
// entries (or the separators and children of a branch), the checksum. Every reader and writer of
// key pages, the tree and the bulk builder alike, goes through this view; the byte offsets are
// named here once (docs/file-formats.md draws the same layout).
//
//   leaf    kind=1 0 count:u16 prev-leaf:u32 next-leaf:u32 0:u32 entry*count ... crc:u32
//   branch  kind=2 0 count:u16 child-0:u32 0:u64 (entry child:u32)*count ... crc:u32
//   free    kind=3 0 0:u16 next-free:u32 ... crc:u32
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/file_header.h"

namespace kv {

namespace key_page {
inline constexpr size_t kKind = 0;                  // u8
inline constexpr size_t kCount = 2;                 // u16
inline constexpr size_t kPrevLeaf = 4;              // u32, leaf
inline constexpr size_t kNextLeaf = 8;              // u32, leaf
inline constexpr size_t kFirstChild = 4;            // u32, branch
inline constexpr size_t kNextFree = 4;              // u32, free page
inline constexpr size_t kBody = 16;                 // entries, or separator and child pairs
inline constexpr size_t kChecksum = kPageSize - 4;  // u32, crc of the bytes before it

enum class Kind : uint8_t { kLeaf = 1, kBranch = 2, kFree = 3 };

// How many entries of `entry_length` bytes a leaf holds, and separators a branch.
constexpr int leaf_capacity(size_t entry_length) {
  return static_cast<int>((kChecksum - kBody) / entry_length);
}
constexpr int branch_capacity(size_t entry_length) {
  return static_cast<int>((kChecksum - kBody) / (entry_length + 4));
}
}  // namespace key_page

// A page's bytes, read and written by field. The view does not own the bytes: it is valid while
// the page it looks at stays in memory (for a cached page, within one operation of the tree).
class PageView {
 public:
  using Kind = key_page::Kind;

  // A page the caller holds for as long as it uses the view (the bulk builder's, a page being
  // read in or written out).
  PageView(uint8_t* bytes, size_t entry_length) : p_(bytes), e_(entry_length) {
    assert(bytes != nullptr && entry_length > 4);
  }
  // A page of a key file's cache, which a later operation of the tree may evict: `operation` is
  // the file's count of operations, and every use of the view asserts that it has not moved on
  // since the page was taken, whether or not the page has gone yet.
  PageView(uint8_t* bytes, size_t entry_length, const uint64_t& operation)
      : PageView(bytes, entry_length) {
    operation_ = &operation;
    taken_in_ = operation;
  }

  // Clears the page and makes it an empty page of this kind.
  void reset(Kind kind);

  Kind kind() const { return static_cast<Kind>(data()[key_page::kKind]); }
  int count() const;
  void set_count(int count);

  // Whether the page is a leaf, or a branch, whose count fits its capacity: what the tree code
  // may rely on before it reads an entry.
  bool is_leaf() const;
  bool is_branch() const;

  // Leaf.
  uint32_t prev_leaf() const;
  uint32_t next_leaf() const;
  void set_prev_leaf(uint32_t page);
  void set_next_leaf(uint32_t page);
  const uint8_t* entry(int i) const { return data() + key_page::kBody + at(i, e_); }
  uint8_t* entry(int i) { return data() + key_page::kBody + at(i, e_); }
  std::string entry_string(int i) const;
  void set_entry(int i, const uint8_t* entry);
  // Moves entries [from, count) by `by` places (positive: towards the end).
  void shift_entries(int from, int by);

  // Branch: child i holds the entries e with separator(i-1) <= e < separator(i).
  uint32_t child(int i) const;
  void set_child(int i, uint32_t page);
  const uint8_t* separator(int i) const { return data() + key_page::kBody + at(i, e_ + 4); }
  std::string separator_string(int i) const;
  void set_separator(int i, const uint8_t* separator);

  // Free page.
  uint32_t next_free() const;
  void set_next_free(uint32_t page);

  // Searches. The first entry of a leaf not below `entry` (or above it, with `after`), as an
  // index from 0 to count; the child of a branch under which `entry` belongs.
  int lower_bound(const std::string& entry, bool after = false) const;
  uint32_t child_for(const std::string& entry) const;

  void seal();
  bool sealed() const;

 private:
  size_t at(int i, size_t stride) const {
    assert(i >= 0 &&
           key_page::kBody + (static_cast<size_t>(i) + 1) * stride <= key_page::kChecksum);
    return static_cast<size_t>(i) * stride;
  }
  // Every field is reached through here.
  uint8_t* data() const {
    assert(operation_ == nullptr || *operation_ == taken_in_);
    return p_;
  }

  uint8_t* p_;
  size_t e_;
  [[maybe_unused]] const uint64_t* operation_ = nullptr;
  [[maybe_unused]] uint64_t taken_in_ = 0;
};

}  // namespace kv
