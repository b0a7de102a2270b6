// A data file of the keyed file manager: a header page, then fixed-length record slots, each
// with a status byte, its record number and a checksum, none straddling a 4 KiB page. The data
// file is the single source of truth; key files are derived from it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/disk_file.h"
#include "engine/file_header.h"

namespace kv {

enum class SlotStatus : uint8_t {
  kUnused = 0,   // never written: every byte zero
  kLive = 1,     // a record
  kDeleted = 2,  // a deleted record, keeping its number
  kDamaged = 3,  // bytes that do not hold together (never stored as a status)
};

// Byte offsets inside a slot.
namespace slot_layout {
inline constexpr size_t kStatus = 0;        // u8, then 3 spare bytes
inline constexpr size_t kRecordNumber = 4;  // u32
inline constexpr size_t kRecord = 8;        // record-length bytes, then the u32 checksum
inline constexpr size_t kOverhead = 12;
}  // namespace slot_layout

// What a caller declares of a data file: the length of its records, the version of their
// layout (the caller's own numbering, from kFirstRecordLayout) and the number of its keys. A
// file whose records are of another layout than the one declared is not read as this one.
// A layout before the declared one that the caller carries records over from, with the length
// of its records: a file of that layout is of an earlier version only if its records are that
// long; else it is a file of another declaration.
struct EarlierShape {
  uint16_t layout;
  uint16_t record_length;
};
struct DataShape {
  uint16_t record_length;
  uint16_t layout;
  uint16_t key_count;
  std::span<const EarlierShape> earlier = {};
};

struct DataFileHeader {
  uint16_t version = kDataFileVersion;
  uint16_t record_length = 0;
  uint16_t key_count = 0;
  uint16_t slot_size = 0;
  uint32_t held = 0;     // records ever held (the highest record number)
  uint32_t deleted = 0;  // of those, deleted
  uint32_t generation = 1;
  bool clean = true;         // false while a run that changed the file has not closed it
  uint64_t identity = 0;     // the set of files this one belongs to; 0 in version 1
  uint32_t batch_start = 0;  // first record of a bulk append not yet committed; 0 for none
  // Drawn anew at random whenever the records may change (the first change of a run, a bulk
  // append, a recovery): key files carry the one their entries were brought up to, so two
  // copies of the files that went their own ways never share one. 0 in versions 1 and 2.
  uint64_t fingerprint = 0;
  // The layout of the records, as the caller numbers it; kFirstRecordLayout in versions 1 to 3,
  // which had no such field.
  uint16_t layout = kFirstRecordLayout;

  static constexpr uint8_t kMagic[8] = {'K', 'V', 'T', 'R', 'K', 'D', 'A', 'T'};
  void encode(uint8_t* header) const;
  // kWhole only when the checksum holds and every field makes sense for its version.
  FrameState decode(const uint8_t* header);
};

// The slot size for a record length: the smallest power of two that holds the record with its
// 12 bytes of slot overhead, at least 16.
size_t slot_size_for(size_t record_length);

// A fresh identity of a set of files (a data file and its key files, and whatever other files
// the caller makes one set with them), or a fresh fingerprint: random, never 0.
uint64_t new_set_identity();
uint64_t new_fingerprint();

// The header of the data file at `path` when it reads whole, of any version this program knows;
// nothing when the file cannot be read or its header does not hold together. A look before the
// file is opened: what a salvage reads the record length from before it decides how to open it.
std::optional<DataFileHeader> whole_header(FileIo& io, DeviceErrors& device_errors,
                                           const std::string& path);

// How a data file is opened.
enum class DataOpen {
  kUse,       // the program and the writers: a file left by an interrupted run is recovered
  kReadOnly,  // nothing is written: an interrupted run or damage is read around, in memory
  kSalvage,   // every whole record kept, damaged slots set aside, the header made anew
};

// A slot whose bytes did not hold together, set aside before it was written over or cut off.
struct SetAsideSlot {
  uint32_t slot = 0;
  uint64_t offset = 0;
  std::string bytes;
};

// What a look at every slot found. Recovery, salvage and the read-only view act on the same
// census, so all three read a file the same way.
struct SlotCensus {
  uint32_t last_whole = 0;  // the highest slot holding a whole record: the records held
  uint32_t live = 0;
  uint32_t deleted = 0;               // deleted records, and the slots below that read as deleted
  std::vector<SetAsideSlot> damaged;  // inside the file, and in the torn tail
  std::vector<uint32_t> unwritten;    // all-zero slots below last_whole
  uint64_t cut_bytes = 0;             // bytes past the last whole record
  uint32_t dropped_batch = 0;         // slots of a bulk append that was never committed
};

// Told, during a recovery, of every record kept, and given the last word before the file is
// marked closed cleanly again: what must agree with the records (a counter kept elsewhere) is
// brought up to them while a kill would still leave the file to be recovered once more.
class RecoveryObserver {
 public:
  virtual ~RecoveryObserver() = default;
  virtual void kept(const std::vector<uint8_t>& record) = 0;
  virtual void before_clean() = 0;
};

class DataFile {
 public:
  // Creates an empty data file; fails (EEXIST) if the file exists. Gives its fingerprint, which
  // the key files made with it carry. A file made to replace another takes the mode and group of
  // the first of `like` that is there (DiskFile::take_mode_of); else 0666 less the umask.
  static uint64_t create(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                         DataShape shape, uint64_t identity,
                         const std::vector<std::string>& like = {});

