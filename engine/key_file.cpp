/*
 * Keeps the entries of one key in a B+ tree of 4096-byte pages, with the header in page 0 and the
 * leaves chained both ways in key order. Pages are reached through a write-back cache; each search
 * or change raises operation_, which protects the pages it touches from eviction. Insert and erase
 * first try to change one leaf in place and otherwise work on Node copies, splitting or merging up
 * the tree. They also raise version_, which makes remembered positions void. Only a clean close
 * writes the header that lets the file count as up to date.
 */
#include "engine/key_file.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <iterator>

#include "engine/bytes.h"
#include "engine/crc32.h"
#include "engine/data_file.h"
#include "platform/counted.h"

namespace kv {
namespace {

// A header with a longer key is taken for damaged.
constexpr uint16_t kMaxKeyLength = 1000;
// Bounds the height accepted from the disk, and with it the number of steps a descent makes in a
// file just opened.
constexpr uint16_t kMaxHeight = 32;

}  // namespace

// One cached page. Its memory stays put while the cache holds it, so a view may point into
// `bytes`.
struct KeyFile::Page {
  std::array<uint8_t, kPageSize> bytes{};
  // The bytes are newer than the disk; they are sealed and written by evict or flush, and lost if
  // the file closes without either.
  bool dirty = false;
  // The operation that last touched the page. evict passes over the page while this equals
  // operation_.
  uint64_t used_in = 0;
  // The page's own place in lru_. Moving a list element keeps its iterator valid, so the page can
  // be moved or removed without a search.
  std::list<uint32_t>::iterator lru;
};

void KeyFileHeader::encode(uint8_t* page) const {
  using namespace key_header;
  start_frame(page, kMagic, version);
  bytes::put16(page + kKeyLength, key_length);
  // Duplicates are bit 0 and left-out blanks bit 1, so both together give 3, the highest value
  // decode accepts.
  page[kAttributes] =
      static_cast<uint8_t>((attributes.duplicates ? 1 : 0) | (attributes.blanks_left_out ? 2 : 0));
  page[kClean] = clean ? 1 : 0;
  bytes::put32(page + kGeneration, generation);
  bytes::put32(page + kRoot, root);
  bytes::put32(page + kPages, pages);
  bytes::put32(page + kEntries, entries);
  bytes::put32(page + kFreeHead, free_head);
  bytes::put32(page + kFreeCount, free_count);
  bytes::put16(page + kHeight, height);
  bytes::put64(page + kIdentity, identity);
  bytes::put64(page + kFingerprint, fingerprint);
  // The seal comes last because the checksum covers each field put above.
  seal_frame(page);
}

FrameState KeyFileHeader::decode(const uint8_t* page) {
  using namespace key_header;
  const FrameState state = read_frame(page, kMagic, kKeyFileVersion);
  // A newer file yields its version alone, which the constructor needs for its message; the other
  // fields keep the values they had.
  if (state == FrameState::kNewer) version = frame_version(page);
  if (state != FrameState::kWhole) return state;
  version = frame_version(page);
  key_length = bytes::get16(page + kKeyLength);
  attributes.duplicates = page[kAttributes] & 1;
  attributes.blanks_left_out = page[kAttributes] & 2;
  clean = page[kClean] == 1;
  generation = bytes::get32(page + kGeneration);
  root = bytes::get32(page + kRoot);
  pages = bytes::get32(page + kPages);
  entries = bytes::get32(page + kEntries);
  free_head = bytes::get32(page + kFreeHead);
  free_count = bytes::get32(page + kFreeCount);
  height = bytes::get16(page + kHeight);
  identity = bytes::get64(page + kIdentity);
  fingerprint = bytes::get64(page + kFingerprint);
  // A checksum that holds does not prove the numbers usable. Page 0 is the header, so a tree needs
  // at least 2 pages and a root from 1 up; free_head may be 0, which means no free page. With 5
  // pages, a root of 5 lies outside the file and makes the header damaged.
  const bool fields_sound = version >= 1 && key_length >= 1 && key_length <= kMaxKeyLength &&
                            page[kAttributes] <= 3 && page[kClean] <= 1 && pages >= 2 &&
                            root >= 1 && root < pages && free_head < pages && free_count < pages &&
                            height >= 1 && height <= kMaxHeight;
  return fields_sound ? FrameState::kWhole : FrameState::kDamaged;
}

// ---- opening, the page cache ----

KeyFile::KeyFile(FileIo& io, DeviceErrors& device_errors, std::string path, size_t cache_pages,
                 bool read_only)
    : file_(io, device_errors, std::move(path)),
      cache_pages_(std::max<size_t>(cache_pages, 8)),
      read_only_(read_only) {
  file_.open(read_only ? OpenMode::kReadOnly : OpenMode::kExisting, stage::kOpenKeys);
  uint64_t size = file_.size(stage::kOpenKeys);
  std::array<uint8_t, kHeaderBytes> bytes{};
  size_t got = file_.read(0, bytes.data(), bytes.size(), stage::kOpenKeys);
  // A file shorter than the header is not decoded at all and ends in the same error as one without
  // the magic.
  const FrameState state = got < kHeaderBytes ? FrameState::kNotOurs : header_.decode(bytes.data());
  if (state == FrameState::kNewer) {
    throw FileError::of(FileFault::kNewerVersion, stage::kOpenKeys, file_.path(),
                        newer_version_detail(header_.version, kKeyFileVersion));
  }
  if (state != FrameState::kWhole) damaged("not a valid key file header", stage::kOpenKeys);
  // A wrong length is noted, not thrown, so the object can still be made and its stamp compared;
  // require_whole raises the error. A header of 5 pages asks for 20480 bytes.
  length_matches_ = size == static_cast<uint64_t>(header_.pages) * kPageSize;
}

bool KeyFile::up_to_date_with(KeyStamp data) const {
  // A clean file of an earlier format version does not count as up to date, even when its stamp
  // matches.
  return header_.clean && header_.version == kKeyFileVersion &&
         header_.generation == data.generation && header_.identity == data.identity &&
         header_.fingerprint == data.fingerprint;
}

void KeyFile::require_whole() const {
  if (!length_matches_) {
    damaged("file length does not match its " + counted(header_.pages, "page", "pages"),
            stage::kOpenKeys);
  }
}

KeyFile::~KeyFile() = default;

void KeyFile::damaged(const std::string& detail, const char* stage) const {
  throw FileError::of(FileFault::kInvalidKeyFile, stage, file_.path(), detail);
}

int KeyFile::leaf_capacity() const {
  return key_page::leaf_capacity(entry_length());
}
int KeyFile::branch_capacity() const {
  return key_page::branch_capacity(entry_length());
}

PageView KeyFile::view(uint32_t number, bool for_write) {
  // The view is given the current operation's number, so it must not be kept past the next
  // ++operation_.
  return PageView(page(number, for_write), entry_length(), operation_);
}

PageView KeyFile::leaf_page(uint32_t number, bool for_write) {
  // The kind is checked on each step down, so a damaged link or height ends in an error before a
  // branch is read as a leaf.
  PageView v = view(number, for_write);
  if (!v.is_leaf()) damaged("tree out of shape", stage::kGetNode);
  return v;
}

PageView KeyFile::branch_page(uint32_t number) {
  PageView v = view(number, false);
  if (!v.is_branch()) damaged("tree out of shape", stage::kGetNode);
  return v;
}

// The least recently used page that the running operation has not touched goes: a view of a page
// it took stays valid until the operation ends (the views assert that they are not used after).
// When the operation holds every page, the cache grows beyond its bound until the next one.
void KeyFile::evict() {
  for (auto it = lru_.rbegin(); it != lru_.rend(); ++it) {
    auto found = cache_.find(*it);
    // A reverse iterator's base() lies one element further on, so std::prev(it.base()) is the
    // element `it` stands for.
    assert(found != cache_.end() && found->second->lru == std::prev(it.base()));
    Page& p = *found->second;
    if (p.used_in == operation_) continue;
    if (p.dirty) {
      // Views change the bytes without renewing the checksum, so it is made here, just before the
      // write.
      PageView(p.bytes.data(), entry_length()).seal();
      file_.write(static_cast<uint64_t>(found->first) * kPageSize, p.bytes.data(), kPageSize,
                  stage::kPutNode);
    }
    // page() hands out recent_ without asking the cache; left set, it would point to freed memory.
    if (&p == recent_) recent_ = nullptr;
    // The list element goes first, because its iterator lives in the page that the next line
    // destroys.
    lru_.erase(p.lru);
    cache_.erase(found);
    return;
  }
}

// A page missed right after the one before it in the file is the walk of the leaves in key order
// (every record read in key order, a verification): the pages after it are read with it, in one
// read of up to kReadAhead pages. Each page's checksum is verified once, as it is read.
void KeyFile::read_pages(uint32_t number) {
  const bool walking = number == last_missed_ + 1;
  last_missed_ = number;
  // The read ahead stops at the last page of the file: page 7 of 10 allows at most 3 pages.
  uint32_t count = walking ? std::min<uint32_t>(kReadAhead, header_.pages - number) : 1;
  // At most a quarter of the cache is filled by one read, so a cache of 8 pages reads 2 at a time.
  count = static_cast<uint32_t>(std::min<size_t>(count, std::max<size_t>(cache_pages_ / 4, 1)));
  std::vector<uint8_t> block(static_cast<size_t>(count) * kPageSize);
  const size_t got = file_.read(static_cast<uint64_t>(number) * kPageSize, block.data(),
                                block.size(), stage::kGetNode);
  // What the cache holds may be newer than the disk; so may a page it writes back below to make
  // room. Those pages are left as the cache has them.
  std::vector<bool> held(count);
  for (uint32_t i = 1; i < count; ++i) held[i] = cache_.count(number + i) > 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = number + i;
    if (held[i]) continue;
    const uint8_t* bytes = block.data() + static_cast<size_t>(i) * kPageSize;
    // A page counts only if it was read to its end and its checksum holds; a short read therefore
    // spoils just the pages it did not reach.
    if (got < (i + 1) * kPageSize ||
        !PageView(const_cast<uint8_t*>(bytes), entry_length()).sealed()) {
      // Damage stops the operation only in the page that was asked for, not in one read ahead.
      if (i == 0) damaged("page " + std::to_string(number) + " damaged", stage::kGetNode);
      break;  // read again, and told, when it is asked for
    }
    if (cache_.size() >= cache_pages_) evict();
    auto fresh = std::make_unique<Page>();
    std::memcpy(fresh->bytes.data(), bytes, kPageSize);
    fresh->used_in = operation_;  // none goes before this read is done
    // The page asked for is the most recently used; those read ahead of need go first, unless
    // they are asked for.
    fresh->lru = i == 0 ? lru_.insert(lru_.begin(), at) : lru_.insert(lru_.end(), at);
    cache_.emplace(at, std::move(fresh));
  }
}

