// KVTRACK.RID, the catalogue's file of release ids: for each album imported from a collection
// export, the release of the collection it is a copy of, so that a later import of the same
// collection skips the albums held by their release, whatever was changed in them on the form
// since. An album is named by its record number in KVTRACK.DAT, which a record keeps for good (a
// deleted one keeps its slot), and by the tape number it was imported under, which the form never
// changes. A catalogue without the file holds no release: one no collection was imported into, or
// one of an earlier release.
//
// The file is written only by a writer of the album file, while it holds it (docs/file-formats.md,
// "Release ids"). An import puts its entries down as pending, naming its batch, before its commit,
// and counts them as committed after it; a recovery that drops a batch drops the pending entries
// of that batch before the album file counts as closed cleanly again (AlbumRecovery). So pending
// entries whose batch the album file no longer holds uncommitted are committed: the entries that
// count are exactly those of albums the album file holds, and a kill or a power cut at any point
// of an import never leaves an album without its release, nor a release without its album.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data_file.h"
#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

inline constexpr const char* kReleaseFileName = "KVTRACK.RID";

// Version 1: the first. A later one is refused by name, as a newer data file is.
inline constexpr uint16_t kReleaseFileVersion = 1;

// The layout: the 64-byte frame every catalogue file begins with (engine/file_header.h: magic at
// 0, version at 8, the checksum of bytes 0 to 59 at 60), then one 16-byte entry an album, from
// byte 64. The entries a header counts are whole: each is written and synced before a header
// counts it; an entry never straddles a 512-byte sector.
namespace release_layout {
inline constexpr uint8_t kMagic[8] = {'K', 'V', 'T', 'R', 'K', 'R', 'I', 'D'};
// Header.
inline constexpr size_t kEntrySize = 10;    // u16, 16
inline constexpr size_t kCommitted = 12;    // u32: the entries that count, from the first
inline constexpr size_t kPending = 16;      // u32: the entries after them of an import's batch
inline constexpr size_t kBatchStart = 20;   // u32: that batch's first record; 0 with none pending
inline constexpr size_t kCatalogueId = 24;  // u64: the album file's catalogue-id
inline constexpr size_t kFirstEntry = 64;
// Entry.
inline constexpr size_t kRecord = 0;     // u32: the album's record number in KVTRACK.DAT
inline constexpr size_t kTape = 4;       // s16: its tape number when it was imported; 2 zero bytes
inline constexpr size_t kRelease = 8;    // u32: the release_id of the collection export
inline constexpr size_t kEntryCrc = 12;  // u32: crc of the entry's 12 bytes before it
inline constexpr size_t kEntryBytes = 16;
}  // namespace release_layout

struct ReleaseEntry {
  uint32_t record = 0;
  int16_t tape = 0;
  uint32_t release = 0;
  bool operator==(const ReleaseEntry&) const = default;
};

// What the file holds, read without writing a byte.
struct ReleaseFile {
  enum class State : uint8_t {
    kMissing,     // no file: no album holds a release
    kWhole,       // header and every entry it counts hold together
    kDamaged,     // the header does not hold together, the file is cut short of the entries it
                  // counts, or an entry's checksum fails: `problem` says which
    kUnreadable,  // not a regular file, or a read failed: `problem` says why
  };
  State state = State::kMissing;
  std::string problem;
  uint64_t catalogue_id = 0;
  std::vector<ReleaseEntry> committed;  // whole entries only
  std::vector<ReleaseEntry> pending;
  std::string newer;  // written by a newer KIVOTRACK: "file version 2; this program reads up to 1"
  uint32_t batch_start = 0;         // the batch of the pending entries
  uint32_t damaged_entries = 0;     // counted by the header, but their checksum fails
  uint64_t bytes_past_entries = 0;  // written by an import that stopped before it counted them

  bool usable() const { return state == State::kMissing || state == State::kWhole; }
};

ReleaseFile read_release_file(FileIo& io, DeviceErrors& device_errors,
                              const std::string& directory);

// A reader's view of the pending entries (check): committed unless the album file still holds
// their batch uncommitted (its header's batch-start is theirs), as an import that runs, or one
// cut short that the next start drops with its albums.
bool pending_committed(const ReleaseFile& file, const DataFileHeader& album_header);

// The entries of an import, put down as pending with its batch before the commit: written after
// every entry the file holds (an earlier import's pending ones, which a writer that has opened
// the album file finds committed, counted committed in the same header), synced, then counted
// by the header, synced. Where there is no file, it is made under its pending name and renamed.
void add_pending_releases(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                          const ReleaseFile& held, uint64_t catalogue_id, uint32_t batch_start,
                          const std::vector<ReleaseEntry>& added);

// After the commit: the pending entries counted committed, one write of the header.
void commit_pending_releases(FileIo& io, DeviceErrors& device_errors, const std::string& directory);

// The file made anew (under its pending name, then renamed over the old one) with `entries`,
// all committed: repair's.
void write_release_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                        uint64_t catalogue_id, const std::vector<ReleaseEntry>& entries);

// How an entry stands against the album file: the album of its record holds its tape number,
// live or deleted since, or the record holds no album imported under that number.
enum class EntryFit : uint8_t { kLive, kDeleted, kNoAlbum };
EntryFit entry_fit(DataFile& album_file, const ReleaseEntry& entry);

// Told of a recovery or salvage of the album file, and passing everything on to `also` (the
// counter's raise, or nothing): before the file counts as closed cleanly again, the pending
// entries of the batch the recovery drops (the one the album file's header on the disk names)
// are dropped too, and the drop synced. A release file of a newer version stops the recovery of
// a batch (FileError kNewerVersion): it is a newer program's to mend, and this one writes no
// byte of it.
class AlbumRecovery : public RecoveryObserver {
 public:
  AlbumRecovery(FileIo& io, DeviceErrors& device_errors, std::string directory,
                RecoveryObserver* also = nullptr)
      : io_(io), device_errors_(device_errors), directory_(std::move(directory)), also_(also) {}
  void kept(const std::vector<uint8_t>& record) override;
  void before_clean() override;

 private:
  FileIo& io_;
  DeviceErrors& device_errors_;
  std::string directory_;
  RecoveryObserver* also_;
};

}  // namespace kv
