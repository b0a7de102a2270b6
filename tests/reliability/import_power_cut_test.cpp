// An import is whole or absent: at every sync point of an import into a catalogue that already
// holds albums, a power cut (the writes since the last sync dropped, kept, or torn at 512-byte
// sectors) leaves the albums from before it, or those and every album of the import; never a
// part. The catalogue opens without a stop, checks sound, and its counter is not below a tape
// number held. An import taken back before its commit (a row refused) leaves the albums from
// before it at every sync point, and the files as they were.
#include <gtest/gtest.h>

#include "data/bulk_import.h"
#include "data/catalogue_check.h"
#include "data/declarations.h"
#include "data/release_ids.h"
#include "engine/bytes.h"
#include "engine/crc32.h"
#include "engine/file_header.h"
#include "tests/reliability/catalogue_state.h"
#include "tests/support/faulting_file_io.h"

namespace kv::reliability {
namespace {

using testing::after_cut;
using testing::CutKind;
using testing::DiskState;
using testing::FaultingFileIo;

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
  FaultingFileIo io(m.io, [&](const std::string& path, const DiskState& disk) {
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
  FaultingFileIo io(m.io, [&](const std::string& path, const DiskState& disk) {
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

// ---- the releases of a collection's albums (KVTRACK.RID) ----

// The catalogue before the import: albums imported as copies of releases, one deleted since.
constexpr int16_t kDeletedTape = 3;
uint32_t release_of(int tape) {
  return static_cast<uint32_t>(tape <= kBefore ? 100 + tape : 1000 + tape);
}

Releases releases_up_to(int last) {
  Releases r;
  for (int t = 1; t <= last; ++t) {
    if (t == kDeletedTape) {
      r.deleted.insert(release_of(t));
    } else {
      r.of_tape[static_cast<int16_t>(t)] = release_of(t);
    }
  }
  return r;
}

// The run after the cut: the program, an import, or repair opens the catalogue first, and
// recovers it.
void first_opener(MemoryFileIo& disk, int which) {
  testing::RecordingFatalStop fatal;
  testing::RetryingDeviceErrors device;
  if (which == 0) {
    Catalogue c(disk, "", fatal, device);
    c.SET(KeyId::kNAMEKEY);
  } else if (which == 1) {
    AlbumImport import(disk, device, "");
  } else {
    repair_catalogue(disk, device, "");
  }
  EXPECT_TRUE(fatal.stops.empty());
}

// The form's ADD of an album under `tape`, as a user may type a number during an ADD: in a
// catalogue where the import was dropped, it may take the record number and the tape number of
// the import's first album, and must not take its release.
void form_add(MemoryFileIo& disk, int16_t tape) {
  testing::RecordingFatalStop fatal;
  testing::RetryingDeviceErrors device;
  Catalogue c(disk, "", fatal, device);
  c.SET(KeyId::kNAMEKEY);
  c.album = album(tape, "TYPED", "ON THE FORM");
  c.ADD(DataFileId::kAlbum);
  c.close_all();
}

// At every sync point of an import of a collection's albums, a power cut leaves each album with
// its release and no release without its album, whichever program opens the catalogue next, and
// also after the form has added an album in the place of a dropped import: so the next import
// of the collection neither doubles an album nor leaves one out.
TEST(ImportPowerCut, EverySyncPointKeepsTheReleasesWithTheirAlbums) {
  testing::MemoryCatalogue m;
  m.c().close_all();
  {
    testing::RetryingDeviceErrors device;
    AlbumImport first(m.io, device, "");
    for (int t = 1; t <= kBefore; ++t) first.add(numbered(t), release_of(t));
    first.commit(kBefore);
  }
  {
    testing::RecordingFatalStop fatal;
    testing::RetryingDeviceErrors device;
    Catalogue c(m.io, "", fatal, device);
    c.album.TAPENUM = kDeletedTape;
    ASSERT_EQ(c.GET(DataFileId::kAlbum, KeyId::kTAPEKEY), 0);
    ASSERT_EQ(c.DELETE(DataFileId::kAlbum), 0);
    c.close_all();
  }
  std::vector<std::pair<std::string, DiskState>> points;
  FaultingFileIo io(m.io, [&](const std::string& path, const DiskState& disk) {
    points.emplace_back(path, disk);
  });
  {
    testing::RetryingDeviceErrors device;
    AlbumImport import(io, device, "");
    for (int t = kBefore + 1; t <= kBefore + kImported; ++t) import.add(numbered(t), release_of(t));
    import.commit(kBefore + kImported);
  }
  Albums before = albums_up_to(kBefore), after = albums_up_to(kBefore + kImported);
  before.erase(kDeletedTape);
  after.erase(kDeletedTape);
  const Releases releases_before = releases_up_to(kBefore),
                 releases_after = releases_up_to(kBefore + kImported);
  int cuts = 0, whole = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    std::mt19937 tear(static_cast<unsigned>(i));
    for (int variant = 0; variant < 6; ++variant, ++cuts) {
      const CutKind kind = variant == 0   ? CutKind::kDropAll
                           : variant == 1 ? CutKind::kKeepAll
                                          : CutKind::kRandomTorn;
      const std::string where = "sync point " + std::to_string(i) + " (" + points[i].first +
                                "), cut " + std::to_string(variant) + ", opened first by " +
                                std::to_string(variant % 3);
      MemoryFileIo disk;
      load(disk, after_cut(points[i].second, kind, tear));
      first_opener(disk, variant % 3);
      testing::RecordingFatalStop fatal;
      const Albums found = reopen_and_read(disk, fatal);
      ASSERT_TRUE(fatal.stops.empty()) << where << ": " << fatal.stops[0].lines[0];
      ASSERT_TRUE(found == before || found == after) << where << ": " << found.size();
      whole += found == after;
      ASSERT_EQ(check_problem(disk), "") << where;
      ASSERT_TRUE(releases_held(disk) == (found == after ? releases_after : releases_before))
          << where << ": " << releases_held(disk).of_tape.size() << " releases held";
      form_add(disk, kBefore + 1);
      Releases now = found == after ? releases_after : releases_before;
      ASSERT_TRUE(releases_held(disk) == now) << where << ", after the form's ADD";
      ASSERT_EQ(check_problem(disk), "") << where << ", after the form's ADD";
    }
  }
  std::cout << points.size() << " sync points, " << cuts << " cuts: " << whole
            << " with the whole import and its releases, " << cuts - whole << " without\n";
  EXPECT_GT(whole, 0);
  EXPECT_LT(whole, cuts);
}

// The catalogue of the first import, then a second one cut short after its releases were put
// down and before its commit reached the disk: the batch uncommitted, its releases pending.
Files interrupted_import() {
  testing::MemoryCatalogue m;
  m.c().close_all();
  {
    testing::RetryingDeviceErrors device;
    AlbumImport first(m.io, device, "");
    for (int t = 1; t <= kBefore; ++t) first.add(numbered(t), release_of(t));
    first.commit(kBefore);
  }
  std::optional<DiskState> before_commit;
  {
    FaultingFileIo io(m.io, [&](const std::string& path, const DiskState& disk) {
      if (path == album_file_declaration().name) before_commit = disk;  // the last: the commit's
    });
    testing::RetryingDeviceErrors device;
    AlbumImport import(io, device, "");
    for (int t = kBefore + 1; t <= kBefore + kImported; ++t) import.add(numbered(t), release_of(t));
    import.commit(kBefore + kImported);
  }
  EXPECT_TRUE(before_commit);
  std::mt19937 unused;
  return before_commit ? after_cut(*before_commit, CutKind::kDropAll, unused) : Files{};
}

// An import cut short after its releases were put down and before its commit reached the disk,
// then the recovery that drops it, cut at each of its own sync points: the next run finds the
// albums from before, with the releases from before and none of the import's.
TEST(ImportPowerCut, ARecoveryThatDropsAnImportDropsItsReleasesAtEverySyncPoint) {
  MemoryFileIo interrupted;
  load(interrupted, interrupted_import());
  std::vector<std::pair<std::string, DiskState>> points;
  {
    FaultingFileIo io(interrupted, [&](const std::string& path, const DiskState& disk) {
      points.emplace_back(path, disk);
    });
    testing::RecordingFatalStop fatal;
    testing::RetryingDeviceErrors device;
    Catalogue c(io, "", fatal, device);
    c.SET(KeyId::kNAMEKEY);
    c.close_all();
  }
  ASSERT_GE(points.size(), 3u);  // the release file, the counter, the album file
  Releases releases_before = releases_up_to(kBefore);
  releases_before.of_tape[kDeletedTape] = release_of(kDeletedTape);  // not deleted here
  releases_before.deleted.clear();
  for (size_t i = 0; i < points.size(); ++i) {
    std::mt19937 tear(static_cast<unsigned>(i));
    for (int variant = 0; variant < 6; ++variant) {
      const CutKind kind = variant == 0   ? CutKind::kDropAll
                           : variant == 1 ? CutKind::kKeepAll
                                          : CutKind::kRandomTorn;
      const std::string where = "recovery's sync point " + std::to_string(i) + " (" +
                                points[i].first + "), cut " + std::to_string(variant);
      MemoryFileIo disk;
      load(disk, after_cut(points[i].second, kind, tear));
      testing::RecordingFatalStop fatal;
      ASSERT_TRUE(reopen_and_read(disk, fatal) == albums_up_to(kBefore)) << where;
      ASSERT_EQ(check_problem(disk), "") << where;
      ASSERT_TRUE(releases_held(disk) == releases_before) << where;
      form_add(disk, kBefore + 1);
      ASSERT_TRUE(releases_held(disk) == releases_before) << where << ", after the form's ADD";
    }
  }
  std::cout << points.size() << " sync points of the recovery, " << points.size() * 6 << " cuts\n";
}

// The same interrupted import beside a release file that a newer KIVOTRACK wrote: the program's
// recovery stops naming it and writes not a byte of it, for the newer program to mend.
TEST(ImportPowerCut, ARecoveryLeavesAReleaseFileOfANewerVersionAlone) {
  Files files = interrupted_import();
  std::string& releases = files.at(kReleaseFileName);
  auto* header = reinterpret_cast<uint8_t*>(releases.data());
  bytes::put16(header + frame::kVersion, kReleaseFileVersion + 1);
  bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
  MemoryFileIo disk;
  load(disk, files);
  testing::RecordingFatalStop fatal;
  reopen_and_read(disk, fatal);
  ASSERT_EQ(fatal.stops.size(), 1u);
  EXPECT_EQ(fatal.stops[0].lines.at(0), "CATALOGUE FILE OF A NEWER VERSION");
  EXPECT_NE(std::find(fatal.stops[0].lines.begin(), fatal.stops[0].lines.end(), "KVTRACK.RID"),
            fatal.stops[0].lines.end());
  EXPECT_EQ(*disk.file(kReleaseFileName), releases);
}

}  // namespace
}  // namespace kv::reliability