uint8_t* KeyFile::page(uint32_t number, bool for_write) {
  // Page 0 is the header and also the mark for "no page" in links, so it is refused like a number
  // past the end.
  if (number == 0 || number >= header_.pages) {
    damaged("page " + std::to_string(number) + " outside the file", stage::kGetNode);
  }
  Page* p =
      number == recent_number_ ? recent_ : nullptr;  // a step asks for one page again and again
  if (!p) {
    auto found = cache_.find(number);
    if (found == cache_.end()) {
      read_pages(number);
      // read_pages either throws or leaves this page in the cache, protected by the current
      // operation, so the lookup succeeds.
      found = cache_.find(number);
    }
    p = found->second.get();
    lru_.splice(lru_.begin(), lru_, p->lru);
    recent_ = p;
    recent_number_ = number;
  }
  p->used_in = operation_;
  // A page is written back only if it was asked for with for_write; a change through any other
  // view could be lost at eviction.
  if (for_write) p->dirty = true;
  return p->bytes.data();
}

KeyFile::Node KeyFile::load(uint32_t number) {
  PageView v = view(number, false);
  // The node is a copy free of the page's size limit: insert_into lets it hold one key too many
  // for a moment, then splits it. Nothing reaches the page until store.
  Node node;
  if (v.is_leaf()) {
    node.prev = v.prev_leaf();
    node.next = v.next_leaf();
    for (int i = 0; i < v.count(); ++i) node.keys.push_back(v.entry_string(i));
    return node;
  }
  if (!v.is_branch()) {
    damaged("page " + std::to_string(number) + " is not a tree page", stage::kGetNode);
  }
  node.leaf = false;
  // A branch with n separators has n + 1 children, so the first child is read outside the loop.
  node.children.push_back(v.child(0));
  for (int i = 0; i < v.count(); ++i) {
    node.keys.push_back(v.separator_string(i));
    node.children.push_back(v.child(i + 1));
  }
  return node;
}

