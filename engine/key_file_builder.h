// A key file written bottom-up from entries that come in ascending order: full leaves, written
// many pages at a time as the entries come, then each level of branches over them, then the
// header. Only the current leaves and one separator a leaf are held, so a key of any size is
// built in little memory. The file is made under a temporary name, synced and renamed over the
// key file: the key file is the old one or the whole new one, and a build that does not finish
// takes its temporary file away again. The new file is shared as the one it replaces (its mode
// and group), or as the data file when there was none.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/disk_file.h"
#include "engine/key_file.h"

namespace kv {

class KeyFileBuilder {
 public:
  // `like_when_new`: the file whose mode and group the key file takes where none stood before
  // it (its data file).
  KeyFileBuilder(FileIo& io, DeviceErrors& device_errors, std::string path, uint16_t key_length,
                 KeyAttributes attributes, KeyStamp stamp, const std::string& like_when_new = {});
  ~KeyFileBuilder();  // a build that was not finished removes its temporary file
  KeyFileBuilder(const KeyFileBuilder&) = delete;
  KeyFileBuilder& operator=(const KeyFileBuilder&) = delete;

  // The next entry: key-length + 4 bytes, above the one before.
  void add(const uint8_t* entry);
  void add(const std::string& entry) { add(reinterpret_cast<const uint8_t*>(entry.data())); }
  uint32_t entries() const { return entries_; }

  // The last leaves, the branches and the header; synced and put in place, and the directory
  // synced so that the new name lasts.
  void finish();
  // finish() in two steps, for a caller who puts several key files in place at once: the last
  // leaves, the branches and the header written, the file to be synced with `group`'s; then,
  // once the group is synced, the file put in place under its name. The directory's sync, which
  // makes the new name last, is the caller's, once for them all, before anything relies on them.
  void write_out(SyncGroup& group);
  void put_in_place();

 private:
  void leaf_full();
  void write_leaf(std::vector<uint8_t>& leaf, uint32_t number, uint32_t next);
  uint16_t write_branches();
  void write_page(uint32_t number, std::vector<uint8_t>& bytes);
  void flush_pages();

  FileIo& io_;
  std::string path_;
  std::string temp_;
  DiskFile file_;
  uint16_t key_length_;
  size_t entry_length_;
  KeyAttributes attributes_;
  KeyStamp stamp_;
  bool finished_ = false;
  uint32_t entries_ = 0;

  // The leaf being filled and the full one before it, held back so that the last two leaves
  // can share their entries when the last would be less than half full.
  std::vector<uint8_t> held_, filling_;
  uint32_t held_number_ = 0, filling_number_ = 1;
  std::vector<std::pair<std::string, uint32_t>> level_;  // each written leaf: first entry, page
  uint32_t next_page_ = 2;  // the page the leaf after `filling_` will have

  // Pages written in one call when they are consecutive.
  std::vector<uint8_t> pending_;
  uint32_t pending_first_ = 0;
};

}  // namespace kv
