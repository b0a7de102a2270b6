/*
 * Keeps the entries of one key, each a key value followed by a record number, in a tree of
 * fixed-size pages. Page 0 is the header, so page number 0 can mean none; leaves hold the entries
 * and are chained both ways, while branches hold separators and child pages. Reads and changes go
 * through a page cache, and changed pages reach the disk on eviction or in close(). The first
 * change marks the header in use, and close() with clean set removes that mark after the pages are
 * synced. An insert or erase raises version_, which voids remembered positions.
 */
#include "data/key_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "data/bytes.h"
#include "data/crc32.h"
#include "data/data_file.h"
#include "platform/counted.h"

namespace kv {
namespace {

constexpr size_t kHeaderBytes = 64;
// Byte 0 of a page is its kind and bytes 2-3 its count. Byte 4 starts a leaf's previous page, a
// branch's first child or the next free page; byte 8 starts a leaf's next page. Entries begin at
// 16 and end before the checksum.
constexpr size_t kNodeStart = 16;
constexpr size_t kChecksumAt = kPageSize - 4;
constexpr uint8_t kLeaf = 1;
constexpr uint8_t kBranch = 2;
constexpr uint8_t kFree = 3;
constexpr uint16_t kMaxKeyLength = 1000;
constexpr uint16_t kMaxHeight = 32;

void seal(uint8_t* page) {
  bytes::put32(page + kChecksumAt, crc32(page, kChecksumAt));
}
bool sealed(const uint8_t* page) {
  return bytes::get32(page + kChecksumAt) == crc32(page, kChecksumAt);
}

// Compares unsigned bytes over the length of b, so a must point at that many. std::string orders
// the same way, which keeps these searches in step with std::lower_bound and std::upper_bound on
// loaded nodes.
int compare(const uint8_t* a, const std::string& b) {
  return std::memcmp(a, b.data(), b.size());
}

}  // namespace

// A cached page. While used_in equals operation_, evict() passes it over, so pointers from page()
// stay good for the rest of the operation.
struct KeyFile::Page {
  std::array<uint8_t, kPageSize> bytes{};
  bool dirty = false;
  uint64_t used_in = 0;
  std::list<uint32_t>::iterator lru;
};

// A page unpacked for splitting, merging or borrowing. In a branch, children[i] holds what sorts
// below keys[i], and children[i + 1] what is equal or above: with keys 10 and 20, entry 10 lies
// under children[1].
struct KeyFile::Node {
  bool leaf = true;
  std::vector<std::string> keys;   // leaf: entries; branch: separators
  std::vector<uint32_t> children;  // branch only: keys.size() + 1
  uint32_t prev = 0, next = 0;     // leaf only: the neighbouring leaves
};

// The number goes in high byte first, so entries with equal keys sort by record number.
std::string make_entry(const std::string& key, uint32_t record_number) {
  std::string entry = key;
  entry.resize(key.size() + 4);
  bytes::put32be(reinterpret_cast<uint8_t*>(entry.data()) + key.size(), record_number);
  return entry;
}

uint32_t entry_record_number(const std::string& entry) {
  return bytes::get32be(reinterpret_cast<const uint8_t*>(entry.data()) + entry.size() - 4);
}

std::string entry_key(const std::string& entry) {
  return entry.substr(0, entry.size() - 4);
}

// Fills only the first 64 bytes. The checksum comes last because it covers the 60 bytes before it.
void KeyFileHeader::encode(uint8_t* page) const {
  std::memset(page, 0, kHeaderBytes);
  std::memcpy(page, kMagic, 8);
  bytes::put16(page + 8, version);
  bytes::put16(page + 10, key_length);
  page[12] =
      static_cast<uint8_t>((attributes.duplicates ? 1 : 0) | (attributes.blanks_left_out ? 2 : 0));
  page[13] = clean ? 1 : 0;
  bytes::put32(page + 16, generation);
  bytes::put32(page + 20, root);
  bytes::put32(page + 24, pages);
  bytes::put32(page + 28, entries);
  bytes::put32(page + 32, free_head);
  bytes::put32(page + 36, free_count);
  bytes::put16(page + 40, height);
  bytes::put32(page + 60, crc32(page, 60));
}

// Magic and checksum are checked before a field is taken over, the ranges afterwards. When the
// ranges fail, the object already holds the refused values and must not be used.
bool KeyFileHeader::decode(const uint8_t* page) {
  if (std::memcmp(page, kMagic, 8) != 0) return false;
  if (bytes::get32(page + 60) != crc32(page, 60)) return false;
  version = bytes::get16(page + 8);
  key_length = bytes::get16(page + 10);
  attributes.duplicates = page[12] & 1;
  attributes.blanks_left_out = page[12] & 2;
  clean = page[13] == 1;
  generation = bytes::get32(page + 16);
  root = bytes::get32(page + 20);
  pages = bytes::get32(page + 24);
  entries = bytes::get32(page + 28);
  free_head = bytes::get32(page + 32);
  free_count = bytes::get32(page + 36);
  height = bytes::get16(page + 40);
  return version == 1 && key_length >= 1 && key_length <= kMaxKeyLength && page[12] <= 3 &&
         page[13] <= 1 && pages >= 2 && root >= 1 && root < pages && free_head < pages &&
         free_count < pages && height >= 1 && height <= kMaxHeight;
}

// ---- creating and building ----

void KeyFile::create(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                     uint16_t key_length, KeyAttributes attributes, uint32_t generation) {
  DiskFile file(io, device_errors, path);
  file.open(OpenMode::kCreateNew, stage::kOpenKeys);
  KeyFileHeader header;
  header.key_length = key_length;
  header.attributes = attributes;
  header.generation = generation;
  // The header and page 1 as an empty leaf, whose zero bytes already mean no entries and no
  // neighbours. Root, page count and height keep the header's defaults, which have to fit these
  // two pages.
  std::vector<uint8_t> pages(2 * kPageSize, 0);
  header.encode(pages.data());
  pages[kPageSize] = kLeaf;
  seal(pages.data() + kPageSize);
  file.write(0, pages.data(), pages.size(), stage::kPutNode);
  file.sync(stage::kPutNode);
  file.close(stage::kClose);
}

namespace {

// Splits `total` items into the fewest groups of at most `capacity`, as even as can be.
std::vector<size_t> even_groups(size_t total, size_t capacity) {
  // Rounds up, with at least one group, so an empty list still gets one empty leaf. Ten items at
  // capacity 4 make three groups of 4, 3 and 3.
  size_t groups = std::max<size_t>(1, (total + capacity - 1) / capacity);
  std::vector<size_t> sizes(groups, total / groups);
  for (size_t i = 0; i < total % groups; ++i) ++sizes[i];
  return sizes;
}

}  // namespace

// Builds the tree bottom up from entries that must be in rising order and of full length; neither
// is checked. The work goes into a temporary file, so a failure before the rename leaves an
// existing key file as it was.
void KeyFile::build(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                    uint16_t key_length, KeyAttributes attributes, uint32_t generation,
                    const std::vector<std::string>& sorted) {
  const size_t entry_length = key_length + 4u;
  const size_t leaf_cap = (kChecksumAt - kNodeStart) / entry_length;
  const size_t branch_cap = (kChecksumAt - kNodeStart) / (entry_length + 4);
  std::string temp = temporary_path(path);
  io.remove(temp);
  DiskFile file(io, device_errors, temp);
  file.open(OpenMode::kCreateNew, stage::kOpenKeys);

  std::vector<uint8_t> page(kPageSize);
  uint32_t next_page = 1;
  auto write_page = [&](uint32_t number) {
    seal(page.data());
    file.write(static_cast<uint64_t>(number) * kPageSize, page.data(), kPageSize, stage::kPutNode);
  };

  // Leaves, nine tenths full, so the first inserts do not split at once.
  std::vector<std::pair<std::string, uint32_t>> level;  // first entry, page
  // With room for 63 entries, a leaf gets at most 63 - 6 = 57.
  auto leaf_sizes = even_groups(sorted.size(), std::max<size_t>(1, leaf_cap - leaf_cap / 10));
  size_t at = 0;
  for (size_t i = 0; i < leaf_sizes.size(); ++i) {
    std::fill(page.begin(), page.end(), 0);
    uint32_t number = next_page++;
    page[0] = kLeaf;
    bytes::put16(page.data() + 2, static_cast<uint16_t>(leaf_sizes[i]));
    // Leaves are written first and numbered from 1 without gaps, so the neighbours are one below
    // and one above, with 0 at both ends.
    bytes::put32(page.data() + 4, i > 0 ? number - 1 : 0);
    bytes::put32(page.data() + 8, i + 1 < leaf_sizes.size() ? number + 1 : 0);
    for (size_t k = 0; k < leaf_sizes[i]; ++k) {
      std::memcpy(page.data() + kNodeStart + k * entry_length, sorted[at + k].data(), entry_length);
    }
    level.emplace_back(leaf_sizes[i] ? sorted[at] : std::string(), number);
    at += leaf_sizes[i];
    write_page(number);
  }
  uint16_t height = 1;
  // Each round puts a level of branches above the previous one until a single page, the root, is
  // left. With groups of at most 60, 1000 leaves need 17 branches and then 1, which makes the
  // height 3.
  while (level.size() > 1) {
    std::vector<std::pair<std::string, uint32_t>> upper;
    size_t from = 0;
    for (size_t group : even_groups(level.size(), branch_cap + 1)) {
      std::fill(page.begin(), page.end(), 0);
      uint32_t number = next_page++;
      page[0] = kBranch;
      bytes::put16(page.data() + 2, static_cast<uint16_t>(group - 1));
      bytes::put32(page.data() + 4, level[from].second);
      for (size_t k = 1; k < group; ++k) {
        uint8_t* pair = page.data() + kNodeStart + (k - 1) * (entry_length + 4);
        std::memcpy(pair, level[from + k].first.data(), entry_length);
        bytes::put32(pair + entry_length, level[from + k].second);
      }
      upper.emplace_back(level[from].first, number);
      from += group;
      write_page(number);
    }
    level.swap(upper);
    ++height;
  }
  KeyFileHeader header;
  header.key_length = key_length;
  header.attributes = attributes;
  header.generation = generation;
  header.root = level.front().second;
  header.pages = next_page;
  header.entries = static_cast<uint32_t>(sorted.size());
  header.height = height;
  std::fill(page.begin(), page.end(), 0);
  header.encode(page.data());
  file.write(0, page.data(), kPageSize, stage::kPutNode);
  file.sync(stage::kPutNode);
  file.close(stage::kClose);
  // The sync has to come before the rename, or a crash could leave the final name on a
  // half-written file. Syncing the directory afterwards is for the rename itself.
  if (int error = io.rename(temp, path)) {
    FileError e;
    e.os_error = error;
    e.stage = stage::kOpenKeys;
    e.path = path;
    throw e;
  }
  std::string directory =
      path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  io.sync_directory(directory);
}

// ---- opening, the page cache ----

KeyFile::KeyFile(FileIo& io, DeviceErrors& device_errors, std::string path, size_t cache_pages)
    : file_(io, device_errors, std::move(path)), cache_pages_(std::max<size_t>(cache_pages, 8)) {
  file_.open(OpenMode::kExisting, stage::kOpenKeys);
  uint64_t size = file_.size(stage::kOpenKeys);
  std::array<uint8_t, kHeaderBytes> bytes{};
  size_t got = file_.read(0, bytes.data(), bytes.size(), stage::kOpenKeys);
  if (got < kHeaderBytes || !header_.decode(bytes.data())) {
    damaged("not a valid key file header", stage::kOpenKeys);
  }
  // A wrong length is only noted here; require_whole() makes it an error. It can arise when a run
  // ends before close(), with pages added behind a header that still has the old count.
  length_matches_ = size == static_cast<uint64_t>(header_.pages) * kPageSize;
}

void KeyFile::require_whole() const {
  if (!length_matches_) {
    damaged("file length does not match its " + counted(header_.pages, "page", "pages"),
            stage::kOpenKeys);
  }
}

KeyFile::~KeyFile() = default;

void KeyFile::damaged(const std::string& detail, const char* stage) const {
  FileError e;
  e.fault = FileFault::kInvalidKeyFile;
  e.stage = stage;
  e.path = file_.path();
  e.detail = detail;
  throw e;
}

int KeyFile::leaf_capacity() const {
  return static_cast<int>((kChecksumAt - kNodeStart) / entry_length());
}
int KeyFile::branch_capacity() const {
  return static_cast<int>((kChecksumAt - kNodeStart) / (entry_length() + 4));
}

// Drops the least recently used page that the current operation has not touched, writing it first
// if changed. If there is none, the cache grows past cache_pages_, since dropping a page in use
// would leave a caller's pointer dangling.
void KeyFile::evict() {
  for (auto it = lru_.rbegin(); it != lru_.rend(); ++it) {
    auto found = cache_.find(*it);
    Page& p = *found->second;
    if (p.used_in == operation_) continue;
    if (p.dirty) {
      seal(p.bytes.data());
      file_.write(static_cast<uint64_t>(found->first) * kPageSize, p.bytes.data(), kPageSize,
                  stage::kPutNode);
    }
    lru_.erase(p.lru);
    cache_.erase(found);
    return;
  }
}

uint8_t* KeyFile::page(uint32_t number, bool for_write) {
  if (number == 0 || number >= header_.pages) {
    damaged("page " + std::to_string(number) + " outside the file", stage::kGetNode);
  }
  auto found = cache_.find(number);
  if (found == cache_.end()) {
    if (cache_.size() >= cache_pages_) evict();
    auto fresh = std::make_unique<Page>();
    size_t got = file_.read(static_cast<uint64_t>(number) * kPageSize, fresh->bytes.data(),
                            kPageSize, stage::kGetNode);
    // Checked only on reading from disk: a cached page's checksum goes stale with its first change
    // and is renewed when the page is written.
    if (got < kPageSize || !sealed(fresh->bytes.data())) {
      damaged("page " + std::to_string(number) + " damaged", stage::kGetNode);
    }
    lru_.push_front(number);
    fresh->lru = lru_.begin();
    found = cache_.emplace(number, std::move(fresh)).first;
  } else {
    lru_.splice(lru_.begin(), lru_, found->second->lru);
  }
  Page& p = *found->second;
  p.used_in = operation_;
  if (for_write) p.dirty = true;
  return p.bytes.data();
}

// Returns a copy, so a change to the Node has no effect until store(). A leaf may be empty, but a
// branch needs at least one separator.
KeyFile::Node KeyFile::load(uint32_t number) {
  const uint8_t* p = page(number, false);
  Node node;
  const size_t e = entry_length();
  int count = bytes::get16(p + 2);
  if (p[0] == kLeaf && count <= leaf_capacity()) {
    node.prev = bytes::get32(p + 4);
    node.next = bytes::get32(p + 8);
    for (int i = 0; i < count; ++i) {
      node.keys.emplace_back(reinterpret_cast<const char*>(p + kNodeStart + i * e), e);
    }
    return node;
  }
  if (p[0] != kBranch || count < 1 || count > branch_capacity()) {
    damaged("page " + std::to_string(number) + " is not a tree page", stage::kGetNode);
  }
  node.leaf = false;
  node.children.push_back(bytes::get32(p + 4));
  for (int i = 0; i < count; ++i) {
    const uint8_t* pair = p + kNodeStart + i * (e + 4);
    node.keys.emplace_back(reinterpret_cast<const char*>(pair), e);
    node.children.push_back(bytes::get32(pair + e));
  }
  return node;
}

void KeyFile::store(uint32_t number, const Node& node) {
  uint8_t* p = page(number, true);
  std::memset(p, 0, kPageSize);
  const size_t e = entry_length();
  p[0] = node.leaf ? kLeaf : kBranch;
  bytes::put16(p + 2, static_cast<uint16_t>(node.keys.size()));
  if (node.leaf) {
    bytes::put32(p + 4, node.prev);
    bytes::put32(p + 8, node.next);
    for (size_t i = 0; i < node.keys.size(); ++i) {
      std::memcpy(p + kNodeStart + i * e, node.keys[i].data(), e);
    }
    return;
  }
  bytes::put32(p + 4, node.children[0]);
  for (size_t i = 0; i < node.keys.size(); ++i) {
    uint8_t* pair = p + kNodeStart + i * (e + 4);
    std::memcpy(pair, node.keys[i].data(), e);
    bytes::put32(pair + e, node.children[i + 1]);
  }
}

// Takes the head of the free list, or else the next page at the end. The caller has to store() a
// node there, as a reused page still carries kFree and a fresh one is all zero.
uint32_t KeyFile::allocate() {
  if (header_.free_head != 0) {
    uint32_t number = header_.free_head;
    const uint8_t* p = page(number, true);
    if (p[0] != kFree) damaged("free list broken", stage::kGetNode);
    header_.free_head = bytes::get32(p + 4);
    header_.free_count -= 1;
    return number;
  }
  // Each page taken uses up one spare, so pages + spare_ stays at the end of the reserved space.
  // The page is made in the cache, as the disk holds no tree page there to read.
  uint32_t number = header_.pages++;
  if (spare_ > 0) --spare_;
  if (cache_.size() >= cache_pages_) evict();
  auto fresh = std::make_unique<Page>();
  fresh->dirty = true;
  fresh->used_in = operation_;
  lru_.push_front(number);
  fresh->lru = lru_.begin();
  cache_.emplace(number, std::move(fresh));
  return number;
}

// Links the page in at the head of the free list. With free_head 7, releasing 12 stores 7 in page
// 12 and makes 12 the head, so the next allocate() returns 12 and restores 7.
void KeyFile::release(uint32_t number) {
  uint8_t* p = page(number, true);
  std::memset(p, 0, kPageSize);
  p[0] = kFree;
  bytes::put32(p + 4, header_.free_head);
  header_.free_head = number;
  header_.free_count += 1;
}

// The first change of a run marks the key file in use on the disk, before any page is written.
void KeyFile::mark_changed() {
  if (changed_) return;
  changed_ = true;
  header_.clean = false;
  std::array<uint8_t, kHeaderBytes> bytes{};
  header_.encode(bytes.data());
  file_.write(0, bytes.data(), bytes.size(), stage::kPutNode);
}

void KeyFile::flush() {
  for (auto& [number, p] : cache_) {
    if (!p->dirty) continue;
    seal(p->bytes.data());
    file_.write(static_cast<uint64_t>(number) * kPageSize, p->bytes.data(), kPageSize,
                stage::kPutNode);
    p->dirty = false;
  }
}

// Without `clean`, changed pages still in the cache are dropped, and a header marked in use stays
// so on disk. With it, the header is rewritten only if something changed, the mark was set before
// or the generation differs.
void KeyFile::close(bool clean, uint32_t generation) {
  if (!file_.is_open()) return;
  if (!clean) {
    file_.close_quietly();
    return;
  }
  if (changed_ || !header_.clean || header_.generation != generation) {
    flush();
    if (spare_ > 0) {
      // Cuts off spare pages no insert took, as the constructor compares the file length with
      // header_.pages.
      file_.truncate(static_cast<uint64_t>(header_.pages) * kPageSize, stage::kClose);
      spare_ = 0;
    }
    // The pages must be on disk before the header vouches for them; in the other order a crash
    // could leave a half-written tree marked as whole.
    file_.sync(stage::kClose);
    header_.clean = true;
    header_.generation = generation;
    std::array<uint8_t, kHeaderBytes> bytes{};
    header_.encode(bytes.data());
    file_.write(0, bytes.data(), bytes.size(), stage::kClose);
    file_.sync(stage::kClose);
  }
  file_.close(stage::kClose);
}

// ---- reading in key order ----

// The child of a branch page under which `entry` belongs.
uint32_t KeyFile::child_for(const uint8_t* p, int count, const std::string& entry) {
  const size_t e = entry_length();
  if (p[0] != kBranch || count < 1 || count > branch_capacity()) {
    damaged("tree out of shape", stage::kGetNode);
  }
  int lo = 0, hi = count;  // the number of separators not above the entry
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (compare(p + kNodeStart + mid * (e + 4), entry) <= 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // With separators 10 and 20, entry 5 takes the child in the page head, 15 the child stored after
  // 10, and 20 the child stored after 20. An equal entry goes right, because a separator is the
  // lower bound of the child after it.
  return lo == 0 ? bytes::get32(p + 4) : bytes::get32(p + kNodeStart + (lo - 1) * (e + 4) + e);
}

// Finds the first entry not below `entry`, or strictly above it; `entry` itself need not exist.
// Raising operation_ lets the pages of the previous operation be evicted.
std::optional<KeyFile::Cursor> KeyFile::seek(const std::string& entry, bool strictly_after) {
  ++operation_;
  const size_t e = entry_length();
  uint32_t number = header_.root;
  for (int depth = 1;; ++depth) {
    const uint8_t* p = page(number, false);
    int count = bytes::get16(p + 2);
    bool leaf_expected = depth == header_.height;
    if (leaf_expected) {
      if (p[0] != kLeaf || count > leaf_capacity()) damaged("tree out of shape", stage::kGetNode);
      int lo = 0, hi = count;
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = compare(p + kNodeStart + mid * e, entry);
        if (c < 0 || (strictly_after && c == 0)) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      if (lo < count) return Cursor{number, lo};
      // The place lies past this leaf's end, so the answer is in a later leaf. For an empty leaf
      // the index is -1, which forward() raises to 0.
      return forward(Cursor{number, count - 1});
    }
    number = child_for(p, count, entry);
  }
}

// The cursor must stand on an existing entry, as the index is not checked. Remembering it lets
// after() and before() step on from here without a new descent, until an insert or erase may have
// moved entries.
std::optional<std::string> KeyFile::at(Cursor cursor) {
  const uint8_t* p = page(cursor.leaf, false);
  std::string entry(reinterpret_cast<const char*>(p + kNodeStart + cursor.index * entry_length()),
                    entry_length());
  last_given_ = Position{version_, cursor, entry};
  return entry;
}

std::optional<KeyFile::Cursor> KeyFile::remembered(const std::string& entry) const {
  if (last_given_.version != version_ || last_given_.entry != entry) return std::nullopt;
  return last_given_.cursor;
}

// Steps over empty leaves. A chain without a loop has fewer leaves than the file has pages, so
// running out of steps is reported as damage.
std::optional<KeyFile::Cursor> KeyFile::forward(Cursor cursor) {
  uint32_t number = cursor.leaf;
  int index = cursor.index + 1;
  for (uint32_t steps = 0; steps < header_.pages; ++steps) {
    const uint8_t* p = page(number, false);
    int count = bytes::get16(p + 2);
    if (p[0] != kLeaf || count > leaf_capacity()) damaged("leaf chain broken", stage::kGetNode);
    if (index < count) return Cursor{number, index};
    number = bytes::get32(p + 8);
    if (number == 0) return std::nullopt;
    index = 0;
  }
  damaged("leaf chain broken", stage::kGetNode);
}

std::optional<KeyFile::Cursor> KeyFile::backward(Cursor cursor) {
  if (cursor.index > 0) return Cursor{cursor.leaf, cursor.index - 1};
  uint32_t number = bytes::get32(page(cursor.leaf, false) + 4);
  for (uint32_t steps = 0; number != 0 && steps < header_.pages; ++steps) {
    const uint8_t* p = page(number, false);
    int count = bytes::get16(p + 2);
    if (p[0] != kLeaf || count > leaf_capacity()) damaged("leaf chain broken", stage::kGetNode);
    if (count > 0) return Cursor{number, count - 1};
    number = bytes::get32(p + 4);
  }
  if (number != 0) damaged("leaf chain broken", stage::kGetNode);
  return std::nullopt;
}

std::optional<std::string> KeyFile::first() {
  auto c = seek(std::string(entry_length(), '\0'), false);
  return c ? at(*c) : std::nullopt;
}

// Keeps the answer until the next insert or erase. An empty string records a tree without entries;
// it cannot be a real entry, which has at least five bytes.
std::optional<std::string> KeyFile::last() {
  if (last_entry_.version == version_) {
    if (last_entry_.entry.empty()) return std::nullopt;
    return last_entry_.entry;
  }
  auto found = find_last();
  last_entry_ = Position{version_, {}, found.value_or(std::string())};
  return found;
}

std::optional<std::string> KeyFile::find_last() {
  auto c = seek(std::string(entry_length(), '\xFF'), true);
  if (c) return at(*c);  // only an entry of all 0xFF bytes sorts here
  // The rightmost leaf: one past the end of the largest possible entry, stepped back.
  ++operation_;
  const size_t e = entry_length();
  uint32_t number = header_.root;
  for (int depth = 1; depth < header_.height; ++depth) {
    const uint8_t* p = page(number, false);
    int count = bytes::get16(p + 2);
    if (p[0] != kBranch || count < 1 || count > branch_capacity()) {
      damaged("tree out of shape", stage::kGetNode);
    }
    number = bytes::get32(p + kNodeStart + (count - 1) * (e + 4) + e);
  }
  const uint8_t* leaf = page(number, false);
  int count = bytes::get16(leaf + 2);
  if (leaf[0] != kLeaf || count > leaf_capacity()) damaged("tree out of shape", stage::kGetNode);
  // Only an empty rightmost leaf requires walking back along the chain.
  if (count > 0) return at(Cursor{number, count - 1});
  auto before_it = backward(Cursor{number, 0});
  return before_it ? at(*before_it) : std::nullopt;
}

std::optional<std::string> KeyFile::at_or_after(const std::string& entry) {
  auto c = seek(entry, false);
  return c ? at(*c) : std::nullopt;
}

// Steps along the chain if `entry` was the last one handed out, and descends the tree otherwise.
// It need not exist: with A and C stored, after(B) gives C.
std::optional<std::string> KeyFile::after(const std::string& entry) {
  if (auto at_entry = remembered(entry)) {
    ++operation_;
    auto next = forward(*at_entry);
    return next ? at(*next) : std::nullopt;
  }
  auto c = seek(entry, true);
  return c ? at(*c) : std::nullopt;
}

// Seeks the first entry strictly above and steps back one, which lands on `entry` itself if
// present. With A and C stored, at_or_before(B) finds C and returns A; if nothing lies above, the
// last entry is the answer.
std::optional<std::string> KeyFile::at_or_before(const std::string& entry) {
  auto c = seek(entry, true);
  if (!c) return last();
  auto b = backward(*c);
  return b ? at(*b) : std::nullopt;
}

std::optional<std::string> KeyFile::before(const std::string& entry) {
  if (auto at_entry = remembered(entry)) {
    ++operation_;
    auto previous = backward(*at_entry);
    return previous ? at(*previous) : std::nullopt;
  }
  auto c = seek(entry, false);
  if (!c) {
    auto l = last();
    if (l && *l < entry) return l;
    return std::nullopt;
  }
  auto b = backward(*c);
  return b ? at(*b) : std::nullopt;
}

// Record number 0 sorts lowest, so the search lands on the key's first entry or, if it has none,
// on a higher key, which the prefix comparison turns away. `key` must have the full key length.
std::optional<std::string> KeyFile::first_with_key(const std::string& key) {
  auto found = at_or_after(make_entry(key, 0));
  if (found && found->compare(0, key.size(), key) == 0) return found;
  return std::nullopt;
}

// ---- changing ----

void KeyFile::reserve_for_insert() {
  mark_changed();
  // An insert can split one page on each level and add a new root: at height 3 that makes 4 pages.
  // Writing them out beforehand lets a full disk show up before the tree is changed.
  const uint32_t needed = header_.height + 1u;
  if (header_.free_count + spare_ >= needed) return;
  std::vector<uint8_t> zero(kPageSize, 0);
  while (header_.free_count + spare_ < needed) {
    file_.write(static_cast<uint64_t>(header_.pages + spare_) * kPageSize, zero.data(), kPageSize,
                stage::kPutNode);
    ++spare_;
  }
}

// Unlike seek(), stays on the leaf where `entry` belongs even if it sorts past the last one there,
// which is the leaf an insert needs.
uint32_t KeyFile::leaf_for(const std::string& entry) {
  uint32_t number = header_.root;
  for (int depth = 1; depth < header_.height; ++depth) {
    const uint8_t* p = page(number, false);
    int count = bytes::get16(p + 2);
    number = child_for(p, count, entry);
  }
  const uint8_t* leaf = page(number, false);
  if (leaf[0] != kLeaf || bytes::get16(leaf + 2) > leaf_capacity()) {
    damaged("tree out of shape", stage::kGetNode);
  }
  return number;
}

// The first entry not below `entry`.
int KeyFile::position_in_leaf(const uint8_t* leaf, int count, const std::string& entry) const {
  const size_t e = entry_length();
  int lo = 0, hi = count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (compare(leaf + kNodeStart + mid * e, entry) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Handles an insert that fits its leaf without unpacking the page; false means the leaf is full
// and unchanged. The entry must not be present yet: this is not checked, and verify() demands
// strictly rising entries.
bool KeyFile::insert_in_place(const std::string& entry) {
  const uint32_t number = leaf_for(entry);
  const int count = bytes::get16(page(number, false) + 2);
  if (count + 1 > leaf_capacity()) return false;
  uint8_t* p = page(number, true);
  const size_t e = entry_length();
  const int at = position_in_leaf(p, count, entry);
  uint8_t* slot = p + kNodeStart + at * e;
  std::memmove(slot + e, slot, (count - at) * e);
  std::memcpy(slot, entry.data(), e);
  bytes::put16(p + 2, static_cast<uint16_t>(count + 1));
  return true;
}

bool KeyFile::erase_in_place(const std::string& entry) {
  const uint32_t number = leaf_for(entry);
  const uint8_t* leaf = page(number, false);
  const int count = bytes::get16(leaf + 2);
  const size_t e = entry_length();
  const int at = position_in_leaf(leaf, count, entry);
  if (at == count || compare(leaf + kNodeStart + at * e, entry) != 0) {
    damaged("entry to remove is missing", stage::kDeleteKey);
  }
  // The same limit as in erase_from(). With a capacity of 63, a leaf going from 32 to 31 entries
  // is handled here, while one going from 31 to 30 has to borrow or merge. A root leaf has no
  // neighbours and may run empty.
  if (number != header_.root && count - 1 < leaf_capacity() / 2) return false;
  uint8_t* p = page(number, true);
  uint8_t* slot = p + kNodeStart + at * e;
  std::memmove(slot, slot + e, (count - at - 1) * e);
  std::memset(p + kNodeStart + (count - 1) * e, 0, e);  // as a page written whole leaves it
  bytes::put16(p + 2, static_cast<uint16_t>(count - 1));
  return true;
}

// Splits pages only when the leaf is full. version_ rises before the change, so remembered
// positions are void even if the insert fails part-way.
void KeyFile::insert(const std::string& entry) {
  ++operation_;
  ++version_;
  mark_changed();
  if (insert_in_place(entry)) {
    header_.entries += 1;
    return;
  }
  auto split = insert_into(header_.root, entry, 1);
  // The old root was split, so a new root takes it as left child and the new page as right.
  // Growing at the top keeps the leaves at one depth.
  if (split) {
    Node root;
    root.leaf = false;
    root.keys.push_back(split->first);
    root.children = {header_.root, split->second};
    uint32_t number = allocate();
    store(number, root);
    header_.root = number;
    header_.height += 1;
  }
  header_.entries += 1;
}

// Returns the separator and page number of a new right half for the parent to take in, or nothing
// if this level did not split.
std::optional<std::pair<std::string, uint32_t>> KeyFile::insert_into(uint32_t number,
                                                                     const std::string& entry,
                                                                     int depth) {
  Node node = load(number);
  if (node.leaf != (depth == header_.height)) damaged("tree out of shape", stage::kGetNode);
  if (node.leaf) {
    auto pos = std::lower_bound(node.keys.begin(), node.keys.end(), entry);
    node.keys.insert(pos, entry);
    if (static_cast<int>(node.keys.size()) <= leaf_capacity()) {
      store(number, node);
      return std::nullopt;
    }
    Node right;
    size_t half = node.keys.size() / 2;
    right.keys.assign(node.keys.begin() + half, node.keys.end());
    node.keys.resize(half);
    uint32_t right_number = allocate();
    right.prev = number;
    right.next = node.next;
    node.next = right_number;
    // The leaf after the pair still points back at the old page; left so, backward() would skip
    // the new one.
    if (right.next != 0) {
      Node after_it = load(right.next);
      after_it.prev = right_number;
      store(right.next, after_it);
    }
    store(number, node);
    store(right_number, right);
    return std::make_pair(right.keys.front(), right_number);
  }
  size_t i = std::upper_bound(node.keys.begin(), node.keys.end(), entry) - node.keys.begin();
  auto split = insert_into(node.children[i], entry, depth + 1);
  if (!split) return std::nullopt;
  // With keys 10 and 20, a split of child 1 at 15 gives keys 10, 15 and 20, with the new page as
  // child 2.
  node.keys.insert(node.keys.begin() + i, split->first);
  node.children.insert(node.children.begin() + i + 1, split->second);
  if (static_cast<int>(node.keys.size()) <= branch_capacity()) {
    store(number, node);
    return std::nullopt;
  }
  Node right;
  right.leaf = false;
  // In a leaf split the separator is a copy, but here the middle key moves up and stays in neither
  // half. Five keys split into keys 0-1 with children 0-2, key 2 for the parent, and keys 3-4 with
  // children 3-5.
  size_t mid = node.keys.size() / 2;
  std::string up = node.keys[mid];
  right.keys.assign(node.keys.begin() + mid + 1, node.keys.end());
  right.children.assign(node.children.begin() + mid + 1, node.children.end());
  node.keys.resize(mid);
  node.children.resize(mid + 1);
  uint32_t right_number = allocate();
  store(number, node);
  store(right_number, right);
  return std::make_pair(up, right_number);
}

void KeyFile::erase(const std::string& entry) {
  ++operation_;
  ++version_;
  mark_changed();
  if (erase_in_place(entry)) {
    header_.entries -= 1;
    return;
  }
  erase_from(header_.root, entry, 1);
  // A root branch left with a single child gives way to that child.
  const uint8_t* root = page(header_.root, false);
  if (root[0] == kBranch && bytes::get16(root + 2) == 0) {
    // Has to be read before release(), which clears the same page. The root is viewed through
    // page() because load() refuses a branch without separators.
    uint32_t only_child = bytes::get32(root + 4);
    release(header_.root);
    header_.root = only_child;
    header_.height -= 1;
  }
  header_.entries -= 1;
}

// Returns true when the node is less than half full, which makes the parent call fix_child(). At
// the root the result is ignored, as the root has no such minimum.
bool KeyFile::erase_from(uint32_t number, const std::string& entry, int depth) {
  Node node = load(number);
  if (node.leaf != (depth == header_.height)) damaged("tree out of shape", stage::kGetNode);
  if (node.leaf) {
    auto pos = std::lower_bound(node.keys.begin(), node.keys.end(), entry);
    if (pos == node.keys.end() || *pos != entry) {
      damaged("entry to remove is missing", stage::kDeleteKey);
    }
    // A separator above may still equal the removed entry; it remains a valid bound, so the
    // branches need no change for it.
    node.keys.erase(pos);
    store(number, node);
    return static_cast<int>(node.keys.size()) < leaf_capacity() / 2;
  }
  size_t i = std::upper_bound(node.keys.begin(), node.keys.end(), entry) - node.keys.begin();
  if (erase_from(node.children[i], entry, depth + 1)) {
    fix_child(node, i);
    store(number, node);
  }
  return static_cast<int>(node.keys.size()) < branch_capacity() / 2;
}

// A child fell below half full: it borrows from a neighbour, or the two merge into one.
void KeyFile::fix_child(Node& parent, size_t index) {
  // Pairs the child with its left neighbour, or with the right one if it is the first child.
  // Without a neighbour it stays as it is.
  size_t j = index > 0 ? index - 1 : index;
  if (j + 1 >= parent.children.size()) return;
  uint32_t left_number = parent.children[j];
  uint32_t right_number = parent.children[j + 1];
  Node left = load(left_number);
  Node right = load(right_number);
  if (left.leaf != right.leaf) damaged("tree out of shape", stage::kGetNode);
  if (left.leaf) {
    // Both fit in one page: the left leaf keeps its number and takes the right one's entries, and
    // the parent loses separator j and child j + 1.
    if (static_cast<int>(left.keys.size() + right.keys.size()) <= leaf_capacity()) {
      left.keys.insert(left.keys.end(), right.keys.begin(), right.keys.end());
      left.next = right.next;
      if (right.next != 0) {
        Node after_it = load(right.next);
        after_it.prev = left_number;
        store(right.next, after_it);
      }
      store(left_number, left);
      release(right_number);
      parent.keys.erase(parent.keys.begin() + j);
      parent.children.erase(parent.children.begin() + j + 1);
      return;
    }
    std::vector<std::string> all = left.keys;
    all.insert(all.end(), right.keys.begin(), right.keys.end());
    // Too many for one page, so they are shared evenly: at a capacity of 63, leaves of 30 and 40
    // become 35 and 35. The separator must then follow the right leaf's new first entry.
    size_t half = all.size() / 2;
    left.keys.assign(all.begin(), all.begin() + half);
    right.keys.assign(all.begin() + half, all.end());
    parent.keys[j] = right.keys.front();
    store(left_number, left);
    store(right_number, right);
    return;
  }
  std::vector<std::string> keys = left.keys;
  // The parent's separator comes down between the halves, since the right branch's first child has
  // none of its own. Branches of 28 and 40 keys make 69 keys and 29 + 41 = 70 children.
  keys.push_back(parent.keys[j]);
  keys.insert(keys.end(), right.keys.begin(), right.keys.end());
  std::vector<uint32_t> children = left.children;
  children.insert(children.end(), right.children.begin(), right.children.end());
  if (static_cast<int>(keys.size()) <= branch_capacity()) {
    left.keys = keys;
    left.children = children;
    store(left_number, left);
    release(right_number);
    parent.keys.erase(parent.keys.begin() + j);
    parent.children.erase(parent.children.begin() + j + 1);
    return;
  }
  // Of 69 keys, the first 34 stay left, the next goes up to the parent and 34 stay right, with 35
  // children on each side.
  size_t mid = keys.size() / 2;
  left.keys.assign(keys.begin(), keys.begin() + mid);
  left.children.assign(children.begin(), children.begin() + mid + 1);
  parent.keys[j] = keys[mid];
  right.keys.assign(keys.begin() + mid + 1, keys.end());
  right.children.assign(children.begin() + mid + 1, children.end());
  store(left_number, left);
  store(right_number, right);
}

// ---- checking ----

std::vector<std::string> KeyFile::verify(const std::function<void(const std::string&)>& each) {
  std::vector<std::string> problems;
  std::vector<uint8_t> seen(header_.pages, 0);
  std::vector<uint32_t> leaves;
  entries_seen_ = 0;
  try {
    ++operation_;
    verify_node(header_.root, 1, nullptr, nullptr, seen, leaves, problems, each);
    for (size_t i = 0; i < leaves.size(); ++i) {
      Node leaf = load(leaves[i]);
      // The walk gathered the leaves in key order, so the chain must show that order in both
      // directions.
      uint32_t prev = i > 0 ? leaves[i - 1] : 0;
      uint32_t next = i + 1 < leaves.size() ? leaves[i + 1] : 0;
      if (leaf.prev != prev || leaf.next != next) {
        problems.push_back("leaf chain broken at page " + std::to_string(leaves[i]));
        break;
      }
    }
    uint32_t number = header_.free_head;
    uint32_t free_pages = 0;
    // Allows one page more than the recorded count, so a list that is too long still ends and
    // fails the comparison after the loop.
    while (number != 0 && free_pages <= header_.free_count) {
      if (number >= header_.pages || seen[number]) {
        problems.push_back("free page " + std::to_string(number) + " also in use");
        break;
      }
      seen[number] = 1;
      const uint8_t* p = page(number, false);
      if (p[0] != kFree) {
        problems.push_back("free list broken at page " + std::to_string(number));
        break;
      }
      ++free_pages;
      number = bytes::get32(p + 4);
    }
    if (free_pages != header_.free_count) problems.push_back("free page count wrong");
    for (uint32_t n = 1; n < header_.pages; ++n) {
      if (!seen[n]) {
        problems.push_back("page " + std::to_string(n) + " belongs nowhere");
        break;
      }
    }
    if (entries_seen_ != header_.entries) {
      problems.push_back("header counts " + counted(header_.entries, "entry", "entries") +
                         ", tree has " + std::to_string(entries_seen_));
    }
  } catch (const FileError& e) {
    problems.push_back(e.detail.empty() ? "unreadable page" : e.detail);
  }
  return problems;
}

void KeyFile::verify_node(uint32_t number, int depth, const std::string* low,
                          const std::string* high, std::vector<uint8_t>& seen,
                          std::vector<uint32_t>& leaves, std::vector<std::string>& problems,
                          const std::function<void(const std::string&)>& each) {
  // The first problem ends the walk. `leaves` and `seen` are then incomplete, so the later checks
  // in verify() can add follow-on messages.
  if (!problems.empty()) return;
  if (number == 0 || number >= header_.pages || seen[number]) {
    problems.push_back("page " + std::to_string(number) + " reached twice or outside the file");
    return;
  }
  seen[number] = 1;
  Node node = load(number);
  if (node.leaf != (depth == header_.height)) {
    problems.push_back("page " + std::to_string(number) + " at the wrong level");
    return;
  }
  for (size_t i = 0; i < node.keys.size(); ++i) {
    const std::string& k = node.keys[i];
    // low is inclusive and high exclusive, as in child_for(). Entries must rise strictly, so a
    // repeated one counts as out of order.
    if ((i > 0 && !(node.keys[i - 1] < k)) || (low && k < *low) || (high && !(k < *high))) {
      problems.push_back("entries out of order in page " + std::to_string(number));
      return;
    }
  }
  if (node.leaf) {
    leaves.push_back(number);
    for (const auto& k : node.keys) each(k);
    entries_seen_ += static_cast<uint32_t>(node.keys.size());
    return;
  }
  for (size_t i = 0; i < node.children.size(); ++i) {
    // With keys 10 and 20, the children are bounded by low to 10, 10 to 20 and 20 to high. The
    // pointers refer to this call's node, which outlives the calls below it.
    const std::string* lo = i > 0 ? &node.keys[i - 1] : low;
    const std::string* hi = i < node.keys.size() ? &node.keys[i] : high;
    verify_node(node.children[i], depth + 1, lo, hi, seen, leaves, problems, each);
  }
}

}  // namespace kv