void KeyFile::store(uint32_t number, const Node& node) {
  PageView v = view(number, true);
  // The page is rebuilt from nothing, so it may have been a leaf, a branch or a free page before.
  v.reset(node.leaf ? PageView::Kind::kLeaf : PageView::Kind::kBranch);
  v.set_count(static_cast<int>(node.keys.size()));
  auto bytes_of = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  if (node.leaf) {
    v.set_prev_leaf(node.prev);
    v.set_next_leaf(node.next);
    for (size_t i = 0; i < node.keys.size(); ++i)
      v.set_entry(static_cast<int>(i), bytes_of(node.keys[i]));
    return;
  }
  v.set_child(0, node.children[0]);
  for (size_t i = 0; i < node.keys.size(); ++i) {
    v.set_separator(static_cast<int>(i), bytes_of(node.keys[i]));
    v.set_child(static_cast<int>(i) + 1, node.children[i + 1]);
  }
}

uint32_t KeyFile::allocate() {
  // Released pages are used up before the file grows.
  if (header_.free_head != 0) {
    uint32_t number = header_.free_head;
    PageView free = view(number, true);
    // The kind is checked before the link is followed, since in a tree page next_free would read
    // something else.
    if (free.kind() != PageView::Kind::kFree) damaged("free list broken", stage::kGetNode);
    header_.free_head = free.next_free();
    header_.free_count -= 1;
    return number;
  }
  // Page numbers start at 0, so the old count is the new page's number: with 5 pages the new one
  // is page 5 and the count becomes 6.
  uint32_t number = header_.pages++;
  assert(cache_.count(number) == 0);  // the cache holds only pages inside the file
  // Reserved pages lie directly behind the counted ones, so raising the count by one takes in the
  // first of them.
  if (spare_ > 0) --spare_;
  if (cache_.size() >= cache_pages_) evict();
  auto fresh = std::make_unique<Page>();
  // Dirty from the start, because the cache holds the only copy of the page as part of the tree.
  fresh->dirty = true;
  fresh->used_in = operation_;
  lru_.push_front(number);
  fresh->lru = lru_.begin();
  cache_.emplace(number, std::move(fresh));
  return number;
}

