#include "engine/data_file.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <random>

#include "engine/bytes.h"
#include "engine/crc32.h"
#include "engine/file_sharing.h"
#include "engine/set_aside.h"
#include "platform/counted.h"

namespace kv {
namespace {

constexpr size_t kScanBlock = 64 * 1024;  // a multiple of every slot size

bool all_zero(const uint8_t* bytes, size_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; });
}

}  // namespace

size_t slot_size_for(size_t record_length) {
  size_t size = 16;
  while (size < record_length + slot_layout::kOverhead) size *= 2;
  return size;
}

uint64_t new_set_identity() {
  std::random_device source;
  uint64_t id = 0;
  while (id == 0) id = (static_cast<uint64_t>(source()) << 32) | source();
  return id;
}

uint64_t new_fingerprint() {
  return new_set_identity();
}

void DataFileHeader::encode(uint8_t* header) const {
  using namespace data_header;
  start_frame(header, kMagic, version);
  bytes::put16(header + kRecordLength, record_length);
  bytes::put16(header + kKeyCount, key_count);
  bytes::put16(header + kSlotSize, slot_size);
  bytes::put32(header + kHeld, held);
  bytes::put32(header + kDeleted, deleted);
  bytes::put32(header + kGeneration, generation);
  header[kClean] = clean ? 1 : 0;
  bytes::put64(header + kIdentity, identity);
  bytes::put32(header + kBatchStart, batch_start);
  bytes::put64(header + kFingerprint, fingerprint);
  if (version >= kLayoutSince) bytes::put16(header + kLayout, layout);
  seal_frame(header);
}

FrameState DataFileHeader::decode(const uint8_t* header) {
  using namespace data_header;
  FrameState state = read_frame(header, kMagic, kDataFileVersion);
  if (state == FrameState::kNewer) version = frame_version(header);
  if (state != FrameState::kWhole) return state;
  version = frame_version(header);
  record_length = bytes::get16(header + kRecordLength);
  key_count = bytes::get16(header + kKeyCount);
  slot_size = bytes::get16(header + kSlotSize);
  held = bytes::get32(header + kHeld);
  deleted = bytes::get32(header + kDeleted);
  generation = bytes::get32(header + kGeneration);
  clean = header[kClean] == 1;
  identity = bytes::get64(header + kIdentity);
  batch_start = bytes::get32(header + kBatchStart);
  fingerprint = bytes::get64(header + kFingerprint);
  layout = version >= kLayoutSince ? bytes::get16(header + kLayout) : kFirstRecordLayout;
  bool fields_sound = version >= 1 && layout >= kFirstRecordLayout && record_length > 0 &&
                      record_length <= kPageSize - slot_layout::kOverhead &&
                      slot_size == slot_size_for(record_length) && deleted <= held &&
                      header[kClean] <= 1 && (batch_start == 0 || batch_start <= held + 1);
  return fields_sound ? FrameState::kWhole : FrameState::kDamaged;
}

std::optional<DataFileHeader> whole_header(FileIo& io, DeviceErrors& device_errors,
                                           const std::string& path) {
  try {
    DiskFile file(io, device_errors, path);
    file.open(OpenMode::kReadOnly, stage::kOpen);
    std::vector<uint8_t> bytes(kHeaderBytes, 0);
    const size_t got = file.read(0, bytes.data(), kHeaderBytes, stage::kOpen);
    file.close_quietly();
    DataFileHeader header;
    if (got == kHeaderBytes && header.decode(bytes.data()) == FrameState::kWhole) return header;
  } catch (const FileError&) {
    // Missing or unreadable: the open that follows tells it.
  }
  return std::nullopt;
}

uint64_t DataFile::create(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                          DataShape shape, uint64_t identity,
                          const std::vector<std::string>& like) {
  const uint16_t record_length = shape.record_length;
  if (record_length == 0 || record_length > kPageSize - slot_layout::kOverhead ||
      shape.layout < kFirstRecordLayout) {
    throw FileError::of(FileFault::kRecordDeclaration, stage::kOpen, path);
  }
  DiskFile file(io, device_errors, path);
  file.open(OpenMode::kCreateNew, stage::kOpen);
  file.take_mode_of(like);
  DataFileHeader header;
  header.record_length = record_length;
  header.key_count = shape.key_count;
  header.slot_size = static_cast<uint16_t>(slot_size_for(record_length));
  header.layout = shape.layout;
  header.identity = identity;
  header.fingerprint = new_fingerprint();
  std::vector<uint8_t> page(kPageSize, 0);
  header.encode(page.data());
  file.write(0, page.data(), page.size(), stage::kOpen);
  file.sync(stage::kOpen);
  file.close(stage::kClose);
  return header.fingerprint;
}