  // Opens the file, takes the writer's or a reader's lock (engine/file_sharing.h) and checks its
  // header against the declaration: its version first, then the layout of its records, then
  // their length and the keys. A file of a version whose header alone differs is read as it is,
  // and written as this version before a writer uses it (read_header). A recovery or salvage
  // sets damaged slots aside into the file `set_aside_name` beside it.
  DataFile(FileIo& io, DeviceErrors& device_errors, std::string path, DataShape shape,
           std::string set_aside_name, DataOpen how = DataOpen::kUse,
           RecoveryObserver* observer = nullptr);

  uint32_t held() const { return header_.held; }
  uint32_t live() const { return header_.held - header_.deleted; }
  uint32_t generation() const { return header_.generation; }
  uint64_t identity() const { return header_.identity; }
  uint64_t fingerprint() const { return header_.fingerprint; }
  const DataFileHeader& header() const { return header_; }
  // True when the file was not closed by the run that last changed it, or (read-only) was
  // found damaged: what this open found, before anything was done about it.
  bool recovered() const { return recovered_; }
  bool header_was_damaged() const { return header_damaged_; }
  // Closed cleanly and as long as its header says: what an interruption or damage does not leave.
  bool whole_on_open() const { return whole_; }
  // The version of the file as the open found it, before a writer's open or a salvage wrote
  // it as this one.
  uint16_t version_found() const { return version_found_; }
  // What the open found in the slots, when it had to look (recovery, salvage, a read-only open of
  // a file not whole); in a read-only whole file, the damaged slots that scans have met.
  const SlotCensus& census() const { return census_; }
  const std::string& path() const { return file_.path(); }
  uint16_t record_length() const { return header_.record_length; }
  uint64_t writes() const { return file_.writes(); }

  // Reads a record; numbers beyond held() read as kUnused. A damaged slot stops the run.
  SlotStatus read(uint32_t record_number, std::vector<uint8_t>& record);
  bool is_live(uint32_t record_number);
  // A record's slot as it stands on the disk, to be set aside before it is written over.
  SetAsideSlot slot_as_stored(uint32_t record_number);

  // Each change is one write of one slot. The first change of a run marks the file in use (but
  // a slot written over in place in a file without key files: data_file.cpp).
  uint32_t append(const std::vector<uint8_t>& record, const char* stage);
  void rewrite(uint32_t record_number, const std::vector<uint8_t>& record, const char* stage);
  void mark_deleted(uint32_t record_number, const std::vector<uint8_t>& record, const char* stage);

  // A bulk append, whole or not at all. `begin_batch` marks the file in use with the first
  // record of the batch and syncs the mark; `add_to_batch` gathers slots and writes them in
  // large blocks; `sync_batch` writes and syncs what is gathered; `commit_batch` writes the
  // header that holds them, closed cleanly, and syncs it. Until the commit a recovery drops
  // every slot of the batch.
  void begin_batch(const char* stage);
  uint32_t add_to_batch(const std::vector<uint8_t>& record, const char* stage);
  void sync_batch(const char* stage);
  // `sync_batch` in two steps: what is gathered written, the file to be synced with `group`'s
  // (the key files that will name the slots, written beside them).
  void write_batch(const char* stage, SyncGroup& group);
  void commit_batch(const char* stage);
  // A batch given up: its slots are cut off again, quietly (the file stays marked in use, and
  // the next open finds nothing of the batch to drop).
  void abandon_batch();
  // A batch taken back before its commit (a bulk append its caller gave up): its slots cut
  // off and synced, then the header written back as it stood before the batch and synced, so
  // that the file is byte for byte as it was. A cut at any point leaves the batch uncommitted,
  // for the next open to drop, or the file as before.
  void take_back_batch(const char* stage);

  // For many reads out of record order (every record in key order): every record is read once, in
  // large blocks, and kept in memory, as long as they take at most kHeldRecordBytes; later
  // reads and writes keep it up to date. A damaged slot still stops the run when it is read.
  void hold_records();
  // A held record that will be read soon is asked of the memory now (a hint, no more).
  void prefetch(uint32_t record_number) const {
    if (!holding_ || record_number == 0 || record_number > held_status_.size()) return;
    const uint8_t* at =
        held_bytes_.data() + static_cast<size_t>(record_number - 1) * header_.record_length;
    __builtin_prefetch(at);
    __builtin_prefetch(at + header_.record_length - 1);
  }
  static constexpr size_t kHeldRecordBytes = 4 << 20;