void KeyFile::release(uint32_t number) {
  PageView free = view(number, true);
  free.reset(PageView::Kind::kFree);
  // The free pages form a stack linked through next_free. Releasing 7 and then 3 on an empty list
  // gives 3, 7, 0, and allocate hands out 3 first.
  free.set_next_free(header_.free_head);
  header_.free_head = number;
  header_.free_count += 1;
}

// The first change of a run marks the key file in use on the disk, before any page is written.
void KeyFile::mark_changed() {
  // One mark serves the whole run. If the run ends without a clean close, the flag on disk stays 0
  // and up_to_date_with answers no at the next open.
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
    PageView(p->bytes.data(), entry_length()).seal();
    file_.write(static_cast<uint64_t>(number) * kPageSize, p->bytes.data(), kPageSize,
                stage::kPutNode);
    p->dirty = false;
  }
}

void KeyFile::close(bool clean, KeyStamp data) {
  if (!file_.is_open()) return;
  // Changed pages still in the cache are dropped here. If anything was changed, the header on disk
  // already says not clean, so the mixture of old and new pages is not taken for a whole tree.
  if (!clean || read_only_) {
    if (!read_only_) give_back_reserved();
    file_.close_quietly();
    return;
  }
  // An unchanged file whose stamp already matches is closed without a write.
  if (changed_ || !up_to_date_with(data)) {
    flush();
    if (spare_ > 0) {
      // The file must end at its last counted page, or length_matches_ would be false at the next
      // open.
      file_.truncate(static_cast<uint64_t>(header_.pages) * kPageSize, stage::kClose);
      spare_ = 0;
    }
    // The pages must be on the disk before a header that calls them clean; in the other order a
    // crash could leave a clean header over old pages.
    file_.sync(stage::kClose);
    header_.clean = true;
    header_.version = kKeyFileVersion;
    header_.generation = data.generation;
    header_.identity = data.identity;
    header_.fingerprint = data.fingerprint;
    std::array<uint8_t, kHeaderBytes> bytes{};
    header_.encode(bytes.data());
    file_.write(0, bytes.data(), bytes.size(), stage::kClose);
    file_.sync(stage::kClose);
  }
  file_.close(stage::kClose);
}