DataFile::DataFile(FileIo& io, DeviceErrors& device_errors, std::string path, DataShape shape,
                   std::string set_aside_name, DataOpen how, RecoveryObserver* observer)
    : file_(io, device_errors, std::move(path)),
      set_aside_name_(std::move(set_aside_name)),
      observer_(observer),
      declared_(shape),
      read_only_(how == DataOpen::kReadOnly) {
  file_.open(read_only_ ? OpenMode::kReadOnly : OpenMode::kExisting, stage::kOpen);
  if (read_only_) {
    become_reader(file_, stage::kOpen);
    writer_ = running_writer(file_);
    read_header(how);
    return;
  }
  become_writer(file_, stage::kOpen);
  hold_readers_out(stage::kOpen);  // a recovery writes
  read_header(how);
  let_readers_in();
}

void DataFile::hold_readers_out(const char* stage) {
  assert(!read_only_);
  if (readers_held_out_++ == 0) kv::hold_readers_out(file_, stage);
}

void DataFile::let_readers_in() {
  if (!file_.is_open()) return;  // closing the file let them in
  assert(readers_held_out_ > 0);
  if (--readers_held_out_ == 0) kv::let_readers_in(file_);
}

void DataFile::invalid(FileFault fault, const std::string& detail, const char* stage) const {
  throw FileError::of(fault, stage, file_.path(), detail);
}

// A file the program may use is whole, of this version and closed cleanly (else it is recovered
// first). A read-only open reads around what is not whole; a salvage takes whatever slots hold
// together, as long as the file is recognisably a data file of this declaration.
void DataFile::read_header(DataOpen how) {
  const uint64_t size = file_.size(stage::kOpen);
  std::vector<uint8_t> header(kHeaderBytes, 0);
  const size_t got = file_.read(0, header.data(), kHeaderBytes, stage::kOpen);
  FrameState state = got < kHeaderBytes ? FrameState::kNotOurs : header_.decode(header.data());
  if (state == FrameState::kNotOurs && got >= sizeof DataFileHeader::kMagic &&
      std::memcmp(header.data(), DataFileHeader::kMagic, sizeof DataFileHeader::kMagic) == 0) {
    state = FrameState::kDamaged;  // the header cut short: its magic is still there
  }
  version_found_ = header_.version;
  if (state == FrameState::kNewer) {
    // Whatever it holds is a newer program's to read and write: this one leaves it alone.
    invalid(FileFault::kNewerVersion, newer_version_detail(header_.version, kDataFileVersion),
            stage::kOpen);
  }
  if (state == FrameState::kNotOurs && (how == DataOpen::kUse || !recognisable(header.data()))) {
    invalid(FileFault::kNotDataFile, "no data file header", stage::kOpen);
  }
  if (state != FrameState::kWhole) {
    if (how == DataOpen::kUse) invalid(FileFault::kInvalidDataFile, "header damaged", stage::kOpen);
    header_damaged_ = true;
    header_ = DataFileHeader{};
    header_.record_length = declared_.record_length;
    header_.key_count = declared_.key_count;
    header_.slot_size = static_cast<uint16_t>(slot_size_for(declared_.record_length));
    header_.layout = declared_.layout;
    header_.clean = false;
  }
  judge_versions(how);
  if (header_.record_length != declared_.record_length ||
      header_.key_count != declared_.key_count) {
    invalid(FileFault::kRecordDeclaration,
            "record length " + std::to_string(header_.record_length) + " with " +
                std::to_string(header_.key_count) + " keys, declared " +
                std::to_string(declared_.record_length) + " with " +
                std::to_string(declared_.key_count),
            stage::kOpen);
  }
  const uint64_t body = size < kPageSize ? 0 : size - kPageSize;
  whole_ = !header_damaged_ && size >= kPageSize && header_.clean && header_.batch_start == 0 &&
           body % header_.slot_size == 0 && body / header_.slot_size == header_.held;
  if (how == DataOpen::kSalvage ||
      (how == DataOpen::kUse && (!header_.clean || header_.batch_start != 0))) {
    salvage_in_place();
  } else if (how == DataOpen::kReadOnly) {
    read_around();
  } else if (!whole_) {
    invalid(FileFault::kInvalidDataFile,
            size < kPageSize ? "header page cut short"
                             : "file length does not match the " +
                                   counted(header_.held, "record", "records") + " held",
            stage::kOpen);
  } else if (header_.version != kDataFileVersion) {
    upgrade_in_place();
  }
}

