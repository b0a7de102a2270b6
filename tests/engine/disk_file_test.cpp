// When a sync reaches the disk: a file opened by a later run may hold writes an earlier run left
// unsynced, so its first sync always goes through; a second sync with nothing written since
// is left out.
#include <gtest/gtest.h>

#include <random>

#include "engine/disk_file.h"
#include "tests/support/device_error_doubles.h"
#include "tests/support/memory_file_io.h"

namespace kv {
namespace {

using testing::RetryingDeviceErrors;

const std::string kBytes = "record bytes a killed run wrote";

TEST(DiskFile, TheFirstSyncAfterAnOpenKeepsWhatAKilledRunLeftUnsynced) {
  for (unsigned seed = 0; seed < 24; ++seed) {
    MemoryFileIo io;
    int handle = -1;
    ASSERT_EQ(io.open("F", OpenMode::kCreateNew, handle), 0);
    ASSERT_EQ(io.sync(handle), 0);
    for (size_t at = 0; at < kBytes.size(); ++at) io.write_at(handle, at, &kBytes[at], 1);
    io.kill_process();

    RetryingDeviceErrors device;
    DiskFile file(io, device, "F");
    file.open(OpenMode::kExisting, "open");
    EXPECT_TRUE(file.has_unsynced_writes());
    file.sync("sync");
    EXPECT_FALSE(file.has_unsynced_writes());
    file.close("close");

    std::mt19937 rng(seed);
    io.power_cut(rng);
    EXPECT_EQ(io.file("F"), kBytes) << "seed " << seed;
  }
}

TEST(DiskFile, ASyncWithNothingWrittenSinceTheLastIsLeftOut) {
  MemoryFileIo io;
  RetryingDeviceErrors device;
  DiskFile file(io, device, "F");
  file.open(OpenMode::kCreateNew, "open");
  file.write(0, kBytes.data(), kBytes.size(), "write");
  file.sync("sync");
  // Every sync of F from here on fails: only one that reaches the disk can see it.
  io.inject({MemoryFileIo::Call::kSync, "F", 0, -1, ENOSPC});
  EXPECT_NO_THROW(file.sync("sync again"));

  file.truncate(4, "truncate");
  EXPECT_TRUE(file.has_unsynced_writes());
  EXPECT_THROW(file.sync("sync after truncate"), FileError);
  EXPECT_TRUE(file.has_unsynced_writes()) << "a failed sync leaves the writes unsynced";
  EXPECT_THROW(file.sync("sync retried"), FileError);
}

}  // namespace
}  // namespace kv