void KeyFile::close_out_of_date() {
  if (!file_.is_open()) return;
  if (!read_only_) {
    try {
      give_back_reserved();
      // The mark is written even if this run changed nothing, so a file that was clean on disk no
      // longer passes for up to date. Cached pages are not flushed.
      header_.clean = false;
      std::array<uint8_t, kHeaderBytes> bytes{};
      header_.encode(bytes.data());
      file_.write(0, bytes.data(), bytes.size(), stage::kPutNode);
      file_.sync(stage::kPutNode);
    } catch (const FileError&) {
      // The stop names the key file, which a rebuild makes anew.
    }
  }
  file_.close_quietly();
}

// ---- reading in key order ----

std::optional<KeyFile::Cursor> KeyFile::seek(const std::string& entry, bool strictly_after) {
  // A new number frees the pages of the operation before for eviction and ends the use of its
  // views.
  ++operation_;
  uint32_t number = header_.root;
  // The height counts the leaf level: at height 1 the root is a leaf and the loop does not run, at
  // height 3 it takes two steps.
  for (int depth = 1; depth < header_.height; ++depth)
    number = branch_page(number).child_for(entry);
  PageView leaf = leaf_page(number);
  int at = leaf.lower_bound(entry, strictly_after);
  if (at < leaf.count()) return Cursor{number, at};
  // The entry sought may begin the next leaf. Starting from count - 1, forward first looks at
  // index count, finds nothing there and moves on; an empty leaf gives -1 and works the same way.
  return forward(Cursor{number, leaf.count() - 1});
}

// A cursor points at an entry of a leaf that a search or a step checked within this operation,
// or the last entry given while no entry has changed since.
std::optional<std::string> KeyFile::at(Cursor cursor) {
  give(cursor);
  return last_given_.entry;
}

void KeyFile::give(Cursor cursor) {
  PageView leaf = view(cursor.leaf, false);
  assert(cursor.index >= 0 && cursor.index < leaf.count());
  // The position is remembered along with the entry, so a following after or before with the same
  // entry can step from here without a descent.
  last_given_.version = version_;
  last_given_.cursor = cursor;
  last_given_.entry.assign(reinterpret_cast<const char*>(leaf.entry(cursor.index)), entry_length());
}

std::optional<KeyFile::Cursor> KeyFile::remembered(const std::string& entry) const {
  // Any insert or erase may have moved entries between pages, so a position from an older version_
  // is not used.
  if (last_given_.version != version_ || last_given_.entry != entry) return std::nullopt;
  return last_given_.cursor;
}

std::optional<KeyFile::Cursor> KeyFile::forward(Cursor cursor) {
  uint32_t number = cursor.leaf;
  int index = cursor.index + 1;
  // A sound chain has fewer leaves than the file has pages, so running out of steps means the
  // links form a loop.
  for (uint32_t steps = 0; steps < header_.pages; ++steps) {
    PageView leaf = view(number, false);
    if (!leaf.is_leaf()) damaged("leaf chain broken", stage::kGetNode);
    if (index < leaf.count()) return Cursor{number, index};
    number = leaf.next_leaf();
    if (number == 0) return std::nullopt;
    index = 0;
  }
  damaged("leaf chain broken", stage::kGetNode);
}

std::optional<KeyFile::Cursor> KeyFile::backward(Cursor cursor) {
  if (cursor.index > 0) return Cursor{cursor.leaf, cursor.index - 1};
  uint32_t number = view(cursor.leaf, false).prev_leaf();
  for (uint32_t steps = 0; number != 0 && steps < header_.pages; ++steps) {
    PageView leaf = view(number, false);
    if (!leaf.is_leaf()) damaged("leaf chain broken", stage::kGetNode);
    // Empty leaves are passed over.
    if (leaf.count() > 0) return Cursor{number, leaf.count() - 1};
    number = leaf.prev_leaf();
  }
  // A number left over means the steps ran out before the chain ended, which only a loop brings
  // about.
  if (number != 0) damaged("leaf chain broken", stage::kGetNode);
  return std::nullopt;
}

std::optional<std::string> KeyFile::first() {
  auto c = seek(std::string(entry_length(), '\0'), false);
  return c ? at(*c) : std::nullopt;
}

std::optional<std::string> KeyFile::last() {
  // The answer, including that there is no entry, holds until an insert or erase raises version_.
  if (last_entry_.version == version_) {
    if (last_entry_.entry.empty()) return std::nullopt;
    return last_entry_.entry;
  }
  auto found = find_last();
  last_entry_ = Position{version_, {}, found.value_or(std::string())};
  return found;
}

