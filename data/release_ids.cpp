/*
 * Keeps the list of release ids on disk as a checksummed header followed by fixed-size entries
 * with their own checksums. The header's counts, not the file's length, decide which entries
 * count, so additions are written past the counted ones, synced, and only then counted. An import
 * calls add_pending_releases before the album commit and commit_pending_releases after it; a
 * recovery of the album file goes through AlbumRecovery::before_clean, which matches the batch
 * start in both headers to find entries to drop. Rewrites of the whole file go through a pending
 * name and a rename.
 */
#include "data/release_ids.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "data/album_record.h"
#include "data/declarations.h"
#include "engine/bytes.h"
#include "engine/crc32.h"
#include "engine/disk_file.h"
#include "engine/file_header.h"
#include "engine/file_names.h"
#include "platform/counted.h"

namespace kv {
namespace {

using namespace release_layout;

// The writes of the file are an import's, as its other writes are: puts of records.
constexpr const char* kWriting = "ERROR IN PUT";

struct Header {
  uint32_t committed = 0, pending = 0, batch_start = 0;
  uint64_t catalogue_id = 0;
};

// The buffer starts as zeros, so header bytes without a field are written as 0. Sealing comes last
// because the checksum covers the fields put before it.
std::string header_bytes(const Header& h) {
  std::string bytes(kFirstEntry, '\0');
  auto* at = reinterpret_cast<uint8_t*>(bytes.data());
  start_frame(at, kMagic, kReleaseFileVersion);
  bytes::put16(at + kEntrySize, kEntryBytes);
  bytes::put32(at + kCommitted, h.committed);
  bytes::put32(at + kPending, h.pending);
  bytes::put32(at + kBatchStart, h.batch_start);
  bytes::put64(at + kCatalogueId, h.catalogue_id);
  seal_frame(at);
  return bytes;
}

// The header's fields, or why they cannot be read.
FrameState decode_header(const uint8_t* at, Header& h) {
  const FrameState state = read_frame(at, kMagic, kReleaseFileVersion);
  if (state != FrameState::kWhole) return state;
  // Another entry size would put the entries at other offsets, so the header is refused even
  // though its checksum holds. The caller's Header is filled only when kWhole is returned.
  if (bytes::get16(at + kEntrySize) != kEntryBytes) return FrameState::kDamaged;
  h.committed = bytes::get32(at + kCommitted);
  h.pending = bytes::get32(at + kPending);
  h.batch_start = bytes::get32(at + kBatchStart);
  h.catalogue_id = bytes::get64(at + kCatalogueId);
  return FrameState::kWhole;
}

// The tape number passes through uint16_t bit for bit, so -1 is stored as 65535 and decode_entry
// turns it back into -1. The two bytes after it stay 0 and fall under the checksum.
void append_entry(std::string& out, const ReleaseEntry& e) {
  uint8_t entry[kEntryBytes] = {};
  bytes::put32(entry + kRecord, e.record);
  bytes::put16(entry + kTape, static_cast<uint16_t>(e.tape));
  bytes::put32(entry + kRelease, e.release);
  bytes::put32(entry + kEntryCrc, crc32(entry, kEntryCrc));
  out.append(reinterpret_cast<const char*>(entry), kEntryBytes);
}

// The checksum is compared first, so a damaged entry leaves `e` untouched.
bool decode_entry(const uint8_t* at, ReleaseEntry& e) {
  if (bytes::get32(at + kEntryCrc) != crc32(at, kEntryCrc)) return false;
  e.record = bytes::get32(at + kRecord);
  e.tape = static_cast<int16_t>(bytes::get16(at + kTape));
  e.release = bytes::get32(at + kRelease);
  return true;
}

std::string entries_bytes(const std::vector<ReleaseEntry>& entries) {
  std::string bytes;
  bytes.reserve(entries.size() * kEntryBytes);
  for (const ReleaseEntry& e : entries) append_entry(bytes, e);
  return bytes;
}

// The offset just past `count` entries, worked out in 64 bits so that a full 32-bit count cannot
// wrap: 3 entries end at 64 + 3 * 16 = 112.
uint64_t end_of_entries(uint64_t count) {
  return kFirstEntry + count * kEntryBytes;
}

std::string file_path(const std::string& directory) {
  return path_in(directory, kReleaseFileName);
}

// Every whole entry after the header, each put with those its header counts committed or
// pending, or counted as damaged or as bytes past them.
void read_entries(DiskFile& file, uint64_t size, const Header& h, ReleaseFile& out) {
  constexpr size_t kBlock = 4096 * kEntryBytes;
  // Widened before the addition, as two 32-bit counts could wrap when summed.
  const uint64_t counted = static_cast<uint64_t>(h.committed) + h.pending;
  std::vector<uint8_t> block(kBlock);
  uint64_t index = 0;
  // A tail shorter than an entry is not decoded. With 104 bytes and 2 entries counted, the entries
  // at 64 and 80 are read and the last 8 bytes show up only in bytes_past_entries.
  for (uint64_t at = kFirstEntry; at + kEntryBytes <= size; at += kBlock) {
    const size_t got = file.read(at, block.data(), kBlock, stage::kReadRecord);
    for (size_t i = 0; i + kEntryBytes <= got; i += kEntryBytes, ++index) {
      if (index >= counted) continue;
      ReleaseEntry e;
      if (!decode_entry(block.data() + i, e)) {
        // A damaged entry still uses up its index, so those after it stay on the right side of the
        // committed count: with 2 committed and 1 pending, losing the first leaves the second
        // committed and the third pending.
        ++out.damaged_entries;
      } else {
        (index < h.committed ? out.committed : out.pending).push_back(e);
      }
    }
  }
  if (size > end_of_entries(counted)) out.bytes_past_entries = size - end_of_entries(counted);
}

// The header on the disk, when the file is there and its header holds together.
std::optional<Header> stored_header(DiskFile& file) {
  uint8_t at[kFirstEntry] = {};
  if (file.read(0, at, kFirstEntry, stage::kOpen) < kFirstEntry) return std::nullopt;
  Header h;
  if (decode_header(at, h) != FrameState::kWhole) return std::nullopt;
  return h;
}

// This write is what makes entries count, or stop counting, so entries it newly counts must be
// synced before the call.
void write_header(DiskFile& file, const Header& h) {
  const std::string bytes = header_bytes(h);
  file.write(0, bytes.data(), bytes.size(), kWriting);
  file.sync(kWriting);
}

// The whole file written under its pending name, synced, and renamed into place.
void write_whole(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                 const std::string& bytes) {
  const std::string path = file_path(directory);
  const std::string pending = pending_path(path);
  // A leftover from a run cut short would stand in the way of creating the file new.
  io.remove(pending);
  {
    DiskFile file(io, device_errors, pending);
    file.open(OpenMode::kCreateNew, kWriting);
    file.write(0, bytes.data(), bytes.size(), kWriting);
    file.sync(kWriting);
    file.close(kWriting);
  }
  if (int error = io.rename(pending, path)) throw FileError::os(error, kWriting, path);
  // An empty directory name means the current one, which has to be named to be synced.
  io.sync_directory(directory.empty() ? "." : directory);
}

}  // namespace

ReleaseFile read_release_file(FileIo& io, DeviceErrors& device_errors,
                              const std::string& directory) {
  ReleaseFile out;
  DiskFile file(io, device_errors, file_path(directory));
  try {
    file.open(OpenMode::kReadOnly, stage::kOpen);
  } catch (const FileError& e) {
    // A file that is not there is an ordinary state: the result keeps its default kMissing, which
    // usable() accepts.
    if (e.fault == FileFault::kOs && e.os_error == ENOENT) return out;
    out.state = ReleaseFile::State::kUnreadable;
    out.problem = e.fault == FileFault::kNotRegularFile
                      ? "is not a regular file"
                      : "cannot be read (" + std::string(std::strerror(e.os_error)) + ")";
    return out;
  }
  try {
    const uint64_t size = file.size(stage::kOpen);
    uint8_t at[kFirstEntry] = {};
    const size_t got = file.read(0, at, kFirstEntry, stage::kOpen);
    Header h;
    // Fewer than 64 bytes cannot hold a header, so they are not decoded at all.
    const FrameState state = got < kFirstEntry ? FrameState::kDamaged : decode_header(at, h);
    // Tested before any entry is read, since a newer version may lay its entries out differently.
    if (state == FrameState::kNewer) {
      out.state = ReleaseFile::State::kUnreadable;
      out.newer = newer_version_detail(frame_version(at), kReleaseFileVersion);
      out.problem = "was written by a newer KIVOTRACK (" + out.newer + ")";
      return out;
    }
    out.state = ReleaseFile::State::kWhole;
    if (state != FrameState::kWhole) {
      // Whatever entries still hold together are read, for repair to keep those of albums held.
      out.state = ReleaseFile::State::kDamaged;
      out.problem = "the header does not hold together";
      // With no counts to go by, every entry is treated as committed and stands or falls by its
      // own checksum. The catalogue id and batch start are given as 0.
      h = Header{UINT32_MAX, 0, 0, 0};
    }
    out.catalogue_id = h.catalogue_id;
    out.batch_start = h.batch_start;
    read_entries(file, size, h, out);
    if (out.state == ReleaseFile::State::kDamaged) {
      // Only the bytes that were read are compared. An empty file compares zero bytes, which
      // counts as a match, so it stays kDamaged rather than becoming kUnreadable.
      const bool ours = std::memcmp(at, kMagic, std::min<size_t>(got, sizeof kMagic)) == 0;
      if (!ours && out.committed.empty()) {
        // Neither our magic nor one entry: some other file under the name, which no command
        // writes over.
        out.state = ReleaseFile::State::kUnreadable;
        out.problem = "is not a file of release ids";
      }
      // Leaves before the length test below, which the count put in for the lost header would
      // always fail.
      return out;
    }
    // A header counting 5 entries needs 64 + 80 = 144 bytes. This test comes first, so a short
    // file is reported as cut short even when some entries are damaged too.
    if (size < end_of_entries(static_cast<uint64_t>(h.committed) + h.pending)) {
      out.state = ReleaseFile::State::kDamaged;
      out.problem = "the file is cut short of the entries its header counts";
    } else if (out.damaged_entries > 0) {
      out.state = ReleaseFile::State::kDamaged;
      out.problem = counted(out.damaged_entries, "entry does", "entries do") + " not hold together";
    }
  } catch (const FileError& e) {
    // Entries read before the failure may still be in the lists, so callers must go by the state
    // and not by what the lists hold.
    out.state = ReleaseFile::State::kUnreadable;
    out.problem = "cannot be read (" + std::string(std::strerror(e.os_error)) + ")";
  }
  return out;
}

bool pending_committed(const ReleaseFile& file, const DataFileHeader& album_header) {
  // Pending entries of batch 120 are uncommitted while the album header also says 120; once it
  // says 0 or another batch, they count.
  return file.pending.empty() || album_header.batch_start != file.batch_start;
}

void add_pending_releases(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                          const ReleaseFile& held, uint64_t catalogue_id, uint32_t batch_start,
                          const std::vector<ReleaseEntry>& added) {
  // The position comes from the list sizes, which match the file only when no counted entry was
  // left out as damaged, so `held` must be usable. With 10 committed and 2 pending, the new
  // entries start at 64 + 12 * 16 = 256 and the header counts 12 as committed.
  const uint32_t before = static_cast<uint32_t>(held.committed.size() + held.pending.size());
  const Header header{before, static_cast<uint32_t>(added.size()), batch_start, catalogue_id};
  if (held.state == ReleaseFile::State::kMissing) {
    write_whole(io, device_errors, directory, header_bytes(header) + entries_bytes(added));
    return;
  }
  DiskFile file(io, device_errors, file_path(directory));
  file.open(OpenMode::kExisting, kWriting);
  const std::string bytes = entries_bytes(added);
  file.truncate(end_of_entries(before), kWriting);  // what an import cut short left past them
  file.write(end_of_entries(before), bytes.data(), bytes.size(), kWriting);
  // Without this sync a power cut could leave a header that counts entries which never reached the
  // disk.
  file.sync(kWriting);
  write_header(file, header);
  file.close(kWriting);
}

void commit_pending_releases(FileIo& io, DeviceErrors& device_errors,
                             const std::string& directory) {
  DiskFile file(io, device_errors, file_path(directory));
  file.open(OpenMode::kExisting, kWriting);
  std::optional<Header> h = stored_header(file);
  // With nothing pending there is no write, so a second call changes nothing.
  if (!h || h->pending == 0) return;
  // Only the counts move: 12 committed and 3 pending become 15 and 0, and the entries stay where
  // they are.
  write_header(file, {h->committed + h->pending, 0, 0, h->catalogue_id});
  file.close(kWriting);
}

void write_release_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                        uint64_t catalogue_id, const std::vector<ReleaseEntry>& entries) {
  const Header header{static_cast<uint32_t>(entries.size()), 0, 0, catalogue_id};
  write_whole(io, device_errors, directory, header_bytes(header) + entries_bytes(entries));
}

