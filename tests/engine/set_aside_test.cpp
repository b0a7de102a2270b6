// The set-aside file is the caller's: a salvage copies a damaged slot into the file its caller
// names, beside the data file, and makes no other file.
#include "engine/set_aside.h"

#include <gtest/gtest.h>

#include "engine/data_file.h"
#include "tests/support/device_error_doubles.h"
#include "tests/support/memory_file_io.h"

namespace kv {
namespace {

using testing::RetryingDeviceErrors;

constexpr uint16_t kLength = 20;

// Three records go in through a normal open, one bit is flipped in the stored bytes, and a salvage
// open must then report, retire and copy out just that slot.
TEST(SetAside, ASalvageCopiesADamagedSlotIntoTheFileItsCallerNames) {
  MemoryFileIo io;
  io.add_directory("parts");
  RetryingDeviceErrors device;
  const std::string path = "parts/PARTS.DAT";
  DataFile::create(io, device, path, {kLength, kFirstRecordLayout, 0}, 1);
  {
    DataFile data(io, device, path, {kLength, kFirstRecordLayout, 0}, "PARTS.BAD");
    // Filled with one letter each, A, B and C become records 1, 2 and 3.
    for (char c : {'A', 'B', 'C'}) data.append(std::vector<uint8_t>(kLength, c), "");
    data.close(true);
  }
  std::string bytes = *io.file(path);
  const size_t slot_size = slot_size_for(kLength);
  // Slots count from 1 and start after the first page, so slot 2 begins one slot size past it; the
  // flip turns the first B (0x42) into 0x43.
  bytes[kPageSize + slot_size + slot_layout::kRecord] ^= 0x01;  // record 2
  io.put_file(path, bytes);

  DataFile data(io, device, path, {kLength, kFirstRecordLayout, 0}, "PARTS.BAD",
                DataOpen::kSalvage);
  ASSERT_EQ(data.census().damaged.size(), 1u);
  EXPECT_EQ(data.census().damaged[0].slot, 2u);
  std::vector<uint8_t> record;
  // The damaged slot now reads as deleted, while record 3 keeps its number and stays live.
  EXPECT_EQ(data.read(2, record), SlotStatus::kDeleted);
  EXPECT_EQ(data.read(3, record), SlotStatus::kLive);
  data.close(true);

  // Comparing the whole list of paths also catches a stray extra file.
  EXPECT_EQ(io.paths(), (std::vector<std::string>{"parts/PARTS.BAD", "parts/PARTS.DAT"}));
  const std::string set_aside = io.file("parts/PARTS.BAD").value_or("");
  EXPECT_NE(set_aside.find(" PARTS.DAT: 1 slot set aside\n"), std::string::npos) << set_aside;
  EXPECT_NE(set_aside.find("slot 2 at byte " + std::to_string(kPageSize + slot_size) + ", " +
                           std::to_string(slot_size) + " bytes:\n"),
            std::string::npos)
      << set_aside;
}

TEST(SetAside, TheFileStandsBesideTheDataFile) {
  // With no directory in the data file's path, the name stands unchanged.
  EXPECT_EQ(set_aside_path("PARTS.DAT", "PARTS.BAD"), "PARTS.BAD");
  EXPECT_EQ(set_aside_path("parts/PARTS.DAT", "PARTS.BAD"), "parts/PARTS.BAD");
  EXPECT_EQ(set_aside_path("/a/b/PARTS.DAT", "X.BAD"), "/a/b/X.BAD");
}

}  // namespace
}  // namespace kv