bool KeyFile::is_last(const std::string& entry) {
  // Called for its effect on last_entry_, which then belongs to the current version.
  if (last_entry_.version != version_) last();
  return !last_entry_.entry.empty() && last_entry_.entry == entry;
}

std::optional<std::string> KeyFile::find_last() {
  auto c = seek(std::string(entry_length(), '\xFF'), true);
  if (c) return at(*c);  // only an entry of all 0xFF bytes sorts here
  // The rightmost leaf: one past the end of the largest possible entry, stepped back.
  ++operation_;
  uint32_t number = header_.root;
  for (int depth = 1; depth < header_.height; ++depth) {
    PageView branch = branch_page(number);
    // The child numbered count() is the rightmost, one more than the last separator.
    number = branch.child(branch.count());
  }
  const int count = leaf_page(number).count();
  if (count > 0) return at(Cursor{number, count - 1});
  auto before_it = backward(Cursor{number, 0});
  return before_it ? at(*before_it) : std::nullopt;
}

std::optional<std::string> KeyFile::at_or_after(const std::string& entry) {
  auto c = seek(entry, false);
  return c ? at(*c) : std::nullopt;
}

std::optional<std::string> KeyFile::after(const std::string& entry) {
  if (auto at_entry = remembered(entry)) {
    // The shortcut does not go through seek, so it must begin its own operation.
    ++operation_;
    auto next = forward(*at_entry);
    return next ? at(*next) : std::nullopt;
  }
  auto c = seek(entry, true);
  return c ? at(*c) : std::nullopt;
}

bool KeyFile::after_into(const std::string& entry, std::string& out) {
  auto at_entry = remembered(entry);
  if (!at_entry) return KeyIndex::after_into(entry, out);
  ++operation_;
  auto next = forward(*at_entry);
  // On this path `out` is left as it was when no entry follows.
  if (!next) return false;
  give(*next);
  out.assign(last_given_.entry);
  return true;
}

uint32_t KeyFile::record_ahead(int ahead) {
  // Leaf 0 means that no entry has been given yet, since page 0 holds no entries.
  if (last_given_.version != version_ || last_given_.cursor.leaf == 0) return 0;
  auto found = cache_.find(last_given_.cursor.leaf);
  // Only the cache is asked: this is a hint that must not cause a read, so 0 stands for "not
  // known". The page is not marked as used either.
  if (found == cache_.end()) return 0;
  PageView leaf(found->second->bytes.data(), entry_length());
  const int index = last_given_.cursor.index + ahead;
  if (!leaf.is_leaf() || index >= leaf.count()) return 0;
  // The record number is the last 4 bytes, high byte first: at offset 60 in an entry of 64 bytes.
  return bytes::get32be(leaf.entry(index) + entry_length() - 4);
}

std::optional<std::string> KeyFile::at_or_before(const std::string& entry) {
  // Finds the first entry past the one sought and steps back. Among 10, 20 and 30, a search for 20
  // lands on 30 and returns 20; one for 35 finds nothing and returns the last.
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
  // Unlike at_or_before, the search may stop at the entry itself, so the step back leaves it out:
  // among 10, 20 and 30, 20 gives 10.
  auto c = seek(entry, false);
  if (!c) {
    auto l = last();
    if (l && *l < entry) return l;
    return std::nullopt;
  }
  auto b = backward(*c);
  return b ? at(*b) : std::nullopt;
}

// ---- changing ----

void KeyFile::reserve_for_insert() {
  mark_changed();
  // In the worst case an insert splits one page on each level and adds a root: 4 pages at height
  // 3. Writing them out beforehand makes a full disk show here, before insert touches the tree.
  const uint32_t needed = header_.height + 1u;
  if (header_.free_count + spare_ >= needed) return;
  std::vector<uint8_t> zero(kPageSize, 0);
  while (header_.free_count + spare_ < needed) {
    // Free pages count towards the need because allocate takes them first: needing 4 with 1 free
    // writes 3 pages, each just behind the one before.
    file_.write(static_cast<uint64_t>(header_.pages + spare_) * kPageSize, zero.data(), kPageSize,
                stage::kPutNode);
    // Counted only after its write succeeded, so spare_ does not include a page that failed.
    ++spare_;
  }
}

