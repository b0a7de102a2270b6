// When a sync reaches the disk: a file opened by a later run may hold writes an earlier run left
// unsynced, so its first sync always goes through; a second sync with nothing written since
// is left out. Files synced side by side (SyncGroup) take each outcome as a sync of their own.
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

// Three files of one group: A written, B synced already, C written.
struct ThreeFiles {
  MemoryFileIo io;
  RetryingDeviceErrors device;
  DiskFile a{io, device, "A"}, b{io, device, "B"}, c{io, device, "C"};
  SyncGroup group;

  ThreeFiles() {
    for (DiskFile* f : {&a, &b, &c}) {
      f->open(OpenMode::kCreateNew, "open");
      f->write(0, kBytes.data(), kBytes.size(), "write");
    }
    b.sync("sync");
    group.add(a, "stage of A");
    group.add(b, "stage of B");
    group.add(c, "stage of C");
  }
};

TEST(SyncGroup, EveryFileWithUnsyncedWritesIsSyncedAndLeftOutOfTheNextSync) {
  ThreeFiles f;
  f.group.sync();
  EXPECT_FALSE(f.a.has_unsynced_writes());
  EXPECT_FALSE(f.c.has_unsynced_writes());
  std::mt19937 rng(1);
  f.io.power_cut(rng);
  for (const char* path : {"A", "B", "C"}) EXPECT_EQ(f.io.file(path), kBytes) << path;
}

TEST(SyncGroup, AFailedSyncThrowsWithItsFilesStageAndLeavesItsWritesUnsynced) {
  struct Case {
    const char* failing;
    int error;
    const char* stage;  // of the FileError, or none when the retry syncs it
  };
  const Case cases[] = {
      {"A", ENOSPC, "stage of A"},
      {"C", ENOSPC, "stage of C"},
      {"B", ENOSPC, nullptr},  // synced already: its sync is never asked
      {"C", EIO, nullptr},     // a disk fault: RETRY, and the retry of C alone goes through
  };
  for (const Case& c : cases) {
    ThreeFiles f;
    f.io.inject({MemoryFileIo::Call::kSync, c.failing, 0, 1, c.error});
    if (!c.stage) {
      EXPECT_NO_THROW(f.group.sync()) << c.failing;
      EXPECT_EQ(f.device.faults.size(), c.error == EIO ? 1u : 0u) << c.failing;
      EXPECT_FALSE(f.c.has_unsynced_writes()) << c.failing;
      continue;
    }
    try {
      f.group.sync();
      ADD_FAILURE() << c.failing << ": the failed sync was not told";
    } catch (const FileError& e) {
      EXPECT_EQ(e.stage, c.stage);
      EXPECT_EQ(e.path, c.failing);
      EXPECT_TRUE(e.writing);
    }
    DiskFile& failed = std::string(c.failing) == "A" ? f.a : f.c;
    EXPECT_TRUE(failed.has_unsynced_writes()) << c.failing;
    EXPECT_NO_THROW(f.group.sync()) << "the fault struck once: the next sync takes it";
    EXPECT_FALSE(failed.has_unsynced_writes()) << c.failing;
  }
}

}  // namespace
}  // namespace kv
