// A catalogue of the album record's previous layout met by a release whose record has a field
// more: the next layout declared (tests/data/longer_layout.h) and the programs' own code run
// with it, the program in-process as main() runs it, check, repair and the reader of export and
// find. The program and check name the upgrade and write nothing; repair carries the records
// over; then every album reads back as it was, and the program adds to the catalogue.
#include <gtest/gtest.h>

#include <map>

#include "data/album_reader.h"
#include "data/catalogue_check.h"
#include "tests/data/longer_layout.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/form_keys.h"
#include "tests/support/program_run.h"

namespace kv {
namespace {

using testing::album;

constexpr const char* kUpgradeLine = "TO UPGRADE THE CATALOGUE RUN: kvtrack-util repair";
// The form's NEXT (the first album in name order shown), then an ADD from it with the group and
// album names typed anew, and the end of the run.
const std::string kBrowseAndAdd =
    "Enter Right Right Enter snap Home " +
    testing::add_album_keys(
        {{"NAME", "Ctrl-Y " + testing::typed("b")}, {"ALBUM", "Ctrl-Y " + testing::typed("b")}}) +
    " Ctrl-Esc End Enter";
constexpr uint16_t kBefore = kAlbumLayout.version, kAfter = testing::kLongerLayout.version;

std::vector<AlbumRecord> albums_read(MemoryFileIo& io, const FileDeclaration& declaration,
                                     AlbumOrder order = AlbumOrder::kRecord) {
  testing::RetryingDeviceErrors device;
  std::vector<AlbumRecord> read;
  const ReadDamage damage = read_albums(
      io, device, "", order, [&](const AlbumRecord& r) { read.push_back(r); }, {}, declaration);
  EXPECT_FALSE(damage.any());
  return read;
}

std::map<std::string, std::string> files_of(const MemoryFileIo& io) {
  std::map<std::string, std::string> files;
  for (const std::string& path : io.paths()) files[path] = *io.file(path);
  return files;
}

TEST(LayoutUpgrade, ACatalogueOfThePreviousLayoutIsNamedCarriedOverByRepairAndThenUsed) {
  const testing::LongerAlbumFile longer;
  testing::MemoryCatalogue m;
  std::vector<AlbumRecord> albums = {album(1, "CAN", "TAGO MAGO", "SPOON 1", 1971, "Y"),
                                     album(2, "ABBA", "GOLD"), album(3, "BEATLES", "HELP")};
  m.add(albums);
  m.catalogue.reset();
  const auto previous = files_of(m.io);
  testing::RetryingDeviceErrors device;

  // The program stops at the first use of the catalogue with the upgrade to make.
  {
    testing::ProgramRun run("Enter snap X", m.io, "", {}, longer.declaration);
    EXPECT_EQ(run.status, 255);
    ASSERT_EQ(run.console.snapped.size(), 1u);
    EXPECT_TRUE(run.shows("CATALOGUE FILE OF AN EARLIER VERSION", 0));
    EXPECT_TRUE(run.shows(kUpgradeLine, 0));
    EXPECT_FALSE(run.shows("CAN", 0)) << "an album of the earlier layout was shown";
  }
  // check says the same of KVTRACK.DAT alone; the readers refuse it as it is.
  CheckReport checked = check_catalogue(m.io, device, "", longer.layout);
  ASSERT_EQ(checked.problems.size(), 1u);
  EXPECT_EQ(checked.problems[0],
            "KVTRACK.DAT: CATALOGUE FILE OF AN EARLIER VERSION / ERROR IN OPEN / " +
                std::string(kUpgradeLine) + " (record layout " + std::to_string(kBefore) +
                "; this program's is " + std::to_string(kAfter) + ")");
  try {
    albums_read(m.io, longer.declaration);
    ADD_FAILURE() << "export read records of an earlier layout";
  } catch (const FileError& e) {
    EXPECT_EQ(e.fault, FileFault::kEarlierVersion);
  }
  std::map<std::string, std::string> now = files_of(m.io);
  now.erase("KVTRACK.ERR");  // the program's stop is logged
  EXPECT_EQ(now, previous) << "a file was written before the upgrade";

  // repair carries the records over, KVTRACK.DAT alone.
  CheckReport repaired = repair_catalogue(m.io, device, "", longer.layout);
  for (const auto& p : repaired.problems) ADD_FAILURE() << p;
  EXPECT_NE(std::find(repaired.notes.begin(), repaired.notes.end(),
                      "KVTRACK.DAT: records carried over from record layout " +
                          std::to_string(kBefore) + " (" + std::to_string(AlbumRecord::kLength) +
                          " bytes) to record layout " + std::to_string(kAfter) + " (" +
                          std::to_string(testing::kLongerLength) + " bytes)"),
            repaired.notes.end());
  {  // CONTROL.DAT, whose record did not change, keeps its layout
    const FileDeclaration& control = control_file_declaration();
    DataFile counter(m.io, device, control.name, control.data_shape(), kSetAsideName,
                     DataOpen::kReadOnly);
    EXPECT_EQ(counter.header().layout, 1);
    std::vector<uint8_t> record;
    ASSERT_EQ(counter.read(1, record), SlotStatus::kLive);
    EXPECT_EQ(get_int16(record.data()), 3);
  }
  EXPECT_TRUE(check_catalogue(m.io, device, "", longer.layout).ok());
  EXPECT_EQ(albums_read(m.io, longer.declaration), albums);
  EXPECT_EQ(albums_read(m.io, longer.declaration, AlbumOrder::kName),
            (std::vector<AlbumRecord>{albums[1], albums[2], albums[0]}));

  // The program of the longer layout browses the albums and adds one.
  {
    testing::ProgramRun run(kBrowseAndAdd, m.io, "", {}, longer.declaration);
    EXPECT_EQ(run.status, 0) << run.stop_report;
    ASSERT_EQ(run.console.snapped.size(), 1u);
    EXPECT_TRUE(run.shows("ABBA", 0));
  }
  AlbumRecord added = albums[1];  // the album on the form, under the next tape number
  added.TAPENUM = 4;
  added.NAME.assign("B");
  added.ALBUM.assign("B");
  albums.push_back(added);
  EXPECT_EQ(albums_read(m.io, longer.declaration), albums);
  CheckReport after = check_catalogue(m.io, device, "", longer.layout);
  for (const auto& p : after.problems) ADD_FAILURE() << p;
  DataFile file(m.io, device, "KVTRACK.DAT", longer.declaration.data_shape(), kSetAsideName,
                DataOpen::kReadOnly);
  EXPECT_EQ(file.header().layout, kAfter);
  EXPECT_EQ(file.header().record_length, testing::kLongerLength);
}

}  // namespace
}  // namespace kv