void KeyFile::give_back_reserved() {
  if (spare_ == 0) return;
  // Cleared before the truncation, so a failure there does not leave pages counted as reserved.
  spare_ = 0;
  try {
    file_.truncate(static_cast<uint64_t>(header_.pages) * kPageSize, stage::kPutNode);
  } catch (const FileError&) {
    // The pages stay; a rebuild or the next clean close takes them back.
  }
}

uint32_t KeyFile::leaf_for(const std::string& entry) {
  uint32_t number = header_.root;
  for (int depth = 1; depth < header_.height; ++depth)
    number = branch_page(number).child_for(entry);
  // Called only for its check that the descent ended on a leaf.
  leaf_page(number);
  return number;
}

bool KeyFile::insert_in_place(const std::string& entry) {
  const uint32_t number = leaf_for(entry);
  // The room is checked on a view for reading, so a leaf that is too full is not marked dirty and
  // insert_into finds it unchanged.
  if (leaf_page(number).count() + 1 > leaf_capacity()) return false;
  PageView leaf = leaf_page(number, true);
  const int at = leaf.lower_bound(entry);
  // Opens a gap at the entry's place, which keeps the leaf in byte order.
  leaf.shift_entries(at, 1);
  leaf.set_entry(at, reinterpret_cast<const uint8_t*>(entry.data()));
  leaf.set_count(leaf.count() + 1);
  return true;
}

bool KeyFile::erase_in_place(const std::string& entry) {
  const uint32_t number = leaf_for(entry);
  PageView leaf = leaf_page(number);
  const int count = leaf.count();
  const int at = leaf.lower_bound(entry);
  if (at == count || std::memcmp(leaf.entry(at), entry.data(), entry.size()) != 0) {
    damaged("entry to remove is missing", stage::kDeleteKey);
  }
  // A leaf other than the root must stay at least half full. With room for 60, going from 30
  // entries to 29 is refused before anything is changed, and erase_from does the work.
  if (number != header_.root && count - 1 < leaf_capacity() / 2) return false;
  leaf = leaf_page(number, true);
  leaf.shift_entries(at + 1, -1);
  std::memset(leaf.entry(count - 1), 0, entry_length());  // as a page written whole leaves it
  leaf.set_count(count - 1);
  return true;
}

