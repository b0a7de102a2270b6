// A key file of the keyed file manager: a B+tree of 4 KiB pages whose entries are a key value
// followed by the record number (big-endian), so that plain byte order is key order and then
// record order. Pages are read through a bounded cache; nothing holds the whole file.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/disk_file.h"
#include "engine/file_header.h"
#include "engine/key_index.h"
#include "engine/key_page.h"

namespace kv {

struct KeyFileHeader {
  uint16_t version = kKeyFileVersion;
  uint16_t key_length = 0;
  KeyAttributes attributes;
  bool clean = true;
  uint32_t generation = 0;  // the data file generation the entries were last brought up to
  uint32_t root = 1;
  uint32_t pages = 2;  // pages in the file, the header page included
  uint32_t entries = 0;
  uint32_t free_head = 0;
  uint32_t free_count = 0;
  uint16_t height = 1;       // levels of the tree; 1 when the root is a leaf
  uint64_t identity = 0;     // the data file these entries were built from; 0 in version 1
  uint64_t fingerprint = 0;  // the data file's fingerprint they were brought up to; 0 before 3

  static constexpr uint8_t kMagic[8] = {'K', 'V', 'T', 'R', 'K', 'K', 'E', 'Y'};
  void encode(uint8_t* page) const;
  // kWhole only when the checksum holds and every field makes sense; kNewer unread.
  FrameState decode(const uint8_t* page);
};

// The data file a key file's entries belong to: the identity of its set, how far it had come, and
// the fingerprint of the records as they stood.
struct KeyStamp {
  uint32_t generation = 0;
  uint64_t identity = 0;
  uint64_t fingerprint = 0;
};

class KeyFile : public KeyIndex {
 public:
  // An empty key file (engine/key_file_builder.cpp).
  static void create(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                     uint16_t key_length, KeyAttributes attributes, KeyStamp stamp);
  // A key file holding `sorted` (ascending, no two alike), made by KeyFileBuilder.
  static void build(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                    uint16_t key_length, KeyAttributes attributes, KeyStamp stamp,
                    const std::vector<std::string>& sorted);

  // Opens and reads the header; throws kInvalidKeyFile when it is not a valid key file. A file
  // opened read-only is never written.
  KeyFile(FileIo& io, DeviceErrors& device_errors, std::string path, size_t cache_pages = 128,
          bool read_only = false);
  ~KeyFile() override;

  const KeyFileHeader& header() const { return header_; }
  // Whether its entries are those of the data file as it stands: closed cleanly, of this
  // version, of this set of files and brought up to its generation and fingerprint.
  bool up_to_date_with(KeyStamp data) const;
  KeyAttributes attributes() const override { return header_.attributes; }
  // Throws kInvalidKeyFile when the file is not as long as its header says. A file left by a run
  // that did not close it may be longer or shorter; it is rebuilt before this matters.
  void require_whole() const;
  uint32_t entries() const override { return header_.entries; }
  size_t entry_length() const { return header_.key_length + 4u; }
  const std::string& path() const { return file_.path(); }
  uint64_t writes() const { return file_.writes(); }

  std::optional<std::string> first() override;
  std::optional<std::string> last() override;
  std::optional<std::string> at_or_after(const std::string& entry) override;
  std::optional<std::string> after(const std::string& entry) override;
  bool after_into(const std::string& entry, std::string& out) override;
  uint32_t record_ahead(int ahead) override;
  std::optional<std::string> at_or_before(const std::string& entry) override;
  std::optional<std::string> before(const std::string& entry) override;
  bool is_last(const std::string& entry) override;

  // The first change of a run marks the file in use on the disk (its header's `clean` 0, so that
  // the next open rebuilds it unless this run stamps it again at its close), before any page is
  // written. An operation marks every key file it changes before it writes its record: a refusal
  // of the mark comes before anything has changed, and a key file that refuses a later write is
  // already marked to be rebuilt.
  void mark_in_use() { mark_changed(); }
  // Makes sure the next insert takes no new disk space, so a full disk refuses the operation
  // before anything has changed. Marks the file in use.
  void reserve_for_insert();
  // Gives back the pages written ahead for inserts that did not come (an operation that
  // failed): the file is as long as its pages again. Quiet: the run may be stopping.
  void give_back_reserved();
  void insert(const std::string& entry);
  void erase(const std::string& entry);  // the entry must be there