// The file's version, then the layout of its records, before any other field is judged: what a
// field means is the version's to say, and a new layout may change the record's length. A newer
// layout is refused by name as a newer version is; an earlier one needs its records carried over
// (the caller's, before it opens the file in this layout), as a version before the header-only
// upgrade needs a salvage.
void DataFile::judge_versions(DataOpen how) {
  if (header_.version < kDataFileUpgradedInPlace && how != DataOpen::kSalvage) {
    invalid(FileFault::kEarlierVersion, "format version " + std::to_string(header_.version),
            stage::kOpen);
  }
  if (header_.layout > declared_.layout) {
    invalid(FileFault::kNewerVersion, newer_layout_detail(header_.layout, declared_.layout),
            stage::kOpen);
  }
  if (header_.layout < declared_.layout) {
    for (const EarlierShape& e : declared_.earlier) {
      if (e.layout != header_.layout) continue;
      // Not the records of that layout: the record declaration that follows names the file.
      if (e.record_length != header_.record_length || header_.key_count != declared_.key_count)
        return;
    }
    invalid(FileFault::kEarlierVersion,
            "record layout " + std::to_string(header_.layout) + "; this program's is " +
                std::to_string(declared_.layout),
            stage::kOpen);
  }
}

// A writer's open of a whole file of a version that differs from this one by its header alone:
// the header written as this version and synced before anything else of the run. The slots, the
// counts, the generation and the fingerprint stay as they are, so the key files stamped with them
// stay up to date. It is one write of 64 bytes in the first sector, which a disk writes whole: a
// power cut leaves the old header, which the next writer upgrades, or the new one.
void DataFile::upgrade_in_place() {
  header_.version = kDataFileVersion;
  header_.layout = declared_.layout;  // the layout found: judge_versions let no other through
  write_header(stage::kOpen);
  file_.sync(stage::kOpen);
}

// A file whose header does not hold together is still taken for a data file of this
// declaration when its fields stand where they should, or when any slot holds together.
bool DataFile::recognisable(const uint8_t* header) {
  using namespace data_header;
  if (bytes::get16(header + kRecordLength) == declared_.record_length &&
      bytes::get16(header + kKeyCount) == declared_.key_count &&
      bytes::get16(header + kSlotSize) == slot_size_for(declared_.record_length)) {
    return true;
  }
  header_.slot_size = static_cast<uint16_t>(slot_size_for(declared_.record_length));
  header_.record_length = declared_.record_length;
  bool found = false;
  for_each_slot(UINT32_MAX, [&](uint32_t n, const uint8_t* slot, size_t) {
    SlotStatus s = decode_slot(slot, n, nullptr);
    found = found || s == SlotStatus::kLive || s == SlotStatus::kDeleted;
    return !found;
  });
  return found;
}

uint64_t DataFile::slot_offset(uint32_t record_number) const {
  assert(record_number >= 1);
  return kPageSize + static_cast<uint64_t>(record_number - 1) * header_.slot_size;
}

SlotStatus DataFile::decode_slot(const uint8_t* slot, uint32_t record_number,
                                 std::vector<uint8_t>* record) const {
  using namespace slot_layout;
  const size_t length = header_.record_length;
  if (all_zero(slot, header_.slot_size)) return SlotStatus::kUnused;
  bool whole = (slot[kStatus] == 1 || slot[kStatus] == 2) &&
               bytes::get32(slot + kRecordNumber) == record_number &&
               bytes::get32(slot + kRecord + length) == crc32(slot, kRecord + length);
  if (!whole) return SlotStatus::kDamaged;
  if (record) record->assign(slot + kRecord, slot + kRecord + length);
  return static_cast<SlotStatus>(slot[kStatus]);
}

