// A data file of the keyed file manager: a header page, then fixed-length record slots, each
// with a status byte, its record number and a checksum, none straddling a 4 KiB page. The data
// file is the single source of truth; key files are derived from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/disk_file.h"

namespace kv {

inline constexpr size_t kPageSize = 4096;

enum class SlotStatus : uint8_t { kUnused = 0, kLive = 1, kDeleted = 2 };

struct DataFileHeader {
  uint16_t version = 1;
  uint16_t record_length = 0;
  uint16_t key_count = 0;
  uint16_t slot_size = 0;
  uint32_t held = 0;     // records ever held (the highest record number)
  uint32_t deleted = 0;  // of those, deleted
  uint32_t generation = 1;
  bool clean = true;  // false while a run that changed the file has not closed it

  static constexpr uint8_t kMagic[8] = {'K', 'V', 'T', 'R', 'K', 'D', 'A', 'T'};
  void encode(uint8_t* page) const;
  // False when the bytes are not a data file header at all (magic); throws nothing.
  bool magic_matches(const uint8_t* page) const;
  bool decode(const uint8_t* page);  // false: checksum or fields not valid
};

// The slot size for a record length: the smallest power of two that holds the record with its
// 12 bytes of slot overhead, at least 16.
size_t slot_size_for(size_t record_length);

class DataFile {
 public:
  // Creates an empty data file; fails (EEXIST) if the file exists.
  static void create(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                     uint16_t record_length, uint16_t key_count);

  // Opens and locks the file and checks its description against the declaration. A file left
  // by a run that did not close it is recovered first (see docs/file-formats.md).
  DataFile(FileIo& io, DeviceErrors& device_errors, std::string path, uint16_t record_length,
           uint16_t key_count);

  uint32_t held() const { return header_.held; }
  uint32_t live() const { return header_.held - header_.deleted; }
  uint32_t generation() const { return header_.generation; }
  bool recovered() const { return recovered_; }
  const std::string& path() const { return file_.path(); }
  uint16_t record_length() const { return header_.record_length; }

  // Reads a record; numbers beyond held() read as kUnused.
  SlotStatus read(uint32_t record_number, std::vector<uint8_t>& record);
  bool is_live(uint32_t record_number);

  // Each change is one write of one slot. The first change of a run marks the file in use.
  uint32_t append(const std::vector<uint8_t>& record, const char* stage);
  void rewrite(uint32_t record_number, const std::vector<uint8_t>& record, const char* stage);
  void mark_deleted(uint32_t record_number, const std::vector<uint8_t>& record, const char* stage);

  // Record order: the lowest (highest) live record number at or after (before) a number; 0
  // when there is none.
  uint32_t live_at_or_after(uint32_t record_number);
  uint32_t live_at_or_before(uint32_t record_number);
  uint32_t lowest_live();
  uint32_t highest_live();

  // Calls `visit` for every live record in record order, reading a page at a time.
  void scan(const std::function<void(uint32_t, const std::vector<uint8_t>&)>& visit);

  // True once this run has changed the file.
  bool changed() const { return changed_; }
  // The first change of a run marks the file in use and syncs that mark. Called before a key
  // file is written, too: a key page that reached the disk while the data file still read as
  // closed cleanly would make that key file look up to date and damaged.
  void mark_in_use(const char* stage);
  // Writes the slots to the disk (the key files may then be stamped).
  void sync(const char* stage);
  // Marks the file closed cleanly and closes it; `clean` false leaves it to be recovered.
  void close(bool clean);
  void close_quietly() { file_.close_quietly(); }

 private:
  void read_header();
  void recover();
  void write_header(const char* stage);
  void write_slot(uint32_t record_number, SlotStatus status, const std::vector<uint8_t>& record,
                  const char* stage);
  uint64_t slot_offset(uint32_t record_number) const;
  SlotStatus decode_slot(const uint8_t* slot, uint32_t record_number,
                         std::vector<uint8_t>* record) const;
  [[noreturn]] void invalid(FileFault fault, const std::string& detail, const char* stage) const;

  DiskFile file_;
  DataFileHeader header_;
  uint16_t declared_length_;
  uint16_t declared_keys_;
  bool recovered_ = false;
  bool changed_ = false;
  uint32_t lowest_cache_ = 0;  // 0: not known
  uint32_t highest_cache_ = 0;
};

}  // namespace kv
