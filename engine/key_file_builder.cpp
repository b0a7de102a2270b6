/*
 * Builds a complete B+tree key file from the bottom up, out of entries that arrive in ascending
 * order, with no searching and no page splits. Leaves are filled in memory one at a time, and each
 * leaf written leaves its first entry and page number in level_, from which the branch levels are
 * made. The pages go to a temporary file that takes the real name only after a sync. Calls run in
 * a fixed order: every add, then either finish, or write_out, a sync and put_in_place. An empty
 * file is written directly instead, as a header and one leaf.
 */
#include "engine/key_file_builder.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/file_names.h"

namespace kv {
namespace {

constexpr size_t kPagesPerWrite = 16;  // 64 KiB

// Splits `total` items into the fewest groups of at most `capacity`, as even as can be.
std::vector<size_t> even_groups(size_t total, size_t capacity) {
  // Ten items at capacity 4 make (10 + 3) / 4 = 3 groups, sized 4, 3 and 3 rather than 4, 4 and 2.
  // A total of zero still gives one group, of size zero.
  size_t groups = std::max<size_t>(1, (total + capacity - 1) / capacity);
  std::vector<size_t> sizes(groups, total / groups);
  for (size_t i = 0; i < total % groups; ++i) ++sizes[i];
  return sizes;
}

}  // namespace

KeyFileBuilder::KeyFileBuilder(FileIo& io, DeviceErrors& device_errors, std::string path,
                               uint16_t key_length, KeyAttributes attributes, KeyStamp stamp,
                               const std::string& like_when_new)
    : io_(io),
      path_(std::move(path)),
      temp_(pending_path(path_)),
      file_(io, device_errors, temp_),
      key_length_(key_length),
      entry_length_(key_length + 4u),
      attributes_(attributes),
      stamp_(stamp),
      filling_(kPageSize, 0) {
  io_.remove(temp_);
  file_.open(OpenMode::kCreateNew, stage::kOpenKeys);
  file_.take_mode_of({path_, like_when_new});
  PageView(filling_.data(), entry_length_).reset(PageView::Kind::kLeaf);
}

// Until the rename has succeeded the temporary file is discarded, so an exception at any earlier
// step leaves path_ as it was.
KeyFileBuilder::~KeyFileBuilder() {
  if (finished_) return;
  file_.close_quietly();
  io_.remove(temp_);
}

void KeyFileBuilder::add(const uint8_t* entry) {
  PageView leaf(filling_.data(), entry_length_);
  // Fullness is tested when the next entry arrives, not when the last slot is taken, so no empty
  // leaf is left behind a full one at the end. The repeated call finds an empty leaf and goes no
  // deeper.
  if (leaf.count() == key_page::leaf_capacity(entry_length_)) {
    leaf_full();
    return add(entry);
  }
  assert(leaf.count() == 0 || std::memcmp(leaf.entry(leaf.count() - 1), entry, entry_length_) < 0);
  leaf.set_entry(leaf.count(), entry);
  leaf.set_count(leaf.count() + 1);
  ++entries_;
}

// The full leaf is held back and a new one begun after it; the leaf held before is written.
void KeyFileBuilder::leaf_full() {
  // The filling leaf's number is the held leaf's next link, so the held one can be written now.
  // The newest full leaf stays in memory because write_out may still move entries out of it.
  if (!held_.empty()) write_leaf(held_, held_number_, filling_number_);
  held_ = filling_;
  held_number_ = filling_number_;
  filling_number_ = next_page_++;
  PageView next(filling_.data(), entry_length_);
  next.reset(PageView::Kind::kLeaf);
  next.set_prev_leaf(held_number_);
}

void KeyFileBuilder::write_leaf(std::vector<uint8_t>& leaf, uint32_t number, uint32_t next) {
  PageView v(leaf.data(), entry_length_);
  v.set_next_leaf(next);
  // The first entry becomes the leaf's separator in the branch above, so entries must have
  // finished moving by now. An empty leaf occurs only when nothing was added; it is then the root
  // and its empty string is never used.
  level_.emplace_back(v.count() ? v.entry_string(0) : std::string(), number);
  write_page(number, leaf);
}

void KeyFileBuilder::write_page(uint32_t number, std::vector<uint8_t>& bytes) {
  PageView(bytes.data(), entry_length_).seal();
  const uint32_t pending_pages = static_cast<uint32_t>(pending_.size() / kPageSize);
  // The pending pages go out in one write at a single offset, so a page that does not follow on
  // from them starts a new run.
  if (!pending_.empty() && number != pending_first_ + pending_pages) flush_pages();
  if (pending_.empty()) pending_first_ = number;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  if (pending_.size() >= kPagesPerWrite * kPageSize) flush_pages();
}

void KeyFileBuilder::flush_pages() {
  if (pending_.empty()) return;
  file_.write(static_cast<uint64_t>(pending_first_) * kPageSize, pending_.data(), pending_.size(),
              stage::kPutNode);
  pending_.clear();
}

// Each level of branches over the one below, until one page holds them all: the root. Gives the
// height of the tree.
uint16_t KeyFileBuilder::write_branches() {
  uint16_t height = 1;
  const size_t branch_cap = key_page::branch_capacity(entry_length_);
  std::vector<uint8_t> page(kPageSize);
  while (level_.size() > 1) {
    std::vector<std::pair<std::string, uint32_t>> upper;
    size_t from = 0;
    // A branch with n separators has n + 1 children. Even groups also avoid a last branch with a
    // single child: six children at five to a page become 3 and 3, not 5 and 1.
    for (size_t group : even_groups(level_.size(), branch_cap + 1)) {
      PageView branch(page.data(), entry_length_);
      branch.reset(PageView::Kind::kBranch);
      branch.set_count(static_cast<int>(group - 1));
      // The leftmost child gets no separator here; its first entry is carried up in `upper` and
      // may serve as a separator at a higher level.
      branch.set_child(0, level_[from].second);
      for (size_t k = 1; k < group; ++k) {
        const auto& [first, child] = level_[from + k];
        branch.set_separator(static_cast<int>(k - 1),
                             reinterpret_cast<const uint8_t*>(first.data()));
        branch.set_child(static_cast<int>(k), child);
      }
      const uint32_t number = next_page_++;
      upper.emplace_back(level_[from].first, number);
      write_page(number, page);
      from += group;
    }
    level_.swap(upper);
    ++height;
  }
  return height;
}

void KeyFileBuilder::finish() {
  SyncGroup alone;
  write_out(alone);
  // The contents must reach the disk before the rename, and the directory is synced after it so
  // that the new name lasts too.
  alone.sync();
  put_in_place();
  io_.sync_directory(directory_of(path_));
}

void KeyFileBuilder::write_out(SyncGroup& group) {
  const int half = key_page::leaf_capacity(entry_length_) / 2;
  PageView last(filling_.data(), entry_length_);
  if (!held_.empty() && last.count() < half) {
    // The last leaf takes entries from the full one before it, so neither is below half full.
    PageView before(held_.data(), entry_length_);
    // With a capacity of 100, a full leaf and a last one of 10 give moved = (100 - 10) / 2 = 45,
    // leaving 55 in each. The entries come off the end of the full leaf and go in front of the
    // others, which keeps key order.
    const int moved = (before.count() - last.count()) / 2;
    last.shift_entries(0, moved);
    for (int i = 0; i < moved; ++i) last.set_entry(i, before.entry(before.count() - moved + i));
    last.set_count(last.count() + moved);
    std::memset(before.entry(before.count() - moved), 0, moved * entry_length_);
    before.set_count(before.count() - moved);
  }
  // Held leaf first: level_ has to be in key order for the branches built from it.
  if (!held_.empty()) write_leaf(held_, held_number_, filling_number_);
  write_leaf(filling_, filling_number_, 0);
  const uint16_t height = write_branches();
  flush_pages();

  KeyFileHeader header;
  header.key_length = key_length_;
  header.attributes = attributes_;
  header.generation = stamp_.generation;
  header.identity = stamp_.identity;
  header.fingerprint = stamp_.fingerprint;
  header.root = level_.front().second;
  // Page numbers start at 0 with the header, so the next unused number is also the page count.
  header.pages = next_page_;
  header.entries = entries_;
  header.height = height;
  std::vector<uint8_t> page(kPageSize, 0);
  header.encode(page.data());
  file_.write(0, page.data(), kPageSize, stage::kPutNode);
  group.add(file_, stage::kPutNode);
}

void KeyFileBuilder::put_in_place() {
  file_.sync(stage::kPutNode);  // nothing left to do when the group was synced
  file_.close(stage::kClose);
  if (int error = io_.rename(temp_, path_)) {
    throw FileError::os(error, stage::kOpenKeys, path_, true);
  }
  // Set only after the rename, since from here on the destructor must not remove anything.
  finished_ = true;
}

// ---- the two ways a key file is made whole at once ----

void KeyFile::create(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                     uint16_t key_length, KeyAttributes attributes, KeyStamp stamp) {
  DiskFile file(io, device_errors, path);
  file.open(OpenMode::kCreateNew, stage::kOpenKeys);
  // The defaults left alone already describe an empty tree: root at page 1, two pages, height 1
  // and no entries.
  KeyFileHeader header;
  header.key_length = key_length;
  header.attributes = attributes;
  header.generation = stamp.generation;
  header.identity = stamp.identity;
  header.fingerprint = stamp.fingerprint;
  std::vector<uint8_t> pages(2 * kPageSize, 0);
  header.encode(pages.data());
  PageView root(pages.data() + kPageSize, key_length + 4u);
  root.reset(PageView::Kind::kLeaf);
  root.seal();
  file.write(0, pages.data(), pages.size(), stage::kPutNode);
  file.sync(stage::kPutNode);
  file.close(stage::kClose);
}

void KeyFile::build(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                    uint16_t key_length, KeyAttributes attributes, KeyStamp stamp,
                    const std::vector<std::string>& sorted) {
  KeyFileBuilder builder(io, device_errors, path, key_length, attributes, stamp);
  for (const auto& entry : sorted) builder.add(entry);
  builder.finish();
}

}  // namespace kv
