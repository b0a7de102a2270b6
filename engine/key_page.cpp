/*
 * Maps fields, entries and children onto the bytes of one page, working out their places from the
 * entry length. The count stored in the page bounds both searches and shift_entries, so it must be
 * right when they run. After reset and the setters, seal comes last, since a later write would
 * leave the checksum behind.
 */
#include "engine/key_page.h"

#include <cstring>

#include "engine/bytes.h"
#include "engine/crc32.h"

namespace kv {

using namespace key_page;

void PageView::reset(Kind kind) {
  std::memset(data(), 0, kPageSize);
  data()[kKind] = static_cast<uint8_t>(kind);
}

int PageView::count() const {
  return bytes::get16(data() + kCount);
}

void PageView::set_count(int count) {
  assert(count >= 0 && count <= leaf_capacity(e_));
  bytes::put16(data() + kCount, static_cast<uint16_t>(count));
}

bool PageView::is_leaf() const {
  return kind() == Kind::kLeaf && count() <= leaf_capacity(e_);
}

// At least one separator, so at least two children; a leaf, by contrast, may be empty.
bool PageView::is_branch() const {
  return kind() == Kind::kBranch && count() >= 1 && count() <= branch_capacity(e_);
}

uint32_t PageView::prev_leaf() const {
  return bytes::get32(data() + kPrevLeaf);
}
uint32_t PageView::next_leaf() const {
  return bytes::get32(data() + kNextLeaf);
}
void PageView::set_prev_leaf(uint32_t page) {
  bytes::put32(data() + kPrevLeaf, page);
}
void PageView::set_next_leaf(uint32_t page) {
  bytes::put32(data() + kNextLeaf, page);
}

std::string PageView::entry_string(int i) const {
  return std::string(reinterpret_cast<const char*>(entry(i)), e_);
}

void PageView::set_entry(int i, const uint8_t* value) {
  std::memcpy(entry(i), value, e_);
}

// Uses the count as stored: to open a gap, shift first and raise the count afterwards. With count
// 5, from 2 and by 1, entries 2 to 4 land on 3 to 5; the ranges overlap, hence memmove.
void PageView::shift_entries(int from, int by) {
  const int n = count() - from;
  if (n <= 0) return;
  std::memmove(data() + kBody + at(from + by, e_), data() + kBody + at(from, e_), n * e_);
}

// Child 0 sits in the page header, child i behind separator i-1. With 12-byte entries, child 2 is
// at byte 16 + 16 + 12 = 44.
uint32_t PageView::child(int i) const {
  return i == 0 ? bytes::get32(data() + kFirstChild) : bytes::get32(separator(i - 1) + e_);
}

void PageView::set_child(int i, uint32_t page) {
  bytes::put32(i == 0 ? data() + kFirstChild : data() + kBody + at(i - 1, e_ + 4) + e_, page);
}

std::string PageView::separator_string(int i) const {
  return std::string(reinterpret_cast<const char*>(separator(i)), e_);
}

void PageView::set_separator(int i, const uint8_t* value) {
  std::memcpy(data() + kBody + at(i, e_ + 4), value, e_);
}

uint32_t PageView::next_free() const {
  return bytes::get32(data() + kNextFree);
}
void PageView::set_next_free(uint32_t page) {
  bytes::put32(data() + kNextFree, page);
}

// Binary search in memcmp order, which the entries must already be in. Among 10, 20, 20, 30 the
// value 20 gives 1, or 3 with `after`.
int PageView::lower_bound(const std::string& value, bool after) const {
  assert(value.size() == e_);
  int lo = 0, hi = count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = std::memcmp(entry(mid), value.data(), e_);
    if (c < 0 || (after && c == 0)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

uint32_t PageView::child_for(const std::string& value) const {
  assert(value.size() == e_);
  int lo = 0, hi = count();  // the number of separators not above the entry
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    // An equal separator counts as passed: with separators 20 and 40, the value 20 goes to child
    // 1.
    if (std::memcmp(separator(mid), value.data(), e_) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return child(lo);
}

void PageView::seal() {
  bytes::put32(data() + kChecksum, crc32(data(), kChecksum));
}

bool PageView::sealed() const {
  return bytes::get32(data() + kChecksum) == crc32(data(), kChecksum);
}

}  // namespace kv