void KeyFile::insert(const std::string& entry) {
  ++operation_;
  ++version_;
  mark_changed();
  if (insert_in_place(entry)) {
    header_.entries += 1;
    return;
  }
  // A split that reaches the root puts a new root above both halves. The tree grows only at the
  // top, so the leaves all stay at the same depth.
  auto split = insert_into(header_.root, entry, 1);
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

// Inserts below page `number`. If that page had to split, the result is the separator and the
// number of the new right page, which the caller must add to the parent; otherwise it is empty.
std::optional<std::pair<std::string, uint32_t>> KeyFile::insert_into(uint32_t number,
                                                                     const std::string& entry,
                                                                     int depth) {
  Node node = load(number);
  // Leaves stand at depth height and nowhere else; this also keeps a damaged link from leading the
  // recursion on without end.
  if (node.leaf != (depth == header_.height)) damaged("tree out of shape", stage::kGetNode);
  if (node.leaf) {
    auto pos = std::lower_bound(node.keys.begin(), node.keys.end(), entry);
    node.keys.insert(pos, entry);
    if (static_cast<int>(node.keys.size()) <= leaf_capacity()) {
      store(number, node);
      return std::nullopt;
    }
    Node right;
    // With room for 60, the 61 entries become 30 on the left and 31 on the right.
    size_t half = node.keys.size() / 2;
    right.keys.assign(node.keys.begin() + half, node.keys.end());
    node.keys.resize(half);
    uint32_t right_number = allocate();
    right.prev = number;
    right.next = node.next;
    node.next = right_number;
    // The old right neighbour must point back to the new leaf, or a walk backward would skip the
    // entries moved there.
    if (right.next != 0) {
      Node after_it = load(right.next);
      after_it.prev = right_number;
      store(right.next, after_it);
    }
    store(number, node);
    store(right_number, right);
    // A leaf split copies its separator: the entry also stays as the first of the right leaf.
    return std::make_pair(right.keys.front(), right_number);
  }
  // An entry equal to a separator belongs to its right: with separators 20 and 40, 20 goes to
  // child 1.
  size_t i = std::upper_bound(node.keys.begin(), node.keys.end(), entry) - node.keys.begin();
  auto split = insert_into(node.children[i], entry, depth + 1);
  if (!split) return std::nullopt;
  node.keys.insert(node.keys.begin() + i, split->first);
  // The new page stands directly right of the child that split, with the new separator between
  // them.
  node.children.insert(node.children.begin() + i + 1, split->second);
  if (static_cast<int>(node.keys.size()) <= branch_capacity()) {
    store(number, node);
    return std::nullopt;
  }
  Node right;
  right.leaf = false;
  // A branch split moves its middle key up and keeps it in neither half. With room for 60, 61 keys
  // become 30 on each side, and the 62 children 31 and 31.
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
  // The result is ignored because the root may be less than half full.
  erase_from(header_.root, entry, 1);
  // A root branch left with a single child gives way to that child.
  PageView root = view(header_.root, false);
  if (root.kind() == PageView::Kind::kBranch && root.count() == 0) {
    // Read before release, which rewrites the page as a free one.
    uint32_t only_child = root.child(0);
    release(header_.root);
    header_.root = only_child;
    header_.height -= 1;
  }
  header_.entries -= 1;
}

bool KeyFile::erase_from(uint32_t number, const std::string& entry, int depth) {
  Node node = load(number);
  if (node.leaf != (depth == header_.height)) damaged("tree out of shape", stage::kGetNode);
  if (node.leaf) {
    auto pos = std::lower_bound(node.keys.begin(), node.keys.end(), entry);
    if (pos == node.keys.end() || *pos != entry) {
      damaged("entry to remove is missing", stage::kDeleteKey);
    }
    // A separator equal to the removed entry may stay in the branches above, since it still
    // divides the entries on its two sides.
    node.keys.erase(pos);
    store(number, node);
    // Tells the parent whether this page fell below half full and needs fix_child.
    return static_cast<int>(node.keys.size()) < leaf_capacity() / 2;
  }
  size_t i = std::upper_bound(node.keys.begin(), node.keys.end(), entry) - node.keys.begin();
  if (erase_from(node.children[i], entry, depth + 1)) {
    // fix_child stores the children but changes the parent only in memory, so the parent is stored
    // right after it.
    fix_child(node, i);
    store(number, node);
  }
  return static_cast<int>(node.keys.size()) < branch_capacity() / 2;
}

// A child fell below half full: it borrows from a neighbour, or the two merge into one.
void KeyFile::fix_child(Node& parent, size_t index) {
  // The pair is the child and its left neighbour; child 0 has none and is paired with child 1.
  size_t j = index > 0 ? index - 1 : index;
  // An only child has no neighbour to borrow from or merge with and is left as it is.
  if (j + 1 >= parent.children.size()) return;
  uint32_t left_number = parent.children[j];
  uint32_t right_number = parent.children[j + 1];
  Node left = load(left_number);
  Node right = load(right_number);
  if (left.leaf != right.leaf) damaged("tree out of shape", stage::kGetNode);
  if (left.leaf) {
    // If both fit in one leaf, the left takes everything and the right is cut out of the chain
    // before its page is released. The parent loses separator j and child j + 1.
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
    // Otherwise the entries are shared out evenly: with room for 60, 29 and 40 become 34 and 35.
    // The separator must then become the right leaf's new first entry, or searches would go to the
    // wrong side.
    size_t half = all.size() / 2;
    left.keys.assign(all.begin(), all.begin() + half);
    right.keys.assign(all.begin() + half, all.end());
    parent.keys[j] = right.keys.front();
    store(left_number, left);
    store(right_number, right);
    return;
  }
  std::vector<std::string> keys = left.keys;
  // The parent's separator comes down between the two halves, because joining them leaves one more
  // pair of neighbouring children to divide.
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
  // The middle key goes up in place of the one that came down. Keys of 29 and 40 with the
  // separator make 70; key 35 goes up, leaving 35 keys with 36 children and 34 keys with 35.
  size_t mid = keys.size() / 2;
  left.keys.assign(keys.begin(), keys.begin() + mid);
  left.children.assign(children.begin(), children.begin() + mid + 1);
  parent.keys[j] = keys[mid];
  right.keys.assign(keys.begin() + mid + 1, keys.end());
  right.children.assign(children.begin() + mid + 1, children.end());
  store(left_number, left);
  store(right_number, right);
}

}  // namespace kv
