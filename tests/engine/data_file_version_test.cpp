// A data file's header is judged in its order: the frame (magic and checksum), the file's version,
// the layout of its records as the caller declares it, and only then the record length and the
// rest. A newer version or layout is refused by name, never taken for damage; an earlier layout
// is named as one to upgrade, whatever its records' length; a file of the version before, whose
// header alone differs, is read as it is and written as this version by a writer's open alone.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>

#include "engine/bytes.h"
#include "engine/crc32.h"
#include "engine/data_file.h"
#include "engine/file_error.h"
#include "tests/support/device_error_doubles.h"
#include "tests/support/memory_file_io.h"

namespace kv {
namespace {

using testing::RetryingDeviceErrors;

constexpr const char* kPath = "PARTS.DAT";
constexpr DataShape kDeclared{20, 2, 0};  // records of 20 bytes in layout 2, no keys

// A file of three records, as `shape` declares them; its header then changed by `change`.
void make_file(MemoryFileIo& io, DataShape shape,
               const std::function<void(uint8_t*)>& change = {}) {
  RetryingDeviceErrors device;
  DataFile::create(io, device, kPath, shape, 7);
  {
    DataFile data(io, device, kPath, shape, "PARTS.BAD");
    for (char c : {'A', 'B', 'C'}) {
      data.append(std::vector<uint8_t>(shape.record_length, static_cast<uint8_t>(c)), "");
    }
    data.close(true);
  }
  if (change) {
    std::string bytes = *io.file(kPath);
    change(reinterpret_cast<uint8_t*>(bytes.data()));
    io.put_file(kPath, bytes);
  }
}

void seal(uint8_t* header) {
  bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
}

struct Case {
  const char* what;
  DataShape made;  // what the file was made as
  std::function<void(uint8_t*)> change;
  FileFault fault;
  const char* detail;
};

TEST(DataFileVersion, TheVersionAndTheLayoutAreJudgedBeforeTheRecordLength) {
  const Case cases[] = {
      {"an earlier layout of another record length",
       {12, 1, 0},
       {},
       FileFault::kEarlierVersion,
       "record layout 1; this program's is 2"},
      {"a newer layout of another record length",
       {40, 3, 0},
       {},
       FileFault::kNewerVersion,
       "record layout 3; this program reads up to 2"},
      {"a newer version, its fields unknown",
       {20, 2, 0},
       [](uint8_t* h) {
         bytes::put16(h + frame::kVersion, kDataFileVersion + 1);
         bytes::put16(h + data_header::kRecordLength, 0);  // no sound field of this version
         seal(h);
       },
       FileFault::kNewerVersion,
       "file version 5; this program reads up to 4"},
      {"version 2, of another record length",
       {12, 1, 0},
       [](uint8_t* h) {
         bytes::put16(h + frame::kVersion, 2);
         bytes::put16(h + data_header::kLayout, 0);
         bytes::put64(h + data_header::kFingerprint, 0);
         seal(h);
       },
       FileFault::kEarlierVersion,
       "format version 2"},
      {"a bit flipped in the version",
       {20, 2, 0},
       [](uint8_t* h) { h[frame::kVersion + 1] ^= 0x40; },
       FileFault::kInvalidDataFile,
       "header damaged"},
      {"the layout of this program, another record length",
       {12, 2, 0},
       {},
       FileFault::kRecordDeclaration,
       "record length 12 with 0 keys, declared 20 with 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileIo io;
    make_file(io, c.made, c.change);
    const std::optional<std::string> before = io.file(kPath);
    for (DataOpen how : {DataOpen::kUse, DataOpen::kReadOnly, DataOpen::kSalvage}) {
      if (c.fault == FileFault::kInvalidDataFile && how != DataOpen::kUse) continue;
      if (c.fault == FileFault::kEarlierVersion && c.change && how == DataOpen::kSalvage) continue;
      SCOPED_TRACE(static_cast<int>(how));
      RetryingDeviceErrors device;
      try {
        DataFile data(io, device, kPath, kDeclared, "PARTS.BAD", how);
        ADD_FAILURE() << "opened";
      } catch (const FileError& e) {
        EXPECT_EQ(e.fault, c.fault);
        EXPECT_EQ(e.detail, c.detail);
      }
      EXPECT_EQ(io.file(kPath), before) << "the file was written";
    }
  }
}

// Where the caller names the earlier layouts it carries records over from, with their records'
// lengths, a file of such a layout is one to upgrade only if its records are of that length:
// else it is a file of another declaration (another file put in its place), named so, not sent
// to an upgrade that cannot take it.
TEST(DataFileVersion, AKnownEarlierLayoutIsJudgedByTheLengthOfItsRecords) {
  const EarlierShape earlier[] = {{1, 16}};
  DataShape declared = kDeclared;
  declared.earlier = earlier;
  const struct {
    const char* what;
    DataShape made;
    FileFault fault;
    const char* detail;
  } cases[] = {
      {"the earlier layout, its records' length",
       {16, 1, 0},
       FileFault::kEarlierVersion,
       "record layout 1; this program's is 2"},
      {"the earlier layout's number, records of another length",
       {12, 1, 0},
       FileFault::kRecordDeclaration,
       "record length 12 with 0 keys, declared 20 with 0"},
      {"the earlier layout's number and length, but keys",
       {16, 1, 2},
       FileFault::kRecordDeclaration,
       "record length 16 with 2 keys, declared 20 with 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileIo io;
    make_file(io, c.made);
    const std::optional<std::string> before = io.file(kPath);
    RetryingDeviceErrors device;
    try {
      DataFile data(io, device, kPath, declared, "PARTS.BAD", DataOpen::kUse);
      ADD_FAILURE() << "opened";
    } catch (const FileError& e) {
      EXPECT_EQ(e.fault, c.fault);
      EXPECT_EQ(e.detail, c.detail);
    }
    EXPECT_EQ(io.file(kPath), before) << "the file was written";
  }
}

void as_version_3(uint8_t* header) {
  bytes::put16(header + frame::kVersion, 3);
  bytes::put16(header + data_header::kLayout, 0);
  seal(header);
}

// A file of version 3 (no layout in its header, its records of the first layout): read as it is,
// and its header written as version 4 by a writer's open, one write of the 64 bytes and a sync,
// the slots, counts, generation and fingerprint kept: byte for byte the file this version makes.
TEST(DataFileVersion, AFileOfTheVersionBeforeIsReadAsItIsAndUpgradedInPlaceByAWriter) {
  const DataShape first{20, kFirstRecordLayout, 0};
  MemoryFileIo io;
  make_file(io, first);
  const std::string current = *io.file(kPath);
  {
    std::string bytes = current;
    as_version_3(reinterpret_cast<uint8_t*>(bytes.data()));
    io.put_file(kPath, bytes);
  }
  const std::string previous = *io.file(kPath);
  RetryingDeviceErrors device;
  {
    DataFile reader(io, device, kPath, first, "PARTS.BAD", DataOpen::kReadOnly);
    EXPECT_EQ(reader.version_found(), 3);
    EXPECT_EQ(reader.header().layout, kFirstRecordLayout);
    EXPECT_TRUE(reader.whole_on_open());
    EXPECT_EQ(reader.live(), 3u);
    std::vector<uint8_t> record;
    ASSERT_EQ(reader.read(2, record), SlotStatus::kLive);
    EXPECT_EQ(record, std::vector<uint8_t>(20, 'B'));
  }
  EXPECT_EQ(*io.file(kPath), previous) << "a reader wrote";
  try {  // its records are of the first layout: a program of a later one has them carried over
    DataFile later(io, device, kPath, kDeclared, "PARTS.BAD");
    ADD_FAILURE() << "opened";
  } catch (const FileError& e) {
    EXPECT_EQ(e.fault, FileFault::kEarlierVersion);
    EXPECT_EQ(e.detail, "record layout 1; this program's is 2");
  }
  EXPECT_EQ(*io.file(kPath), previous);
  {
    DataFile writer(io, device, kPath, first, "PARTS.BAD");
    EXPECT_EQ(writer.version_found(), 3);
    EXPECT_FALSE(writer.recovered());
    EXPECT_EQ(writer.writes(), 1u);
    std::mt19937 rng(1);
    io.power_cut(rng);  // what the open wrote was synced before it returned
    EXPECT_EQ(*io.file(kPath), current);
  }
  DataFile again(io, device, kPath, first, "PARTS.BAD");
  EXPECT_EQ(again.version_found(), kDataFileVersion);
  EXPECT_EQ(again.writes(), 0u);
  again.close(true);
  EXPECT_EQ(*io.file(kPath), current);
}

}  // namespace
}  // namespace kv