EntryFit entry_fit(DataFile& album_file, const ReleaseEntry& entry) {
  std::vector<uint8_t> record;
  SlotStatus status = SlotStatus::kUnused;
  try {
    status = album_file.read(entry.record, record);
  } catch (const FileError&) {
    return EntryFit::kNoAlbum;  // a damaged slot: no album, as repair sets it aside
  }
  if (status != SlotStatus::kLive && status != SlotStatus::kDeleted) return EntryFit::kNoAlbum;
  // The length is checked first so that the tape number is read inside the buffer. A mismatch
  // means that the slot holds some other album than the one imported.
  if (record.size() < AlbumRecord::kLength ||
      get_int16(record.data() + album_layout::kTapenum) != entry.tape) {
    return EntryFit::kNoAlbum;
  }
  return status == SlotStatus::kLive ? EntryFit::kLive : EntryFit::kDeleted;
}

void AlbumRecovery::kept(const std::vector<uint8_t>& record) {
  if (also_) also_->kept(record);
}

// The album file's header on the disk is still the one the recovery found: it is written anew
// only after this. A batch it names is being dropped.
void AlbumRecovery::before_clean() {
  // Passed on first, so that the other observer is told even when this method returns early or
  // throws.
  if (also_) also_->before_clean();
  const std::optional<DataFileHeader> album =
      whole_header(io_, device_errors_, path_in(directory_, album_file_declaration().name));
  if (!album || album->batch_start == 0) return;
  const ReleaseFile held = read_release_file(io_, device_errors_, directory_);
  // Has to come before the state test: a newer file is also kUnreadable and would otherwise be
  // passed over in silence.
  if (!held.newer.empty()) {
    throw FileError::of(FileFault::kNewerVersion, stage::kOpen, file_path(directory_), held.newer);
  }
  if (held.state != ReleaseFile::State::kWhole) return;  // a damaged file is repair's to mend
  const bool dropped = !held.pending.empty() && held.batch_start == album->batch_start;
  if (!dropped && held.bytes_past_entries == 0) return;
  // What an import cut short before it counted its entries left after them goes too.
  DiskFile file(io_, device_errors_, file_path(directory_));
  file.open(OpenMode::kExisting, stage::kOpen);
  const uint32_t committed = static_cast<uint32_t>(held.committed.size());
  // With 10 committed and 3 pending, a dropped batch leaves 10 entries and the file ends at 224;
  // otherwise all 13 stay, it ends at 272, and the header is not written.
  const uint32_t counted = committed + (dropped ? 0 : static_cast<uint32_t>(held.pending.size()));
  // The header goes before the cut. A stop between the two leaves uncounted bytes at the end, not
  // a header that counts entries the file has lost.
  if (dropped) write_header(file, {committed, 0, 0, held.catalogue_id});
  file.truncate(end_of_entries(counted), stage::kOpen);
  file.sync(stage::kOpen);
  file.close(stage::kOpen);
}

}  // namespace kv