  // Record order: the lowest (highest) live record number at or after (before) a number; 0
  // when there is none.
  uint32_t live_at_or_after(uint32_t record_number);
  uint32_t live_at_or_before(uint32_t record_number);
  uint32_t lowest_live();
  uint32_t highest_live();

  // Calls `visit` for every live record in record order, reading large blocks at a time. A
  // damaged slot stops the run, except in a read-only open, where the census has it and the
  // scan passes over it.
  void scan(const std::function<void(uint32_t, const std::vector<uint8_t>&)>& visit);

  // Read-only: the writer that had the file open when it was opened ("name (process 4242)"),
  // so that a file it has not closed yet is not taken for one an interrupted run left.
  const std::optional<std::string>& writer() const { return writer_; }
  // A writer keeps the readers out while it writes (nested calls count); the file's close lets
  // them in again.
  void hold_readers_out(const char* stage);
  void let_readers_in();

  // True once this run has changed the file.
  bool changed() const { return changed_; }
  // The first change of a run marks the file in use and syncs that mark. Called before a key
  // file is written, too: a key page that reached the disk while the data file still read as
  // closed cleanly would make that key file look up to date and damaged.
  void mark_in_use(const char* stage);
  // Writes the slots to the disk (the key files may then be stamped).
  void sync(const char* stage);
  // The same, with `group`'s files, when `group` is synced.
  void sync_with(SyncGroup& group, const char* stage) { group.add(file_, stage); }
  // Marks the file closed cleanly and closes it; `clean` false leaves it to be recovered.
  void close(bool clean);
  void close_quietly() { file_.close_quietly(); }

 private:
  void mark_in_use_for_rewrite(const char* stage);
  static constexpr size_t kSectorBytes = 512;
  void read_header(DataOpen how);
  void judge_versions(DataOpen how);
  void upgrade_in_place();
  bool recognisable(const uint8_t* header);
  void take_census();
  void salvage_in_place();
  void read_around();
  void note_damage(uint32_t record_number, const uint8_t* slot);
  void write_header(const char* stage);
  void write_slot(uint32_t record_number, SlotStatus status, const std::vector<uint8_t>& record,
                  const char* stage);
  void encode_slot(uint8_t* slot, uint32_t record_number, SlotStatus status,
                   const uint8_t* record) const;
  void flush_batch(const char* stage);
  void keep_held(uint32_t record_number, SlotStatus status, const uint8_t* record);
  uint64_t slot_offset(uint32_t record_number) const;
  SlotStatus decode_slot(const uint8_t* slot, uint32_t record_number,
                         std::vector<uint8_t>* record) const;
  template <typename Visit>
  void for_each_slot(uint32_t last, Visit visit);
  [[noreturn]] void invalid(FileFault fault, const std::string& detail, const char* stage) const;

  DiskFile file_;
  std::string set_aside_name_;
  RecoveryObserver* observer_;
  DataFileHeader header_;
  DataShape declared_;
  bool read_only_ = false;
  bool recovered_ = false;
  bool header_damaged_ = false;
  bool whole_ = true;
  uint16_t version_found_ = kDataFileVersion;
  SlotCensus census_;
  std::vector<uint32_t> read_around_;  // read-only: damaged slots below held, read as deleted
  uint32_t damage_noted_through_ = 0;
  bool changed_ = false;
  bool rewritten_unmarked_ = false;  // a slot written over in place, the file not marked in use
  std::optional<std::string> writer_;
  int readers_held_out_ = 0;
  // The batch being appended: slots gathered and not yet written, and how many in all.
  std::vector<uint8_t> batch_slots_;
  uint32_t batch_count_ = 0;
  uint32_t batch_written_ = 0;
  DataFileHeader before_batch_;  // the header as it stood when the batch began
  bool changed_before_batch_ = false;
  // Records held in memory (hold_records): their status and bytes, by record number - 1.
  bool holding_ = false;
  std::vector<uint8_t> held_status_;
  std::vector<uint8_t> held_bytes_;
  uint32_t lowest_cache_ = 0;  // 0: not known
  uint32_t highest_cache_ = 0;
};

// Keeps the readers out of a file for as long as it lives (DataFile::hold_readers_out).
class ReadersHeldOut {
 public:
  ReadersHeldOut(DataFile& file, const char* stage) : file_(file) { file_.hold_readers_out(stage); }
  ~ReadersHeldOut() { file_.let_readers_in(); }
  ReadersHeldOut(const ReadersHeldOut&) = delete;
  ReadersHeldOut& operator=(const ReadersHeldOut&) = delete;

 private:
  DataFile& file_;
};

}  // namespace kv
