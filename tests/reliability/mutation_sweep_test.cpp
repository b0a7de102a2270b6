// The mutation sweep: a small catalogue's files are damaged one way at a time (a bit of each
// byte flipped in turn, each file cut and extended at many lengths). After each, the program's
// listing either stops or lists exactly the albums the catalogue holds, never a wrong one; then
// repair keeps every album whose record is still whole, and leaves a catalogue that checks
// sound, exports those albums and gives the next ADD a free tape number.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <set>

#include "data/album_reader.h"
#include "data/declarations.h"
#include "data/release_ids.h"
#include "tests/reliability/catalogue_state.h"

namespace kv::reliability {
namespace {

using testing::album;
constexpr auto kAlbum = DataFileId::kAlbum;
constexpr size_t kSlot = 128;
constexpr size_t kRecordEnd = 8 + AlbumRecord::kLength + 4;  // status to checksum

const std::vector<AlbumRecord>& catalogue_albums() {
  static const std::vector<AlbumRecord> albums = {
      album(1, "MIDDLE", "B"), album(2, "ALPHA", "Z", "X1", 1970, "Y"), album(3, "ZULU", "A"),
      album(4, "ALPHA", "A", "X2", 1999, ""), album(5, "BETA", "C", "", 0, "N")};
  return albums;
}

// The releases of a collection three of the albums and the deleted one are copies of, as an
// import of it left them in KVTRACK.RID.
const Releases& catalogue_releases() {
  static const Releases releases{{{1, 801}, {2, 802}, {3, 803}}, {806}};
  return releases;
}

// Five albums, one of them deleted since, closed cleanly, with the releases of four.
Files small_catalogue() {
  testing::MemoryCatalogue m;
  m.add(catalogue_albums());
  m.c().album = album(6, "GONE");
  EXPECT_EQ(m.c().ADD(kAlbum), 0);
  EXPECT_EQ(m.c().DELETE(kAlbum), 0);
  m.c().close_all();
  testing::RetryingDeviceErrors device;
  uint64_t catalogue_id = 0;
  {
    DataFile data(m.io, device, "KVTRACK.DAT", album_file_declaration().data_shape(), kSetAsideName,
                  DataOpen::kReadOnly);
    catalogue_id = data.identity();
  }
  std::vector<ReleaseEntry> entries;  // each album's record number is its tape number here
  for (const auto& [tape, release] : catalogue_releases().of_tape) {
    entries.push_back({static_cast<uint32_t>(tape), tape, release});
  }
  entries.push_back({6, 6, 806});
  write_release_file(m.io, device, "", catalogue_id, entries);
  return files_of(m.io);
}

struct Mutation {
  std::string file;
  std::string what;
  std::function<void(std::string&)> change;
  std::set<int16_t> lost;  // albums whose records it damaged
};

// The albums whose record bytes a change of KVTRACK.DAT's bytes [from, to) touches.
std::set<int16_t> touched(size_t from, size_t to) {
  std::set<int16_t> lost;
  for (size_t i = 0; i < catalogue_albums().size(); ++i) {
    size_t start = kPageSize + i * kSlot;
    if (from < start + kRecordEnd && to > start) lost.insert(static_cast<int16_t>(i + 1));
  }
  return lost;
}

std::vector<Mutation> mutations(const Files& files) {
  std::vector<Mutation> out;
  for (const auto& [name, bytes] : files) {
    const size_t size = bytes.size();
    const bool data = name == "KVTRACK.DAT";
    for (size_t at = 0; at < size; ++at) {
      // Every byte of the data files; of a key page's zero padding one byte in 37 will do.
      if (!data && name != "CONTROL.DAT" && at % kPageSize >= 1024 && at % 37 != 0) continue;
      const uint8_t bit = static_cast<uint8_t>(1u << (at % 8));
      out.push_back({name, "bit " + std::to_string(at % 8) + " of byte " + std::to_string(at),
                     [at, bit](std::string& b) { b[at] = static_cast<char>(b[at] ^ bit); },
                     data ? touched(at, at + 1) : std::set<int16_t>{}});
    }
    for (size_t length = 0; length < size; length += (length < 64 ? 1 : 13)) {
      out.push_back({name, "cut to " + std::to_string(length),
                     [length](std::string& b) { b.resize(length); },
                     data ? touched(length, SIZE_MAX) : std::set<int16_t>{}});
    }
    for (size_t extra : {1, 7, 128, 200, 4096, 5000}) {
      for (char fill : {'\0', '\x5A'}) {
        out.push_back({name,
                       "extended by " + std::to_string(extra) + (fill ? " bytes" : " zeros"),
                       [extra, fill](std::string& b) { b.append(extra, fill); },
                       {}});
      }
    }
  }
  return out;
}

// The albums the program's entire listing would print, or nothing when the run stops.
std::optional<std::vector<AlbumRecord>> listing(MemoryFileIo& disk) {
  testing::RecordingFatalStop fatal;
  testing::RetryingDeviceErrors device;
  device.abort_after = 0;
  std::vector<AlbumRecord> listed;
  try {
    Catalogue c(disk, "", fatal, device);
    fatal.catalogue = &c;
    c.SET(KeyId::kNAMEKEY);
    while (!c.EOF_(kAlbum)) {
      if (c.NEXT(kAlbum) != 0) return std::nullopt;
      listed.push_back(c.album);
    }
    fatal.catalogue = nullptr;
  } catch (const ProgramEnd&) {
    disk.kill_process();
    return std::nullopt;
  }
  return listed;
}

std::vector<AlbumRecord> in_name_order(std::vector<AlbumRecord> albums) {
  std::stable_sort(albums.begin(), albums.end(), [](const AlbumRecord& a, const AlbumRecord& b) {
    return std::make_pair(a.NAME.view(), a.ALBUM.view()) <
           std::make_pair(b.NAME.view(), b.ALBUM.view());
  });
  return albums;
}

TEST(MutationSweep, RepairKeepsEveryWholeAlbumAndNoListingIsWrong) {
  const Files original = small_catalogue();
  const std::vector<Mutation> all = mutations(original);
  int stopped = 0, listed = 0, repaired_empty = 0;
  for (const Mutation& m : all) {
    const std::string where = m.file + ", " + m.what;
    MemoryFileIo disk;
    Files files = original;
    m.change(files[m.file]);
    load(disk, files);
    std::vector<AlbumRecord> whole;
    for (const auto& a : catalogue_albums()) {
      if (!m.lost.count(a.TAPENUM)) whole.push_back(a);
    }

    auto printed = listing(disk);
    if (printed) {
      ++listed;
      ASSERT_EQ(*printed, in_name_order(catalogue_albums())) << where << ": a wrong listing";
    } else {
      ++stopped;
    }

    testing::RetryingDeviceErrors device;
    device.abort_after = 0;
    // The export, before any repair, writes exactly the whole albums (or cannot read the file).
    std::vector<AlbumRecord> exported;
    try {
      read_albums(disk, device, "", AlbumOrder::kRecord,
                  [&](const AlbumRecord& a) { exported.push_back(a); });
      ASSERT_EQ(exported, whole) << where << ": the export";
    } catch (const FileError&) {
      ASSERT_TRUE(whole.empty() || m.file == "KVTRACK.DAT") << where;
    }
    check_catalogue(disk, device, "");  // reads whatever is there, and says so

    CheckReport repaired = repair_catalogue(disk, device, "");
    if (!repaired.ok()) {
      // Only a file with no header left and no slot to go by is past repair; it held nothing
      // whole.
      ASSERT_TRUE(whole.empty()) << where << ": " << repaired.problems.front();
      ++repaired_empty;
      continue;
    }
    std::vector<AlbumRecord> kept;
    read_albums(disk, device, "", AlbumOrder::kRecord,
                [&](const AlbumRecord& a) { kept.push_back(a); });
    ASSERT_EQ(kept, whole) << where;  // and repair's own check found the catalogue sound
    {                                 // The counter is not below a tape number held.
      testing::RecordingFatalStop fatal;
      Catalogue c(disk, "", fatal, device);
      ASSERT_EQ(c.GET(DataFileId::kControl, 1), 0) << where;
      for (const auto& a : kept) ASSERT_GE(c.control.LASTTAPE, a.TAPENUM) << where;
    }
    // No album is left with a release it is no copy of, nor a release of an album not kept.
    const Releases releases = releases_held(disk);
    for (const auto& [tape, release] : releases.of_tape) {
      ASSERT_EQ(catalogue_releases().of_tape.count(tape), 1u) << where << ": tape " << tape;
      ASSERT_EQ(catalogue_releases().of_tape.at(tape), release) << where << ": tape " << tape;
      ASSERT_NE(m.lost.count(tape), 1u) << where << ": tape " << tape;
    }
    ASSERT_LE(releases.deleted.size(), 1u) << where;
    if (m.file != "KVTRACK.RID" && m.file != "KVTRACK.DAT") {
      ASSERT_TRUE(releases == catalogue_releases()) << where << ": releases lost";
    }
  }
  std::cout << all.size() << " mutations: " << stopped << " stopped the listing, " << listed
            << " listed every album; " << repaired_empty << " left nothing to repair\n";
}

}  // namespace
}  // namespace kv::reliability
