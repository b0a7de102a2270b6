// How a run leaves its files: a file that no failing operation had begun to write is closed
// cleanly, whatever stopped the run; the counter of tape numbers never stays behind the tapes
// held; a full disk gets back what the failed operation had taken; and a run that only reads
// needs no byte of free space.
#include <gtest/gtest.h>

#include <ctime>
#include <map>

#include "data/album_reader.h"
#include "data/declarations.h"
#include "data/error_log.h"
#include "tests/support/catalogue_fixture.h"

namespace kv {
namespace {

using testing::album;
using testing::MemoryCatalogue;
using testing::RecordingFatalStop;
constexpr auto kAlbum = DataFileId::kAlbum;
constexpr auto kControl = DataFileId::kControl;

std::vector<AlbumRecord> numbered(int first, int count) {
  std::vector<AlbumRecord> out;
  for (int t = first; t < first + count; ++t) {
    out.push_back(album(static_cast<int16_t>(t), "GROUP " + std::to_string(t % 9),
                        "TITLE " + std::to_string(t)));
  }
  return out;
}

// The album file as the next run finds it.
struct Found {
  bool recovered;
  StaleKey tape_key, name_key;
};
Found next_open(MemoryCatalogue& m) {
  KeyedFile file(m.io, m.device, "", album_file_declaration());
  Found found{file.data().recovered(), StaleKey::kNone, StaleKey::kNone};
  file.key(0);
  file.key(1);
  found.tape_key = file.key_was_stale(0);
  found.name_key = file.key_was_stale(1);
  file.close(true);
  return found;
}

// LASTTAPE as the next run's form reads it: the form opens the album file first.
int16_t stored_counter(MemoryCatalogue& m) {
  m.reopen();
  m.c().SET(KeyId::kNAMEKEY);
  EXPECT_EQ(m.c().GET(kControl, 1), 0);
  int16_t counter = m.c().control.LASTTAPE;
  m.c().close_all();
  return counter;
}

TEST(RunEnd, AStopOutsideTheAlbumFileLeavesItClosedCleanly) {
  MemoryCatalogue m;
  m.add(numbered(1, 20));
  m.reopen();
  m.add(numbered(21, 1));  // the album file is changed in this run
  ASSERT_EQ(m.io.remove("CONTROL.DAT"), 0);
  EXPECT_THROW(m.c().GET(kControl, 1), ProgramEnd);  // FILE NOT FOUND stops the run
  ASSERT_EQ(m.fatal.stops.size(), 1u);
  EXPECT_EQ(m.fatal.stops[0].lines.at(0), "FILE NOT FOUND");
  m.catalogue.reset();
  Found found = next_open(m);
  EXPECT_FALSE(found.recovered);
  EXPECT_EQ(found.tape_key, StaleKey::kNone);
  EXPECT_EQ(found.name_key, StaleKey::kNone);
}

TEST(RunEnd, AStopInsideAnOperationLeavesOnlyItsFileToBeRecovered) {
  MemoryCatalogue m;
  m.add(numbered(1, 20));
  m.reopen();
  ASSERT_EQ(m.c().GET(kControl, 1), 0);
  m.c().control.LASTTAPE = 30;
  ASSERT_EQ(m.c().PUT(kControl), 0);
  // The disk fails while the ADD writes its key pages, and the user answers ABORT.
  m.io.inject({MemoryFileIo::Call::kWrite, "KVTRACK.K0", 0, -1, 5});
  m.device.abort_after = 0;
  m.c().album = album(21, "HALF", "DONE");
  EXPECT_THROW(m.c().ADD(kAlbum), ProgramEnd);
  m.catalogue.reset();
  m.io.clear_faults();
  EXPECT_TRUE(next_open(m).recovered);
  KeyedFile control(m.io, m.device, "", control_file_declaration());
  EXPECT_FALSE(control.data().recovered()) << "CONTROL.DAT was whole and is closed cleanly";
  control.close(true);
  EXPECT_TRUE(testing::check_catalogue_ok(m.io));
}

TEST(Counter, ARecoveryRaisesItToTheHighestTapeHeld) {
  MemoryCatalogue m;
  ASSERT_EQ(m.c().GET(kControl, 1), 0);
  m.add(numbered(1, 10));  // added as a run killed before it rewrote CONTROL.DAT
  m.io.kill_process();
  {
    testing::RetryingDeviceErrors device;
    CheckReport report = check_catalogue(m.io, device, "");
    EXPECT_TRUE(report.ok()) << report.problems.front();  // the next start raises it
  }
  EXPECT_EQ(stored_counter(m), 10);
  EXPECT_TRUE(testing::check_catalogue_ok(m.io));
}

TEST(Counter, TheEndOfARunRaisesItToTheTapesThatRunStored) {
  MemoryCatalogue m;
  m.add(numbered(1, 5));
  m.c().album = album(12, "HIGHER");
  ASSERT_EQ(m.c().ADD(kAlbum), 0);
  m.c().close_all();
  EXPECT_EQ(stored_counter(m), 12);
  // A counter above the tapes held is never lowered.
  ASSERT_EQ(m.c().GET(kControl, 1), 0);
  m.c().control.LASTTAPE = 40;
  ASSERT_EQ(m.c().PUT(kControl), 0);
  m.add(numbered(13, 1));
  m.c().close_all();
  EXPECT_EQ(stored_counter(m), 40);
}

// A stop that writes the error log through the catalogue's own disk, as the program's does.
struct LoggingFatalStop : RecordingFatalStop {
  explicit LoggingFatalStop(MemoryFileIo& io) : io(io) {}
  [[noreturn]] void fatal_stop(const FatalStop& stop) override {
    logged = append_error_log(io, "", stop.lines, std::time(nullptr));
    RecordingFatalStop::fatal_stop(stop);
  }
  MemoryFileIo& io;
  bool logged = false;
};

uint64_t length_of(MemoryFileIo& io, const std::string& path) {
  return io.file(path)->size();
}

TEST(FullDisk, AStopGivesBackWhatTheOperationTookAndWritesTheLog) {
  MemoryCatalogue m;
  m.add(numbered(1, 63));  // NAMEKEY's root leaf is full: the next add splits it
  m.c().close_all();
  LoggingFatalStop fatal(m.io);
  auto c = std::make_unique<Catalogue>(m.io, "", fatal, m.device);
  fatal.catalogue = c.get();
  c->SET(KeyId::kNAMEKEY);
  const uint64_t keys_length = length_of(m.io, "KVTRACK.K01") + length_of(m.io, "KVTRACK.K02");
  // Room for one page written ahead of the split (of the two it needs), an album and the log.
  m.io.set_space_limit(m.io.bytes_used() + 4096 + 600);
  c->album = album(64, "ONE", "MORE");
  EXPECT_EQ(c->ADD(kAlbum), err::kFileSpace);
  EXPECT_EQ(length_of(m.io, "KVTRACK.K01") + length_of(m.io, "KVTRACK.K02"), keys_length)
      << "the refused add left pages behind";
  EXPECT_THROW(c->ADD(kAlbum), ProgramEnd);  // the second full disk in the file stops the run
  EXPECT_TRUE(fatal.logged);
  EXPECT_NE(m.io.file("KVTRACK.ERR")->find("FILE SPACE NOT AVAILABLE"), std::string::npos);
  c.reset();
  EXPECT_EQ(length_of(m.io, "KVTRACK.K01") + length_of(m.io, "KVTRACK.K02"), keys_length);

  // With the disk still full, reading needs no space: check, the export and browsing work.
  const uint64_t used = m.io.bytes_used();
  testing::RetryingDeviceErrors device;
  EXPECT_TRUE(check_catalogue(m.io, device, "").ok());
  size_t exported = 0;
  EXPECT_FALSE(read_albums(m.io, device, "", AlbumOrder::kName, [&](const AlbumRecord&) {
                 ++exported;
               }).any());
  EXPECT_EQ(exported, 63u);
  EXPECT_EQ(m.io.bytes_used(), used) << "a reading command wrote";
}

TEST(FullDisk, AKeyThatCannotBeRebuiltIsHeldInMemoryForReading) {
  MemoryCatalogue m;
  m.add(numbered(1, 200));
  m.io.kill_process();  // every key file must be rebuilt at the next open
  m.io.set_space_limit(m.io.bytes_used());
  m.reopen();
  Catalogue& c = m.c();
  ASSERT_EQ(c.SET(KeyId::kNAMEKEY), 0);
  int read = 0;
  while (!c.EOF_(kAlbum) && c.NEXT(kAlbum) == 0) ++read;
  EXPECT_EQ(read, 200);
  c.album.TAPENUM = 150;
  EXPECT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
  EXPECT_EQ(c.album.ALBUM, Text<30>("TITLE 150"));
  // A change needs the key file on disk: it is refused as a full disk refuses it.
  c.album = album(201, "NO", "ROOM");
  EXPECT_EQ(c.ADD(kAlbum), err::kFileSpace);
  EXPECT_TRUE(m.fatal.stops.empty());
  m.io.set_space_limit(std::nullopt);
  EXPECT_EQ(c.ADD(kAlbum), 0);
  m.c().close_all();
  EXPECT_TRUE(testing::check_catalogue_ok(m.io));
}

TEST(ReadOnlyDirectory, BrowsingWorksWithTheKeyHeldInMemory) {
  MemoryCatalogue m;
  m.add(numbered(1, 30));
  m.io.kill_process();
  m.io.inject({MemoryFileIo::Call::kOpen, ".NEW", 0, -1, EACCES});
  m.reopen();
  ASSERT_EQ(m.c().SET(KeyId::kNAMEKEY), 0);
  int read = 0;
  while (!m.c().EOF_(kAlbum) && m.c().NEXT(kAlbum) == 0) ++read;
  EXPECT_EQ(read, 30);
  EXPECT_TRUE(m.fatal.stops.empty());
}

// Where no file can be made, a change that needs its key file made anew (after a killed run) is
// refused as a full disk refuses it, and the run goes on.
TEST(ReadOnlyDirectory, AChangeThatNeedsAKeyFileMadeAnewIsRefused) {
  MemoryCatalogue m;
  m.add(numbered(1, 30));
  m.io.kill_process();
  m.io.inject({MemoryFileIo::Call::kOpen, ".NEW", 0, -1, EACCES});
  m.reopen();
  ASSERT_EQ(m.c().SET(KeyId::kNAMEKEY), 0);
  m.c().album = album(31, "NO", "ROOM");
  EXPECT_EQ(m.c().ADD(kAlbum), err::kFileSpace);
  EXPECT_EQ(m.c().last_error(), "FILE SPACE NOT AVAILABLE");
  EXPECT_TRUE(m.fatal.stops.empty());
  m.c().close_all();
  m.io.clear_faults();
  m.reopen();
  int read = 0;
  m.c().SET(KeyId::kNAMEKEY);
  while (!m.c().EOF_(kAlbum) && m.c().NEXT(kAlbum) == 0) ++read;
  EXPECT_EQ(read, 30);
}

// A repair where no file can be made changes nothing, and the program goes on as before it.
TEST(ReadOnlyDirectory, ARepairThatCannotMakeItsFilesChangesNothing) {
  MemoryCatalogue m;
  m.add(numbered(1, 30));
  m.c().close_all();
  m.io.inject({MemoryFileIo::Call::kOpen, ".NEW", 0, -1, EACCES});
  std::map<std::string, std::string> before;
  for (const auto& p : m.io.paths()) before[p] = *m.io.file(p);
  testing::RetryingDeviceErrors device;
  CheckReport report = repair_catalogue(m.io, device, "");
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_NE(report.problems[0].find("ACCESS DENIED"), std::string::npos) << report.problems[0];
  EXPECT_NE(report.problems[0].find("nothing was changed"), std::string::npos);
  for (const auto& p : m.io.paths()) EXPECT_EQ(m.io.file(p), before[p]) << p;
  m.reopen();
  m.c().album = album(31, "AFTER", "REPAIR");
  EXPECT_EQ(m.c().ADD(kAlbum), 0);
  EXPECT_TRUE(m.fatal.stops.empty());
  m.c().close_all();
  EXPECT_TRUE(testing::check_catalogue_ok(m.io));
}

}  // namespace
}  // namespace kv
