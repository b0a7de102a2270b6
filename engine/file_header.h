// The 64-byte frame at the start of every data file and key file: an 8-byte magic, the format
// version, the fields of the file's kind and a checksum of everything before it. The byte
// offsets of both kinds of header are named here, once, beside their layout (docs/file-formats.md
// draws the same).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

inline constexpr size_t kPageSize = 4096;
inline constexpr size_t kHeaderBytes = 64;

// Each kind of file carries a format version of its own: the one written today, and every
// earlier one read. A file of an earlier version is upgraded (a key file rebuilt from its data
// file when its key is first needed; a data file whose header alone differs written anew by the
// first open for writing, an older one by a salvage, DataOpen::kSalvage); one of a later version
// was written by a newer release and is refused by name, never written to. The frame (magic,
// version, checksum) stands where it stands in every version, so that a newer file is told from
// a damaged one, and the version is judged before any other field of the header.
//
// Data files: 1 had no identity of their set and no bulk-append mark; 2 no fingerprint; 3 no record
// layout (its records are of the first, kFirstRecordLayout).
inline constexpr uint16_t kDataFileVersion = 4;
// The earliest data file version that differs from this one by its header alone: read as it is,
// and written as this version by the first open for writing (a header rewrite, synced), its slots,
// counts and stamps kept. Earlier versions are upgraded by a salvage (DataOpen::kSalvage).
inline constexpr uint16_t kDataFileUpgradedInPlace = 3;
// Key files: 1 had no identity of their set; 2 no fingerprint.
inline constexpr uint16_t kKeyFileVersion = 3;

// The layout of a data file's records is the caller's to number, from 1 (FileDeclaration::layout):
// a change of the records raises it, and only the files whose records changed are upgraded. A data
// file written before version 4 holds records of its caller's first layout.
inline constexpr uint16_t kFirstRecordLayout = 1;

namespace frame {
inline constexpr size_t kMagic = 0;    // 8 bytes
inline constexpr size_t kVersion = 8;  // u16
inline constexpr size_t kCrc = 60;     // u32, crc of bytes 0 to 59
}  // namespace frame

// Data file header: the frame, then these fields, every byte not named zero.
namespace data_header {
inline constexpr size_t kRecordLength = 10;  // u16
inline constexpr size_t kKeyCount = 12;      // u16
inline constexpr size_t kSlotSize = 14;      // u16
inline constexpr size_t kHeld = 16;          // u32
inline constexpr size_t kDeleted = 20;       // u32
inline constexpr size_t kGeneration = 24;    // u32
inline constexpr size_t kClean = 28;         // u8, then 3 bytes zero
inline constexpr size_t kIdentity = 32;      // u64, version 2
inline constexpr size_t kBatchStart = 40;    // u32, version 2
inline constexpr size_t kFingerprint = 44;   // u64, version 3
inline constexpr size_t kLayout = 52;        // u16, version 4; then 6 bytes zero
inline constexpr uint16_t kLayoutSince = 4;  // the first version with kLayout
}  // namespace data_header

// Key file header (the data file's .K01, .K02, ...).
namespace key_header {
inline constexpr size_t kKeyLength = 10;    // u16
inline constexpr size_t kAttributes = 12;   // u8
inline constexpr size_t kClean = 13;        // u8, then 2 bytes zero
inline constexpr size_t kGeneration = 16;   // u32
inline constexpr size_t kRoot = 20;         // u32
inline constexpr size_t kPages = 24;        // u32
inline constexpr size_t kEntries = 28;      // u32
inline constexpr size_t kFreeHead = 32;     // u32
inline constexpr size_t kFreeCount = 36;    // u32
inline constexpr size_t kHeight = 40;       // u16, then 2 bytes zero
inline constexpr size_t kIdentity = 44;     // u64, version 2
inline constexpr size_t kFingerprint = 52;  // u64, version 3
}  // namespace key_header

enum class FrameState {
  kNotOurs,  // the magic is not there: not a file of this kind at all
  kDamaged,  // the magic is there but the checksum does not hold
  kNewer,    // whole, of a version later than this program reads: its fields are not read
  kWhole,
};

// "file version 5; this program reads up to 4", for the refusal of a newer file.
std::string newer_version_detail(uint16_t found, uint16_t known);
// "record layout 3; this program reads up to 2": a data file whose records a newer release laid
// out, refused by name as a newer file is.
std::string newer_layout_detail(uint16_t found, uint16_t known);

// Clears the 64 bytes, writes the magic and the version; the caller fills its fields and seals.
void start_frame(uint8_t* header, const uint8_t (&magic)[8], uint16_t version);
void seal_frame(uint8_t* header);
// kNewer for a whole frame of a version above `known`.
FrameState read_frame(const uint8_t* header, const uint8_t (&magic)[8], uint16_t known);
uint16_t frame_version(const uint8_t* header);

}  // namespace kv
