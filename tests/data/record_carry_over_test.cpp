// A catalogue carried over to a record layout with one field more, by repair: the layout is a
// test's own, so that the real record keeps its length.
#include "data/record_carry_over.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "engine/data_file.h"
#include "tests/data/longer_layout.h"
#include "tests/support/catalogue_fixture.h"

namespace kv {
namespace {

using testing::album;
constexpr const RecordLayout& kLonger = testing::kLongerLayout;
constexpr uint16_t kShort = AlbumRecord::kLength;
constexpr uint16_t kLong = testing::kLongerLength;
constexpr uint16_t kBefore = kAlbumLayout.version, kAfter = kLonger.version;
constexpr DataShape kShapeBefore{kShort, kBefore, 2}, kShapeAfter{kLong, kAfter, 2};
std::string layout_number(uint16_t version) {
  return "record layout " + std::to_string(version);
}

std::vector<uint8_t> bytes_of(const AlbumRecord& r) {
  std::vector<uint8_t> b(AlbumRecord::kLength);
  encode(r, b.data());
  return b;
}

TEST(CarriedOver, KeepsEachFieldBothLayoutsHaveAndBlanksTheNewOnes) {
  const AlbumRecord a = album(7, "ABBA", "GOLD", "X-1", 1992, "Y");
  const std::vector<uint8_t> old = bytes_of(a);
  std::vector<uint8_t> expected = old;
  expected.resize(kLong, ' ');
  EXPECT_EQ(carried_over(kAlbumLayout, kLonger, old.data()), expected);
  // And back: the field the shorter layout lacks is left out.
  EXPECT_EQ(carried_over(kLonger, kAlbumLayout, expected.data()), old);

  // A text made wider is filled with blanks, one made narrower cut; a number new in the layout
  // is 0, whatever a text of the same place held.
  constexpr AlbumField kWide[] = {
      {.name = "NAME", .offset = 0, .width = 40, .kind = FieldKind::kText, .noun = ""},
      {.name = "ALBUM", .offset = 40, .width = 4, .kind = FieldKind::kText, .noun = ""},
      {.name = "TAPENUM", .offset = 44, .width = 2, .kind = FieldKind::kNumber, .noun = ""},
      {.name = "YEAR", .offset = 46, .width = 2, .kind = FieldKind::kNumber, .noun = ""}};
  const std::vector<uint8_t> wide = carried_over(kAlbumLayout, {2, 48, kWide}, old.data());
  EXPECT_EQ(std::string(wide.begin(), wide.begin() + 40), "ABBA" + std::string(36, ' '));
  EXPECT_EQ(std::string(wide.begin() + 40, wide.begin() + 44), "GOLD");
  EXPECT_EQ(get_int16(wide.data() + 44), 7);
  EXPECT_EQ(get_int16(wide.data() + 46), 0);
}

struct LongerCatalogue : ::testing::Test {
  testing::LongerAlbumFile file;
  const FileDeclaration& declaration = file.declaration;
  const AlbumFileLayout& longer = file.layout;
  testing::RetryingDeviceErrors device;
};

TEST_F(LongerCatalogue, RepairCarriesEveryRecordOverUnderItsOwnNumber) {
  testing::MemoryCatalogue m;
  const std::vector<AlbumRecord> albums = {album(1, "ABBA", "GOLD"), album(2, "BEATLES", "HELP"),
                                           album(3, "CAN", "TAGO MAGO")};
  m.add({albums[0], albums[1]});
  ASSERT_EQ(m.c().DELETE(DataFileId::kAlbum), 0);  // record 2 deleted, keeping its number
  m.add({albums[2]});
  m.catalogue.reset();
  uint64_t identity = 0;
  {
    DataFile before(m.io, device, "KVTRACK.DAT", kShapeBefore, kSetAsideName, DataOpen::kReadOnly);
    identity = before.identity();
  }

  CheckReport r = repair_catalogue(m.io, device, "", longer);
  for (const auto& p : r.problems) ADD_FAILURE() << p;
  EXPECT_NE(std::find(r.notes.begin(), r.notes.end(),
                      "KVTRACK.DAT: records carried over from " + layout_number(kBefore) + " (" +
                          std::to_string(kShort) + " bytes) to " + layout_number(kAfter) + " (" +
                          std::to_string(kLong) + " bytes)"),
            r.notes.end());

  DataFile after(m.io, device, "KVTRACK.DAT", kShapeAfter, kSetAsideName, DataOpen::kReadOnly);
  EXPECT_EQ(after.header().layout, kAfter);
  EXPECT_EQ(after.identity(), identity);
  EXPECT_EQ(after.held(), 3u);
  EXPECT_EQ(after.live(), 2u);
  std::vector<uint8_t> record;
  EXPECT_EQ(after.read(2, record), SlotStatus::kDeleted);
  for (uint32_t n : {1u, 3u}) {
    ASSERT_EQ(after.read(n, record), SlotStatus::kLive) << n;
    std::vector<uint8_t> expected = bytes_of(albums[n - 1]);
    expected.resize(kLong, ' ');
    EXPECT_EQ(record, expected) << n;
  }
  after.close(true);
  EXPECT_FALSE(m.io.file("KVTRACK.DAT.NEW").has_value());

  // Carried over once: a second repair keeps the file as it is; and this program, whose record
  // is of the layout before, refuses a file of the longer layout by name, as a newer release's,
  // writing nothing.
  CheckReport again = repair_catalogue(m.io, device, "", longer);
  EXPECT_TRUE(again.ok());
  for (const auto& note : again.notes) EXPECT_EQ(note.find("carried over"), std::string::npos);
  const std::optional<std::string> carried = m.io.file("KVTRACK.DAT");
  for (bool mend : {false, true}) {
    try {
      mend ? repair_catalogue(m.io, device, "") : check_catalogue(m.io, device, "");
      ADD_FAILURE() << "a file of a newer record layout was taken";
    } catch (const FileError& e) {
      EXPECT_EQ(e.fault, FileFault::kNewerVersion);
      EXPECT_EQ(e.detail,
                layout_number(kAfter) + "; this program reads up to " + std::to_string(kBefore));
    }
  }
  EXPECT_EQ(m.io.file("KVTRACK.DAT"), carried);
}

// Cut short at any call it makes to the disk (it faults, the run ends, the power goes), the
// carry-over leaves a catalogue that the next repair carries over whole: the old file stays in
// place until the new one is synced and renamed over it.
TEST_F(LongerCatalogue, ACarryOverCutShortAnywhereIsMadeWholeByTheNextRepair) {
  const std::vector<AlbumRecord> albums = {album(1, "ABBA", "GOLD"), album(2, "BEATLES", "HELP"),
                                           album(3, "CAN", "TAGO MAGO")};
  bool reached_the_end = false;
  for (int skip = 0; !reached_the_end && skip < 500; ++skip) {
    SCOPED_TRACE("a fault after " + std::to_string(skip) + " calls");
    testing::MemoryCatalogue m;
    m.add(albums);
    m.catalogue.reset();
    MemoryFileIo::Fault fault;
    fault.skip = skip;
    fault.times = -1;
    m.io.inject(fault);
    testing::RetryingDeviceErrors ending;
    ending.abort_after = 0;
    try {
      reached_the_end = repair_catalogue(m.io, ending, "", longer).ok();
    } catch (const ProgramEnd&) {
      // The run ended at the fault.
    }
    m.io.clear_faults();
    std::mt19937 rng(static_cast<unsigned>(skip));
    m.io.power_cut(rng);

    CheckReport again = repair_catalogue(m.io, device, "", longer);
    for (const auto& p : again.problems) ADD_FAILURE() << p;
    DataFile after(m.io, device, "KVTRACK.DAT", kShapeAfter, kSetAsideName, DataOpen::kReadOnly);
    ASSERT_EQ(after.live(), 3u);
    std::vector<uint8_t> record;
    for (uint32_t n = 1; n <= 3; ++n) {
      ASSERT_EQ(after.read(n, record), SlotStatus::kLive) << n;
      EXPECT_EQ(decode_album(record.data()), albums[n - 1]) << n;
      EXPECT_EQ(std::string(record.begin() + kShort, record.end()), std::string(20, ' ')) << n;
    }
  }
  EXPECT_TRUE(reached_the_end);
}

// A layout the program does not know how to carry over, and a record length that is not the one
// its layout declares, are refused, and the file is left as it is: the layout is judged before
// the length.
TEST_F(LongerCatalogue, ALayoutOfNoKnownCarryOverOrAnotherLengthIsRefusedAndLeftAsItIs) {
  FileDeclaration same_layout = declaration;  // the file's layout, but longer
  same_layout.layout = kBefore;
  struct Case {
    const char* what;
    AlbumFileLayout layout;
    std::string problem;
  };
  const Case cases[] = {
      {"the file's layout not among the earlier ones",
       {declaration, kLonger, {}},
       "CATALOGUE FILE OF AN EARLIER VERSION / ERROR IN OPEN / TO UPGRADE THE CATALOGUE RUN: "
       "kvtrack-util repair (" +
           layout_number(kBefore) + "; this program's is " + std::to_string(kAfter) + ")"},
      {"the file's layout declared longer",
       {same_layout, {kBefore, kLong, testing::kLongerFields}, {}},
       "record length " + std::to_string(kShort) + " with 2 keys, declared " +
           std::to_string(kLong) + " with 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::MemoryCatalogue m;
    m.add({album(1, "ABBA", "GOLD")});
    m.catalogue.reset();
    const std::optional<std::string> before = m.io.file("KVTRACK.DAT");
    CheckReport r = repair_catalogue(m.io, device, "", c.layout);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.problems[0].find(c.problem), std::string::npos) << r.problems[0];
    EXPECT_EQ(m.io.file("KVTRACK.DAT"), before);
  }
}

}  // namespace
}  // namespace kv