// Calls `visit(number, slot bytes, bytes present)` for every slot of the file up to `last`,
// reading a large block at a time, until it returns false. A slot that the end of the file cuts
// short is visited too, the missing bytes read as zeros: a slot cut in its padding still holds
// its record.
template <typename Visit>
void DataFile::for_each_slot(uint32_t last, Visit visit) {
  const size_t slot = header_.slot_size;
  std::vector<uint8_t> block(kScanBlock);
  uint32_t number = 1;
  for (uint64_t at = kPageSize; number <= last; at += kScanBlock) {
    const size_t got = file_.read(at, block.data(), kScanBlock, stage::kReadRecord);
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(got), block.end(), 0);
    for (size_t i = 0; i < got && number <= last; i += slot, ++number) {
      if (!visit(number, block.data() + i, std::min(slot, got - i))) return;
    }
    if (got < kScanBlock) return;
  }
}

// Every slot looked at once. Slots of a bulk append that was never committed do not count; the
// records held are those up to the last slot that holds together; anything damaged, inside or
// in the torn tail, is kept aside with its bytes.
void DataFile::take_census() {
  census_ = SlotCensus{};
  const size_t slot = header_.slot_size;
  const uint64_t size = file_.size(stage::kOpen);
  const uint32_t slots =
      size <= kPageSize ? 0 : static_cast<uint32_t>((size - kPageSize + slot - 1) / slot);
  uint32_t limit = slots;
  if (header_.batch_start != 0 && header_.batch_start <= slots) {
    census_.dropped_batch = slots - header_.batch_start + 1;
    limit = header_.batch_start - 1;
  }
  std::vector<uint32_t> unwritten;
  for_each_slot(limit, [&](uint32_t n, const uint8_t* bytes, size_t present) {
    switch (decode_slot(bytes, n, nullptr)) {
      case SlotStatus::kLive:
        census_.last_whole = n;
        ++census_.live;
        break;
      case SlotStatus::kDeleted:
        census_.last_whole = n;
        ++census_.deleted;
        break;
      case SlotStatus::kUnused:
        unwritten.push_back(n);
        break;
      case SlotStatus::kDamaged:
        census_.damaged.push_back({n, slot_offset(n), std::string(bytes, bytes + present)});
        break;
    }
    return true;
  });
  for (uint32_t n : unwritten) {
    if (n < census_.last_whole) census_.unwritten.push_back(n);
  }
  for (const auto& d : census_.damaged) {
    if (d.slot <= census_.last_whole) ++census_.deleted;
  }
  census_.deleted += static_cast<uint32_t>(census_.unwritten.size());
  census_.cut_bytes =
      size > slot_offset(census_.last_whole + 1) ? size - slot_offset(census_.last_whole + 1) : 0;
}

// Recovery and salvage: what does not hold together is set aside first, then written over as a
// deleted record (so that its number is never given again) or cut off with the torn tail; the
// header is written anew, closed cleanly, of this version, with the generation moved on so that
// every key file is rebuilt.
void DataFile::salvage_in_place() {
  take_census();
  append_set_aside(file_.io(), file_.device_errors(), file_.path(), set_aside_name_,
                   census_.damaged);
  const std::vector<uint8_t> empty(header_.record_length, 0);
  for (const auto& d : census_.damaged) {
    if (d.slot <= census_.last_whole) write_slot(d.slot, SlotStatus::kDeleted, empty, stage::kOpen);
  }
  for (uint32_t n : census_.unwritten) write_slot(n, SlotStatus::kDeleted, empty, stage::kOpen);
  file_.truncate(slot_offset(census_.last_whole + 1), stage::kOpen);
  file_.sync(stage::kOpen);
  if (observer_) {
    std::vector<uint8_t> record;
    for_each_slot(census_.last_whole, [&](uint32_t n, const uint8_t* slot, size_t) {
      if (decode_slot(slot, n, &record) == SlotStatus::kLive) observer_->kept(record);
      return true;
    });
    observer_->before_clean();
  }
  if (header_.version == 1 || header_.identity == 0) header_.identity = new_set_identity();
  header_.version = kDataFileVersion;
  header_.layout = declared_.layout;
  header_.held = census_.last_whole;
  header_.deleted = census_.deleted;
  header_.generation += 1;
  header_.fingerprint = new_fingerprint();
  header_.clean = true;
  header_.batch_start = 0;
  write_header(stage::kOpen);
  file_.sync(stage::kOpen);
  recovered_ = true;
}

