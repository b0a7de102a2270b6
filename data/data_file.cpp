/*
 * Stores fixed-length records in numbered slots behind a one-page header, and brings the file back
 * to a consistent state after a run that did not close it. Opening locks the file, validates the
 * header and, when the clean flag is off, rebuilds the counts from the slots themselves. The first
 * change of a run puts an in-use header on disk before any slot is written; a clean close syncs
 * the slots before the header says clean again. Reads check each slot's number and checksum, so
 * damage is thrown as an error and not passed on as data.
 */
#include "data/data_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/bytes.h"
#include "data/crc32.h"
#include "platform/counted.h"

namespace kv {
namespace {

constexpr size_t kHeaderBytes = 64;
// With the 4 leading bytes, the number takes the slot to offset 8, where the record starts; the
// checksum follows the record directly.
constexpr size_t kSlotOverhead = 12;  // status, 3 spare, record number, checksum

}  // namespace

// Doubling from 16 gives a power of two, which divides the 4096-byte page evenly, so no slot
// crosses a page boundary. A 100-byte record needs 112 bytes and gets 128; a 117-byte record needs
// 129 and gets 256.
size_t slot_size_for(size_t record_length) {
  size_t size = 16;
  while (size < record_length + kSlotOverhead) size *= 2;
  return size;
}

// Fields have fixed offsets and unused bytes stay zero. The checksum in bytes 60 to 63 covers the
// 60 bytes before it, so it has to be computed last.
void DataFileHeader::encode(uint8_t* page) const {
  std::memset(page, 0, kHeaderBytes);
  std::memcpy(page, kMagic, 8);
  bytes::put16(page + 8, version);
  bytes::put16(page + 10, record_length);
  bytes::put16(page + 12, key_count);
  bytes::put16(page + 14, slot_size);
  bytes::put32(page + 16, held);
  bytes::put32(page + 20, deleted);
  bytes::put32(page + 24, generation);
  page[28] = clean ? 1 : 0;
  bytes::put32(page + 60, crc32(page, 60));
}

bool DataFileHeader::magic_matches(const uint8_t* page) const {
  return std::memcmp(page, kMagic, 8) == 0;
}

// Does not look at the magic, which read_header() tests first to tell a foreign file from a
// damaged one. The fields are overwritten before they are validated, so after false they must not
// be used.
bool DataFileHeader::decode(const uint8_t* page) {
  if (bytes::get32(page + 60) != crc32(page, 60)) return false;
  version = bytes::get16(page + 8);
  record_length = bytes::get16(page + 10);
  key_count = bytes::get16(page + 12);
  slot_size = bytes::get16(page + 14);
  held = bytes::get32(page + 16);
  deleted = bytes::get32(page + 20);
  generation = bytes::get32(page + 24);
  clean = page[28] == 1;
  // The slot size must be the one the record length gives, since every offset is computed from it.
  // Deleted above held would make live() wrap round, as both are unsigned.
  return version == 1 && record_length > 0 && record_length <= kPageSize - kSlotOverhead &&
         slot_size == slot_size_for(record_length) && deleted <= held && page[28] <= 1;
}

void DataFile::create(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                      uint16_t record_length, uint16_t key_count) {
  // Checked before the file is opened, so a bad length leaves no file behind. The longest record
  // is 4084 bytes, which fills a 4096-byte slot.
  if (record_length == 0 || record_length > kPageSize - kSlotOverhead) {
    FileError e;
    e.fault = FileFault::kRecordDeclaration;
    e.stage = stage::kOpen;
    e.path = path;
    throw e;
  }
  DiskFile file(io, device_errors, path);
  file.open(OpenMode::kCreateNew, stage::kOpen);
  DataFileHeader header;
  header.record_length = record_length;
  header.key_count = key_count;
  header.slot_size = static_cast<uint16_t>(slot_size_for(record_length));
  // A whole page is written although the header takes 64 bytes, because slots start at offset 4096
  // and read_header() rejects a file shorter than that.
  std::vector<uint8_t> page(kPageSize, 0);
  header.encode(page.data());
  file.write(0, page.data(), page.size(), stage::kOpen);
  file.sync(stage::kOpen);
  file.close(stage::kClose);
}

DataFile::DataFile(FileIo& io, DeviceErrors& device_errors, std::string path,
                   uint16_t record_length, uint16_t key_count)
    : file_(io, device_errors, std::move(path)),
      declared_length_(record_length),
      declared_keys_(key_count) {
  file_.open(OpenMode::kExisting, stage::kOpen);
  // The lock comes before the header is read because recover() may go on to write to the file.
  file_.lock(stage::kOpen);
  read_header();
  if (!header_.clean) recover();
}

void DataFile::invalid(FileFault fault, const std::string& detail, const char* stage) const {
  FileError e;
  e.fault = fault;
  e.stage = stage;
  e.path = file_.path();
  e.detail = detail;
  throw e;
}

void DataFile::read_header() {
  uint64_t size = file_.size(stage::kOpen);
  std::vector<uint8_t> page(kPageSize, 0);
  size_t got = file_.read(0, page.data(), kPageSize, stage::kOpen);
  if (got < kHeaderBytes || !header_.magic_matches(page.data())) {
    invalid(FileFault::kNotDataFile, "no data file header", stage::kOpen);
  }
  if (!header_.decode(page.data())) {
    invalid(FileFault::kInvalidDataFile, "header damaged", stage::kOpen);
  }
  // Both values come from the program's declaration; going on with another record length would put
  // every slot at the wrong offset.
  if (header_.record_length != declared_length_ || header_.key_count != declared_keys_) {
    invalid(FileFault::kRecordDeclaration,
            "record length " + std::to_string(header_.record_length) + " with " +
                std::to_string(header_.key_count) + " keys, declared " +
                std::to_string(declared_length_) + " with " + std::to_string(declared_keys_),
            stage::kOpen);
  }
  if (size < kPageSize) invalid(FileFault::kInvalidDataFile, "header page cut short", stage::kOpen);
  // After an unclean run the counts on disk are those from before its changes, so the length
  // cannot be held against them; recover() works them out afresh.
  if (!header_.clean) return;
  uint64_t body = size - kPageSize;
  // With 128-byte slots and 3 records held, the file must be exactly 4096 + 384 = 4480 bytes long.
  if (body % header_.slot_size != 0 || body / header_.slot_size != header_.held) {
    invalid(
        FileFault::kInvalidDataFile,
        "file length does not match the " + counted(header_.held, "record", "records") + " held",
        stage::kOpen);
  }
}

// Record numbers start at 1, so 0 must not be passed: the subtraction would wrap. The cast makes
// the product 64 bits wide. Passing the last number plus one gives the end of the slots, which is
// where recover() cuts.
uint64_t DataFile::slot_offset(uint32_t record_number) const {
  return kPageSize + static_cast<uint64_t>(record_number - 1) * header_.slot_size;
}

// kUnused stands for any slot that fails a test: unknown status, a number that does not belong at
// this position, or a wrong checksum. `record` may be null when only the status matters, and is
// left untouched on failure.
SlotStatus DataFile::decode_slot(const uint8_t* slot, uint32_t record_number,
                                 std::vector<uint8_t>* record) const {
  const size_t length = header_.record_length;
  if (slot[0] != 1 && slot[0] != 2) return SlotStatus::kUnused;
  if (bytes::get32(slot + 4) != record_number) return SlotStatus::kUnused;
  if (bytes::get32(slot + 8 + length) != crc32(slot, 8 + length)) return SlotStatus::kUnused;
  if (record) record->assign(slot + 8, slot + 8 + length);
  return static_cast<SlotStatus>(slot[0]);
}

// A run that did not close the file may have left slots that were never written whole (after a
// power cut). Those at the end are cut off; one inside the file is kept as a deleted record so
// that no record number is given twice. The generation moves on, so every key file is rebuilt.
void DataFile::recover() {
  const size_t slot = header_.slot_size;
  uint64_t size = file_.size(stage::kOpen);
  // The division drops a partial slot at the end. read_header() has already made sure that the
  // size is at least one page, so the subtraction cannot wrap.
  uint32_t slots = static_cast<uint32_t>((size - kPageSize) / slot);
  std::vector<uint8_t> buffer(slot);
  uint32_t last_valid = slots;
  // Walks back to the last whole slot. With 10 slots of which 4, 9 and 10 are damaged, this stops
  // at 8; the loop below then turns 4 into a deleted record, leaving held at 8.
  while (last_valid > 0) {
    file_.read(slot_offset(last_valid), buffer.data(), slot, stage::kOpen);
    if (decode_slot(buffer.data(), last_valid, nullptr) != SlotStatus::kUnused) break;
    --last_valid;
  }
  header_.held = last_valid;
  header_.deleted = 0;
  std::vector<uint8_t> empty(header_.record_length, 0);
  for (uint32_t n = 1; n <= last_valid; ++n) {
    file_.read(slot_offset(n), buffer.data(), slot, stage::kOpen);
    SlotStatus status = decode_slot(buffer.data(), n, nullptr);
    if (status == SlotStatus::kUnused) {
      write_slot(n, SlotStatus::kDeleted, empty, stage::kOpen);
      status = SlotStatus::kDeleted;
    }
    if (status == SlotStatus::kDeleted) ++header_.deleted;
  }
  file_.truncate(slot_offset(last_valid + 1), stage::kOpen);
  // The slots and the new length are synced before the header says clean. If the run stops in
  // between, the header still reads as in use and the next open recovers again.
  file_.sync(stage::kOpen);
  header_.generation += 1;
  header_.clean = true;
  write_header(stage::kOpen);
  file_.sync(stage::kOpen);
  recovered_ = true;
}

void DataFile::write_header(const char* stage) {
  std::vector<uint8_t> bytes(kHeaderBytes);
  header_.encode(bytes.data());
  file_.write(0, bytes.data(), bytes.size(), stage);
}

// The in-use mark reaches the disk before any slot or key page of this run does, so a later
// open knows to recover whatever happens afterwards.
void DataFile::mark_in_use(const char* stage) {
  // Once per run is enough: the generation moves on with the first change, and the header on disk
  // stays marked until close().
  if (changed_) return;
  header_.clean = false;
  header_.generation += 1;
  write_header(stage);
  file_.sync(stage);
  changed_ = true;
}

// A shorter record is padded with zeros and a longer one is cut to the declared length. The
// checksum covers status, number and record, so a slot written only in part fails decode_slot().
void DataFile::write_slot(uint32_t record_number, SlotStatus status,
                          const std::vector<uint8_t>& record, const char* stage) {
  const size_t length = header_.record_length;
  std::vector<uint8_t> slot(header_.slot_size, 0);
  slot[0] = static_cast<uint8_t>(status);
  bytes::put32(slot.data() + 4, record_number);
  std::memcpy(slot.data() + 8, record.data(), std::min(length, record.size()));
  bytes::put32(slot.data() + 8 + length, crc32(slot.data(), 8 + length));
  file_.write(slot_offset(record_number), slot.data(), slot.size(), stage);
}

// A number outside 1 to held() is an ordinary kUnused answer, whereas a slot within that range
// that does not decode throws. A deleted record is returned with its bytes, so callers must look
// at the status.
SlotStatus DataFile::read(uint32_t record_number, std::vector<uint8_t>& record) {
  if (record_number == 0 || record_number > header_.held) return SlotStatus::kUnused;
  std::vector<uint8_t> slot(header_.slot_size);
  size_t got = file_.read(slot_offset(record_number), slot.data(), slot.size(), stage::kReadRecord);
  SlotStatus status =
      got == slot.size() ? decode_slot(slot.data(), record_number, &record) : SlotStatus::kUnused;
  if (status == SlotStatus::kUnused) {
    invalid(FileFault::kInvalidDataFile, "record " + std::to_string(record_number) + " damaged",
            stage::kReadRecord);
  }
  return status;
}

bool DataFile::is_live(uint32_t record_number) {
  std::vector<uint8_t> record;
  return read(record_number, record) == SlotStatus::kLive;
}

uint32_t DataFile::append(const std::vector<uint8_t>& record, const char* stage) {
  mark_in_use(stage);
  uint32_t number = header_.held + 1;
  try {
    write_slot(number, SlotStatus::kLive, record, stage);
  } catch (const FileError&) {
    // A slot written only in part must not stay behind as the start of a record.
    try {
      file_.truncate(slot_offset(number), stage);
    } catch (const FileError&) {
    }
    throw;
  }
  // The count moves on only after the write succeeded, so a failed append leaves the number free
  // for the next one.
  header_.held = number;
  // The new record is the highest live one by its number, and also the lowest when it is the only
  // one.
  if (live() == 1) lowest_cache_ = number;
  highest_cache_ = number;
  return number;
}

// Leaves the counts alone, so the record must already be live; a deleted one would become live
// again while still counted as deleted.
void DataFile::rewrite(uint32_t record_number, const std::vector<uint8_t>& record,
                       const char* stage) {
  mark_in_use(stage);
  write_slot(record_number, SlotStatus::kLive, record, stage);
}

// Adds to the deleted count without looking at the old status, so it must be called once, on a
// live record. A cached end that is this record goes back to 0, and the next lowest_live() or
// highest_live() searches again.
void DataFile::mark_deleted(uint32_t record_number, const std::vector<uint8_t>& record,
                            const char* stage) {
  mark_in_use(stage);
  write_slot(record_number, SlotStatus::kDeleted, record, stage);
  header_.deleted += 1;
  if (lowest_cache_ == record_number) lowest_cache_ = 0;
  if (highest_cache_ == record_number) highest_cache_ = 0;
}

uint32_t DataFile::live_at_or_after(uint32_t record_number) {
  for (uint32_t n = std::max<uint32_t>(record_number, 1); n <= header_.held; ++n) {
    if (is_live(n)) return n;
  }
  return 0;
}

uint32_t DataFile::live_at_or_before(uint32_t record_number) {
  for (uint32_t n = std::min(record_number, header_.held); n >= 1; --n) {
    if (is_live(n)) return n;
  }
  return 0;
}

uint32_t DataFile::lowest_live() {
  if (live() == 0) return 0;
  if (lowest_cache_ == 0) lowest_cache_ = live_at_or_after(1);
  return lowest_cache_;
}

uint32_t DataFile::highest_live() {
  if (live() == 0) return 0;
  if (highest_cache_ == 0) highest_cache_ = live_at_or_before(header_.held);
  return highest_cache_;
}

// Slots fill each page exactly, so every read starts on a page boundary: with 128-byte slots there
// are 32 to a page, and record 33 starts at 8192.
void DataFile::scan(const std::function<void(uint32_t, const std::vector<uint8_t>&)>& visit) {
  const size_t slot = header_.slot_size;
  const uint32_t per_page = static_cast<uint32_t>(kPageSize / slot);
  std::vector<uint8_t> page(kPageSize);
  std::vector<uint8_t> record;
  for (uint32_t first = 1; first <= header_.held; first += per_page) {
    size_t got = file_.read(slot_offset(first), page.data(), kPageSize, stage::kReadRecord);
    for (uint32_t i = 0; i < per_page && first + i <= header_.held; ++i) {
      uint32_t n = first + i;
      // The last page may come back short; a slot counts only if all its bytes were read,
      // otherwise old buffer contents could be decoded.
      SlotStatus status = (i + 1) * slot <= got ? decode_slot(page.data() + i * slot, n, &record)
                                                : SlotStatus::kUnused;
      if (status == SlotStatus::kUnused) {
        invalid(FileFault::kInvalidDataFile, "record " + std::to_string(n) + " damaged",
                stage::kReadRecord);
      }
      if (status == SlotStatus::kLive) visit(n, record);
    }
  }
}

void DataFile::sync(const char* stage) {
  file_.sync(stage);
}

void DataFile::close(bool clean) {
  if (!file_.is_open()) return;
  if (changed_) {
    // Slots must be on disk before the header says clean, or a power cut could leave a clean
    // header over missing records. With `clean` false the in-use mark stays and the next open
    // recovers.
    file_.sync(stage::kClose);
    if (clean) {
      header_.clean = true;
      write_header(stage::kClose);
      file_.sync(stage::kClose);
    }
  }
  file_.close(stage::kClose);
}

}  // namespace kv
