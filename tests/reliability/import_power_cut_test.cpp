// An import is whole or absent: at every sync point of an import into a catalogue that already
// holds albums, a power cut (the writes since the last sync dropped, kept, or torn at 512-byte
// sectors) leaves the albums from before it, or those and every album of the import; never a
// part. The catalogue opens without a stop, checks sound, and its counter is not below a tape
// number held. An import taken back before its commit (a row refused) leaves the albums from
// before it at every sync point, and the files as they were.
#include <gtest/gtest.h>

#include "data/bulk_import.h"
#include "tests/reliability/catalogue_state.h"
#include "tests/reliability/power_cut_file_io.h"

namespace kv::reliability {
namespace {

using testing::album;

constexpr int kBefore = 40, kImported = 300;

AlbumRecord numbered(int tape) {
  return album(static_cast<int16_t>(tape), "GROUP " + std::to_string(tape * 7 % 23),
               "TITLE " + std::to_string(tape));
}

Albums albums_up_to(int last) {
  Albums out;
  for (int t = 1; t <= last; ++t) out[static_cast<int16_t>(t)] = numbered(t);
  return out;
}

int16_t stored_counter(MemoryFileIo& disk) {
  testing::RecordingFatalStop fatal;
  testing::RetryingDeviceErrors device;
  Catalogue c(disk, "", fatal, device);
  c.SET(KeyId::kNAMEKEY);  // the album file first, as the form opens it
  EXPECT_EQ(c.GET(DataFileId::kControl, 1), 0);
  return c.control.LASTTAPE;
}

TEST(ImportPowerCut, EverySyncPointLeavesTheImportWholeOrAbsent) {
  testing::MemoryCatalogue m;
  for (const auto& [tape, record] : albums_up_to(kBefore)) {
    m.c().album = record;
    ASSERT_EQ(m.c().ADD(DataFileId::kAlbum), 0);
  }
  m.c().close_all();
  std::vector<std::pair<std::string, DiskState>> points;
  PowerCutFileIo io(m.io, [&](const std::string& path, const DiskState& disk) {
    points.emplace_back(path, disk);
  });
  {
    testing::RetryingDeviceErrors device;
    AlbumImport import(io, device, "");
    for (int t = kBefore + 1; t <= kBefore + kImported; ++t) import.add(numbered(t));
    import.commit(kBefore + kImported);
  }
  const Albums before = albums_up_to(kBefore), after = albums_up_to(kBefore + kImported);
  int cuts = 0, whole = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    std::mt19937 tear(static_cast<unsigned>(i));
    for (int variant = 0; variant < 6; ++variant, ++cuts) {
      const CutKind kind = variant == 0   ? CutKind::kDropAll
                           : variant == 1 ? CutKind::kKeepAll
                                          : CutKind::kRandomTorn;
      const std::string where = "sync point " + std::to_string(i) + " (" + points[i].first +
                                "), cut " + std::to_string(variant);
      MemoryFileIo disk;
      load(disk, after_cut(points[i].second, kind, tear));
      testing::RecordingFatalStop fatal;
      const Albums found = reopen_and_read(disk, fatal);
      ASSERT_TRUE(fatal.stops.empty()) << where << ": " << fatal.stops[0].lines[0];
      ASSERT_TRUE(found == before || found == after)
          << where << ": a part of the import (" << found.size() << " albums)";
      whole += found == after;
      ASSERT_EQ(check_problem(disk), "") << where;
      ASSERT_GE(stored_counter(disk), found.rbegin()->first) << where;
    }
  }
  std::cout << points.size() << " sync points, " << cuts << " cuts: " << whole
            << " with the whole import, " << cuts - whole << " without it\n";
  EXPECT_GT(whole, 0);
  EXPECT_LT(whole, cuts);
}

// An import given up before its commit (a row refused after blocks of slots were written): at
// every sync point of the taking back a cut leaves the albums from before it, and once it is
// done the files are byte for byte as they were.
TEST(ImportPowerCut, AnImportTakenBackLeavesTheCatalogueAsItWasAtEverySyncPoint) {
  constexpr int kTakenBack = 2500;  // more than one block of slots
  testing::MemoryCatalogue m;
  for (const auto& [tape, record] : albums_up_to(kBefore)) {
    m.c().album = record;
    ASSERT_EQ(m.c().ADD(DataFileId::kAlbum), 0);
  }
  m.c().close_all();
  const Files files_before = files_of(m.io);
  std::vector<std::pair<std::string, DiskState>> points;
  PowerCutFileIo io(m.io, [&](const std::string& path, const DiskState& disk) {
    points.emplace_back(path, disk);
  });
  {
    testing::RetryingDeviceErrors device;
    AlbumImport import(io, device, "");
    for (int t = kBefore + 1; t <= kBefore + kTakenBack; ++t) import.add(numbered(t));
    import.abandon();
  }
  EXPECT_TRUE(files_of(m.io) == files_before);
  const Albums before = albums_up_to(kBefore);
  ASSERT_GE(points.size(), 3u);  // the mark, the slots cut off, the header as it was
  for (size_t i = 0; i < points.size(); ++i) {
    std::mt19937 tear(static_cast<unsigned>(i));
    for (int variant = 0; variant < 6; ++variant) {
      const CutKind kind = variant == 0   ? CutKind::kDropAll
                           : variant == 1 ? CutKind::kKeepAll
                                          : CutKind::kRandomTorn;
      const std::string where = "sync point " + std::to_string(i) + " (" + points[i].first +
                                "), cut " + std::to_string(variant);
      MemoryFileIo disk;
      load(disk, after_cut(points[i].second, kind, tear));
      testing::RecordingFatalStop fatal;
      const Albums found = reopen_and_read(disk, fatal);
      ASSERT_TRUE(fatal.stops.empty()) << where << ": " << fatal.stops[0].lines[0];
      ASSERT_TRUE(found == before) << where << ": " << found.size() << " albums";
      ASSERT_EQ(check_problem(disk), "") << where;
    }
  }
}

}  // namespace
}  // namespace kv::reliability