  // Writes every changed page; with `clean` the file is stamped as up to date with `data`.
  void close(bool clean, KeyStamp data);
  // A key found damaged while in use: its header is marked out of date on the disk, so that the
  // next open rebuilds it, and the file is closed without another write. Quiet: the run stops.
  void close_out_of_date();
  void close_quietly() { file_.close_quietly(); }

  // Calls `each` for every entry in key order, walking the leaves.
  void each_entry(const std::function<void(const uint8_t*)>& each);

  // Walks the whole tree; calls `each` for every entry in order, returns what is wrong
  // (engine/key_file_verify.cpp).
  std::vector<std::string> verify(const std::function<void(const std::string&)>& each);

 private:
  struct Page;
  // A tree page decoded, for the changes that move entries between pages.
  struct Node {
    bool leaf = true;
    std::vector<std::string> keys;   // leaf: entries; branch: separators
    std::vector<uint32_t> children;  // branch only: keys.size() + 1
    uint32_t prev = 0, next = 0;     // leaf only: the neighbouring leaves
  };
  struct Cursor {
    uint32_t leaf = 0;
    int index = 0;
  };

  uint8_t* page(uint32_t number, bool for_write);
  void read_pages(uint32_t number);
  static constexpr uint32_t kReadAhead = 16;  // pages: 64 KiB
  // The page seen through its layout; a leaf or branch page is checked to be one.
  PageView view(uint32_t number, bool for_write);
  PageView leaf_page(uint32_t number, bool for_write = false);
  PageView branch_page(uint32_t number);
  Node load(uint32_t number);
  void store(uint32_t number, const Node& node);
  uint32_t allocate();
  void release(uint32_t number);
  void mark_changed();
  void flush();
  void evict();
  [[noreturn]] void damaged(const std::string& detail, const char* stage) const;

  int leaf_capacity() const;
  int branch_capacity() const;
  std::optional<Cursor> seek(const std::string& entry, bool strictly_after);
  std::optional<std::string> at(Cursor cursor);
  void give(Cursor cursor);  // the entry at the cursor made the last one given
  std::optional<Cursor> forward(Cursor cursor);
  std::optional<Cursor> backward(Cursor cursor);
  // The leaf an entry belongs in, found on the page bytes as a search is.
  uint32_t leaf_for(const std::string& entry);
  // Most inserts and removals change one leaf and nothing above it: they are done on the page
  // bytes. False when the leaf would split or fall below half full.
  bool insert_in_place(const std::string& entry);
  bool erase_in_place(const std::string& entry);
  std::optional<std::pair<std::string, uint32_t>> insert_into(uint32_t number,
                                                              const std::string& entry, int depth);
  bool erase_from(uint32_t number, const std::string& entry, int depth);
  void fix_child(Node& parent, size_t index);
  void verify_node(uint32_t number, int depth, const std::string* low, const std::string* high,
                   std::vector<uint8_t>& seen, std::vector<uint32_t>& leaves,
                   std::vector<std::string>& problems,
                   const std::function<void(const std::string&)>& each);

  // Stepping in key order asks for the entry after (or before) the one it was last given, and
  // whether that was the last: both are answered from the last position while no entry changed.
  struct Position {
    uint64_t version = ~uint64_t{0};
    Cursor cursor;
    std::string entry;
  };
  std::optional<Cursor> remembered(const std::string& entry) const;
  std::optional<std::string> find_last();

  DiskFile file_;
  KeyFileHeader header_;
  uint64_t version_ = 0;  // moves on at every insert and removal
  Position last_given_;
  Position last_entry_;
  size_t cache_pages_;
  std::unordered_map<uint32_t, std::unique_ptr<Page>> cache_;
  std::list<uint32_t> lru_;  // most recently used first
  Page* recent_ = nullptr;   // the page asked for last, at the front of lru_
  uint32_t recent_number_ = 0;
  uint32_t last_missed_ = 0;
  uint64_t operation_ = 0;  // pages touched by the running operation stay in the cache
  uint32_t spare_ = 0;      // pages written at the end of the file ahead of need
  bool changed_ = false;
  bool read_only_ = false;
  uint32_t entries_seen_ = 0;
  bool length_matches_ = true;  // while verifying
};

}  // namespace kv