// Read-only: the file is seen as recovery would leave it, without a byte written; a damaged
// slot of a file otherwise whole reads as a deleted record.
void DataFile::read_around() {
  if (whole_) return;  // a whole file is read as it stands; a scan notes any damage it meets
  take_census();
  header_.held = census_.last_whole;
  header_.deleted = census_.deleted;
  read_around_ = census_.unwritten;
  for (const auto& d : census_.damaged) {
    if (d.slot <= census_.last_whole) read_around_.push_back(d.slot);
  }
  std::sort(read_around_.begin(), read_around_.end());
  recovered_ = true;
}

// Read-only, a whole file: a damaged slot that a scan meets is kept in the census, once, and read
// as deleted from then on.
void DataFile::note_damage(uint32_t record_number, const uint8_t* slot) {
  if (!whole_ || record_number <= damage_noted_through_) return;
  damage_noted_through_ = record_number;
  census_.damaged.push_back(
      {record_number, slot_offset(record_number), std::string(slot, slot + header_.slot_size)});
  read_around_.push_back(record_number);
}

// No reader may read the header while it is being written, whichever operation writes it (one
// that changes a record of another file may mark this one in use first, say).
void DataFile::write_header(const char* stage) {
  ReadersHeldOut writing(*this, stage);
  std::vector<uint8_t> bytes(kHeaderBytes);
  header_.encode(bytes.data());
  file_.write(0, bytes.data(), bytes.size(), stage);
}

// The in-use mark reaches the disk before any slot or key page of this run does, so a later
// open knows to recover whatever happens afterwards.
void DataFile::mark_in_use(const char* stage) {
  if (changed_) return;
  header_.clean = false;
  header_.generation += 1;
  header_.fingerprint = new_fingerprint();
  write_header(stage);
  file_.sync(stage);
  changed_ = true;
}

// A file without key files has a slot written over in place without being marked
// in use: the slot lies in one sector (a slot of at most 512 bytes never crosses one), so a power
// cut leaves it old or new, whole either way, in a file that holds together and is closed cleanly;
// the mark would guard nothing. The caller's sync (or the close's) takes the slot to the disk.
void DataFile::mark_in_use_for_rewrite(const char* stage) {
  if (changed_ || header_.key_count != 0 || header_.slot_size > kSectorBytes) {
    return mark_in_use(stage);
  }
  rewritten_unmarked_ = true;
}

// The slot's bytes, into `slot` (slot-size bytes, zero-filled by the caller).
void DataFile::encode_slot(uint8_t* slot, uint32_t record_number, SlotStatus status,
                           const uint8_t* record) const {
  using namespace slot_layout;
  const size_t length = header_.record_length;
  slot[kStatus] = static_cast<uint8_t>(status);
  bytes::put32(slot + kRecordNumber, record_number);
  std::memcpy(slot + kRecord, record, length);
  bytes::put32(slot + kRecord + length, crc32(slot, kRecord + length));
}

void DataFile::write_slot(uint32_t record_number, SlotStatus status,
                          const std::vector<uint8_t>& record, const char* stage) {
  std::vector<uint8_t> full(header_.record_length, 0);
  std::copy_n(record.begin(), std::min(record.size(), full.size()), full.begin());
  std::vector<uint8_t> slot(header_.slot_size, 0);
  encode_slot(slot.data(), record_number, status, full.data());
  file_.write(slot_offset(record_number), slot.data(), slot.size(), stage);
  keep_held(record_number, status, full.data());
}

void DataFile::keep_held(uint32_t record_number, SlotStatus status, const uint8_t* record) {
  if (!holding_) return;
  const size_t length = header_.record_length;
  if (record_number > held_status_.size()) {
    held_status_.resize(record_number, static_cast<uint8_t>(SlotStatus::kUnused));
    held_bytes_.resize(static_cast<size_t>(record_number) * length, 0);
  }
  held_status_[record_number - 1] = static_cast<uint8_t>(status);
  std::memcpy(held_bytes_.data() + static_cast<size_t>(record_number - 1) * length, record, length);
}

void DataFile::hold_records() {
  if (holding_ || static_cast<size_t>(header_.held) * header_.record_length > kHeldRecordBytes) {
    return;
  }
  const size_t length = header_.record_length;
  held_status_.assign(header_.held, static_cast<uint8_t>(SlotStatus::kDamaged));
  held_bytes_.assign(static_cast<size_t>(header_.held) * length, 0);
  std::vector<uint8_t> record;
  for_each_slot(header_.held, [&](uint32_t n, const uint8_t* slot, size_t) {
    SlotStatus status = decode_slot(slot, n, &record);
    held_status_[n - 1] = static_cast<uint8_t>(status);
    if (status == SlotStatus::kLive || status == SlotStatus::kDeleted) {
      std::memcpy(held_bytes_.data() + static_cast<size_t>(n - 1) * length, record.data(), length);
    }
    return true;
  });
  holding_ = true;
}

// ---- the bulk append ----

void DataFile::begin_batch(const char* stage) {
  before_batch_ = header_;
  changed_before_batch_ = changed_;
  header_.batch_start = header_.held + 1;
  if (changed_) {
    header_.generation += 1;  // the batch's key files carry the generation and fingerprint it
    header_.fingerprint = new_fingerprint();  // commits
    write_header(stage);
    file_.sync(stage);
  } else {
    mark_in_use(stage);
  }
  batch_slots_.clear();
  batch_count_ = batch_written_ = 0;
}

uint32_t DataFile::add_to_batch(const std::vector<uint8_t>& record, const char* stage) {
  assert(record.size() == header_.record_length);
  const size_t slot = header_.slot_size;
  const uint32_t number = header_.held + batch_count_ + 1;
  batch_slots_.resize(batch_slots_.size() + slot, 0);
  encode_slot(batch_slots_.data() + batch_slots_.size() - slot, number, SlotStatus::kLive,
              record.data());
  ++batch_count_;
  if (batch_slots_.size() >= kScanBlock * 4) flush_batch(stage);
  return number;
}

// Readers are kept out while slots are written, and only then: between two writes a reader sees
// the file as recovery would, without the batch (take_census), so a bulk append whose records
// come slowly (from a pipe) does not keep them waiting.
void DataFile::flush_batch(const char* stage) {
  if (batch_slots_.empty()) return;
  ReadersHeldOut writing(*this, stage);
  file_.write(slot_offset(header_.held + batch_written_ + 1), batch_slots_.data(),
              batch_slots_.size(), stage);
  batch_written_ = batch_count_;
  batch_slots_.clear();
}

void DataFile::sync_batch(const char* stage) {
  flush_batch(stage);
  file_.sync(stage);
}

void DataFile::write_batch(const char* stage, SyncGroup& group) {
  flush_batch(stage);
  group.add(file_, stage);
}

void DataFile::abandon_batch() {
  batch_slots_.clear();
  batch_count_ = batch_written_ = 0;
  try {
    file_.truncate(slot_offset(header_.held + 1), stage::kClose);
  } catch (const FileError&) {
  }
}

void DataFile::take_back_batch(const char* stage) {
  ReadersHeldOut writing(*this, stage);
  batch_slots_.clear();
  batch_count_ = batch_written_ = 0;
  file_.truncate(slot_offset(header_.held + 1), stage);
  file_.sync(stage);  // no longer file than the header says, before the header says it is clean
  header_ = before_batch_;
  write_header(stage);
  file_.sync(stage);
  changed_ = changed_before_batch_;
}

// The commit: one write of the 64-byte header, which a disk writes whole. A commit that cannot
// be made durable is taken back: the header is written again as it stood, the batch
// uncommitted, for the next open to drop. Should that fail too, either header may be what the
// disk holds, and the slots stay as they are, whole under both.
void DataFile::commit_batch(const char* stage) {
  sync_batch(stage);
  const DataFileHeader uncommitted = header_;
  header_.held += batch_count_;
  header_.batch_start = 0;
  header_.clean = true;
  try {
    write_header(stage);
    file_.sync(stage);
  } catch (FileError& e) {
    const DataFileHeader committed = header_;
    header_ = uncommitted;
    try {
      write_header(stage);
      file_.sync(stage);
    } catch (const FileError&) {
      header_ = committed;
      e.outcome_unknown = true;
    }
    throw;
  }
  batch_count_ = batch_written_ = 0;
  lowest_cache_ = highest_cache_ = 0;
  holding_ = false;
  held_status_.clear();
  held_bytes_.clear();
}

SlotStatus DataFile::read(uint32_t record_number, std::vector<uint8_t>& record) {
  if (record_number == 0 || record_number > header_.held) return SlotStatus::kUnused;
  if (std::binary_search(read_around_.begin(), read_around_.end(), record_number)) {
    return SlotStatus::kDeleted;
  }
  if (holding_ && record_number <= held_status_.size()) {
    auto status = static_cast<SlotStatus>(held_status_[record_number - 1]);
    if (status != SlotStatus::kLive && status != SlotStatus::kDeleted) {
      invalid(FileFault::kInvalidDataFile, "record " + std::to_string(record_number) + " damaged",
              stage::kReadRecord);
    }
    const size_t length = header_.record_length;
    const uint8_t* at = held_bytes_.data() + static_cast<size_t>(record_number - 1) * length;
    record.assign(at, at + length);
    return status;
  }
  std::vector<uint8_t> slot(header_.slot_size);
  file_.read(slot_offset(record_number), slot.data(), slot.size(), stage::kReadRecord);
  SlotStatus status = decode_slot(slot.data(), record_number, &record);
  if (status != SlotStatus::kLive && status != SlotStatus::kDeleted) {
    invalid(FileFault::kInvalidDataFile, "record " + std::to_string(record_number) + " damaged",
            stage::kReadRecord);
  }
  return status;
}

SetAsideSlot DataFile::slot_as_stored(uint32_t record_number) {
  SetAsideSlot slot{record_number, slot_offset(record_number), std::string(header_.slot_size, 0)};
  file_.read(slot.offset, slot.bytes.data(), slot.bytes.size(), stage::kReadRecord);
  return slot;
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
  header_.held = number;
  if (live() == 1) lowest_cache_ = number;
  highest_cache_ = number;
  return number;
}

// Rewrites and deletes are of the current record, which a read of this run found held.
void DataFile::rewrite(uint32_t record_number, const std::vector<uint8_t>& record,
                       const char* stage) {
  assert(record_number >= 1 && record_number <= header_.held);
  mark_in_use_for_rewrite(stage);
  write_slot(record_number, SlotStatus::kLive, record, stage);
}

void DataFile::mark_deleted(uint32_t record_number, const std::vector<uint8_t>& record,
                            const char* stage) {
  assert(record_number >= 1 && record_number <= header_.held);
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

void DataFile::scan(const std::function<void(uint32_t, const std::vector<uint8_t>&)>& visit) {
  std::vector<uint8_t> record;
  uint32_t seen = 0;
  for_each_slot(header_.held, [&](uint32_t n, const uint8_t* slot, size_t) {
    ++seen;
    SlotStatus status = decode_slot(slot, n, &record);
    if (status == SlotStatus::kLive) {
      visit(n, record);
    } else if (status != SlotStatus::kDeleted && !read_only_) {
      invalid(FileFault::kInvalidDataFile, "record " + std::to_string(n) + " damaged",
              stage::kReadRecord);
    } else if (status != SlotStatus::kDeleted) {
      note_damage(n, slot);
    }
    return true;
  });
  if (seen < header_.held && !read_only_) {
    invalid(FileFault::kInvalidDataFile, "record " + std::to_string(seen + 1) + " damaged",
            stage::kReadRecord);
  }
}

void DataFile::sync(const char* stage) {
  file_.sync(stage);
}

void DataFile::close(bool clean) {
  if (!file_.is_open()) return;
  // A committed batch has already written and synced the clean header: nothing is left to do.
  const bool committed = header_.clean && !file_.has_unsynced_writes();
  if (changed_ && !committed) {
    hold_readers_out(stage::kClose);  // closing the file lets them in again
    file_.sync(stage::kClose);
    if (clean) {
      header_.clean = true;
      write_header(stage::kClose);
      file_.sync(stage::kClose);
    }
  } else if (!changed_ && rewritten_unmarked_ && file_.has_unsynced_writes()) {
    hold_readers_out(stage::kClose);
    file_.sync(stage::kClose);
  }
  readers_held_out_ = 0;
  file_.close(stage::kClose);
}

}  // namespace kv
