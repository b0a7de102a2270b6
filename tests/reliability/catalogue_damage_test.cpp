// Catalogues that are not as the programs left them, through kvtrack and kvtrack-util as the
// user runs them: key files copied from another catalogue, an album file with damaged or cut
// records, a missing or wrong counter, files of the earlier version, an init cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "data/declarations.h"
#include "engine/bytes.h"
#include "engine/crc32.h"
#include "engine/file_header.h"
#include "engine/keyed_file.h"
#include "tests/listings/listing_reference.h"
#include "tests/reliability/workspace.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/csv_rows.h"
#include "tests/support/form_keys.h"

namespace kv::reliability {
namespace {

namespace fs = std::filesystem;

// Albums numbered from `first`, in groups that interleave in name order.
std::vector<AlbumRecord> albums_of(const std::string& group, int first, int count) {
  std::vector<AlbumRecord> out;
  for (int i = 0; i < count; ++i) {
    std::string title = "TITLE ", order = "O";  // appended to: g++ warns of "literal" + string
    title += std::to_string((i * 37) % 100);
    order += std::to_string(i);
    out.push_back(test::make_album(first + i, group + " " + std::to_string(i % 7), title, order,
                                   1960 + i, i % 3 ? "N" : "Y"));
  }
  return out;
}

void make_catalogue(const Workspace& w, const std::vector<AlbumRecord>& albums) {
  w.write("albums.csv", csv_of(albums));
  ASSERT_EQ(w.util("init"), 0) << w.read("err.txt");
  ASSERT_EQ(w.util("import albums.csv"), 0) << w.read("err.txt");
}

std::string exported(const Workspace& w, const char* order = "name") {
  EXPECT_EQ(w.util(std::string("export --order ") + order), 0) << w.read("err.txt");
  return w.read("out.txt");
}

// The listing the program prints of `albums`, dated as `printed` is.
std::string listing_of(std::vector<AlbumRecord> albums, const std::string& printed) {
  size_t line3 = printed.find("ALBUM LISTING\n\r");
  if (line3 == std::string::npos) return "<no listing>";
  line3 += 15;
  return test::ref_listing(test::in_name_order(std::move(albums)), printed.substr(line3 + 24, 11),
                           printed.substr(line3 + 49, 7));
}

// The form's keys: MODIFY of a tape number, its group name typed anew and accepted; the form
// is left on the action menu.
std::string modify_group(int tape, const std::string& group) {
  return "Right Enter \"" + std::to_string(tape) + "\" Enter " +
         testing::form_entry_keys({{"NAME", "Ctrl-Y " + testing::typed(group)}}) + " Ctrl-Enter\n";
}
// The album of a tape number found with MODIFY, then deleted from the action menu.
std::string delete_tape(int tape) {
  return "Right Enter \"" + std::to_string(tape) + "\" Enter Esc Esc End Enter\n";
}
const std::string kAddAlbum = testing::add_album_keys({{"NAME", testing::typed("ADDED GROUP")},
                                                       {"ALBUM", testing::typed("ADDED ALBUM")}}) +
                              "\n";
constexpr const char* kPrintAllAndLeave = "Ctrl-Esc Home Down Enter End Enter\n";

TEST(ForeignKeyFiles, AreNeverUsed) {
  Workspace mine, other;
  std::vector<AlbumRecord> albums = albums_of("MINE", 1, 40);
  make_catalogue(mine, albums);
  make_catalogue(other, albums_of("OTHER", 101, 40));  // the same generation as mine
  for (const char* key : {"KVTRACK.K01", "KVTRACK.K02"}) mine.write(key, other.read(key));

  EXPECT_EQ(mine.util("check"), 1);
  EXPECT_NE(mine.read("out.txt").find("belongs to another catalogue"), std::string::npos)
      << mine.read("out.txt");

  // Change tape 3, delete tape 5, print the entire list: each on the albums of this catalogue.
  ASSERT_EQ(
      mine.program("Enter\n" + modify_group(3, "CHANGED") + delete_tape(5) + kPrintAllAndLeave), 0)
      << mine.read("program.err");
  std::vector<AlbumRecord> expected;
  for (AlbumRecord a : albums) {
    if (a.TAPENUM == 3) a.NAME.assign("CHANGED");
    if (a.TAPENUM != 5) expected.push_back(a);
  }
  EXPECT_EQ(mine.read("out.prn"), listing_of(expected, mine.read("out.prn")));
  EXPECT_EQ(exported(mine, "record"), csv_of(expected));

  // An import cannot take a tape number this catalogue holds.
  mine.write("again.csv", csv_of({test::make_album(7, "AGAIN", "T", "", 0, "")}));
  EXPECT_EQ(mine.util("import again.csv"), 1);
  EXPECT_NE(mine.read("err.txt").find("tape number 7 is already held"), std::string::npos);
  EXPECT_EQ(mine.util("check"), 0) << mine.read("out.txt");
}

// Two copies of one catalogue (a backup, a second machine, a sync conflict) that went their own
// ways: the same identity and generation, other albums. The key files of one are never used for
// the other: MODIFY of a tape number only the other copy holds finds nothing, and DELETE removes
// only the album asked for.
struct DivergedCopies {
  Workspace a, b;
  std::vector<AlbumRecord> albums = albums_of("BOTH", 1, 50);
  DivergedCopies() {
    make_catalogue(a, albums);
    for (const char* f : {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"})
      b.write(f, a.read(f));
    import_into(a, {test::make_album(100, "HUNDRED", "A", "", 0, "N"),
                    test::make_album(200, "TWO HUNDRED", "A", "", 0, "N")});
    import_into(b, {test::make_album(300, "THREE HUNDRED", "B", "", 0, "N"),
                    test::make_album(400, "FOUR HUNDRED", "B", "", 0, "N")});
    albums.push_back(test::make_album(100, "HUNDRED", "A", "", 0, "N"));
    albums.push_back(test::make_album(200, "TWO HUNDRED", "A", "", 0, "N"));
    own_tape_key = a.read("KVTRACK.K01");
    for (const char* key : {"KVTRACK.K01", "KVTRACK.K02"}) a.write(key, b.read(key));
  }
  std::string own_tape_key;  // a's KVTRACK.K01 before b's took its place
  static void import_into(const Workspace& w, const std::vector<AlbumRecord>& rows) {
    w.write("more.csv", csv_of(rows));
    ASSERT_EQ(w.util("import more.csv"), 0) << w.read("err.txt");
  }
};

// The form's keys: MODIFY of a tape number, and the screen snapped.
std::string find_tape(int tape) {
  return "Right Enter \"" + std::to_string(tape) + "\" Enter snap Ctrl-Esc\n";
}

TEST(DivergedCopy, ItsKeyFilesAreNeverUsed) {
  DivergedCopies copies;
  const Workspace& a = copies.a;
  EXPECT_EQ(a.util("check"), 1);
  EXPECT_NE(a.read("out.txt").find("another copy of this catalogue"), std::string::npos)
      << a.read("out.txt");
  for (int tape : {400, 300}) {
    ASSERT_EQ(a.program("Enter\n" + find_tape(tape) + "End Enter\n"), 0) << a.read("program.err");
    EXPECT_NE(a.read("screen.log").find("RECORD NOT FOUND"), std::string::npos) << tape;
    EXPECT_EQ(a.read("screen.log").find("HUNDRED"), std::string::npos)
        << "MODIFY " << tape << " showed an album of this catalogue";
  }
  ASSERT_EQ(
      a.program("Enter\n" + delete_tape(200) + modify_group(100, "CHANGED") + kPrintAllAndLeave), 0)
      << a.read("program.err");
  std::vector<AlbumRecord> expected;
  for (AlbumRecord r : copies.albums) {
    if (r.TAPENUM == 100) r.NAME.assign("CHANGED");
    if (r.TAPENUM != 200) expected.push_back(r);
  }
  EXPECT_EQ(a.read("out.prn"), listing_of(expected, a.read("out.prn")));
  EXPECT_EQ(exported(a, "record"), csv_of(expected));
  EXPECT_EQ(a.util("check"), 0) << a.read("out.txt");
}

// The stamp of a key file (generation and fingerprint) set to another's: the key then passes for
// up to date, as a copy with a colliding stamp would.
void forge_stamp(const Workspace& w, const char* name, const std::string& stamped_like) {
  std::string b = w.read(name);
  auto* header = reinterpret_cast<uint8_t*>(b.data());
  const auto* like = reinterpret_cast<const uint8_t*>(stamped_like.data());
  bytes::put32(header + key_header::kGeneration, bytes::get32(like + key_header::kGeneration));
  bytes::put64(header + key_header::kFingerprint, bytes::get64(like + key_header::kFingerprint));
  bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
  w.write(name, b);
}

// A key whose entries point at records of other values, though its stamp says it is up to date:
// every record reached through it is checked, so no album is shown or removed through it. The
// run stops naming the key file, which the next start rebuilds.
TEST(DivergedCopy, ARecordReachedThroughAKeyMustHoldItsValue) {
  DivergedCopies copies;
  const Workspace& a = copies.a;
  forge_stamp(a, "KVTRACK.K01", copies.own_tape_key);
  const std::string album_file = a.read("KVTRACK.DAT");
  ASSERT_EQ(a.program("Enter\n" + find_tape(400) + "End Enter\n"), 255);
  EXPECT_EQ(a.read("screen.log").find("TWO HUNDRED"), std::string::npos)
      << "MODIFY 400 showed album 200";
  EXPECT_NE(a.read("screen.log").find("INVALID KEY FILE"), std::string::npos);
  EXPECT_NE(a.read("program.err").find(a.path("KVTRACK.K01").string()), std::string::npos)
      << a.read("program.err");
  // DELETE of what MODIFY found: nothing is found, nothing removed.
  ASSERT_EQ(a.program("Enter\n" + delete_tape(300) + kPrintAllAndLeave), 0)
      << a.read("program.err");
  EXPECT_EQ(a.read("out.prn"), listing_of(copies.albums, a.read("out.prn")));
  EXPECT_EQ(a.util("check"), 0) << a.read("out.txt");
}

struct Damage {
  const char* what;
  std::function<void(std::string&)> change;  // of KVTRACK.DAT's bytes
  std::vector<int> lost_tapes;               // the albums whose slots it damaged
  std::vector<int> set_aside;                // the slots repair sets aside
};

size_t slot_of(int tape) {
  return kPageSize + static_cast<size_t>(tape - 1) * 128;  // imported in tape order
}

TEST(DamagedAlbumFile, RepairKeepsEveryWholeAlbum) {
  const Damage cases[] = {
      {"one bit flipped in a record",
       [](std::string& b) { b[slot_of(17) + 40] ^= 0x08; },
       {17},
       {17}},
      {"one byte appended", [](std::string& b) { b.push_back('\x01'); }, {}, {41}},
      {"the last record cut short", [](std::string& b) { b.resize(b.size() - 50); }, {40}, {40}},
      {"a zeroed stretch across two records",
       [](std::string& b) { std::fill_n(b.begin() + slot_of(9) + 80, 80, '\0'); },
       {9, 10},
       {9, 10}},
      {"the header's checksum", [](std::string& b) { b[frame::kCrc] ^= 0x01; }, {}, {}},
      {"the header's magic", [](std::string& b) { b[0] = 'X'; }, {}, {}},
      {"trailing garbage after the last record",
       [](std::string& b) { b += std::string(300, '\x5A'); },
       {},
       {41, 42, 43}},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    Workspace w;
    std::vector<AlbumRecord> albums = albums_of("GROUP", 1, 40);
    make_catalogue(w, albums);
    std::string bytes = w.read("KVTRACK.DAT");
    d.change(bytes);
    w.write("KVTRACK.DAT", bytes);
    std::vector<AlbumRecord> whole;
    for (const auto& a : albums) {
      if (std::find(d.lost_tapes.begin(), d.lost_tapes.end(), a.TAPENUM) == d.lost_tapes.end()) {
        whole.push_back(a);
      }
    }

    EXPECT_EQ(w.util("check"), 1) << w.read("out.txt");
    // The export writes every whole album and names the damage.
    if (!d.lost_tapes.empty()) {
      EXPECT_EQ(w.util("export --order record"), 1);
      EXPECT_EQ(w.read("out.txt"), csv_of(whole));
      EXPECT_NE(w.read("err.txt").find("does not hold together"), std::string::npos);
    }

    ASSERT_EQ(w.util("repair"), 0) << w.read("out.txt") << w.read("err.txt");
    const std::string said = w.read("out.txt");
    EXPECT_NE(said.find("kept " + std::to_string(whole.size()) + " records"), std::string::npos)
        << said;
    std::string slots;
    for (int slot : d.set_aside) {
      slots += (slots.empty() ? "(slot " : ", ") + std::to_string(slot);
      EXPECT_NE(w.read("KVTRACK.BAD").find("slot " + std::to_string(slot) + " at byte"),
                std::string::npos)
          << w.read("KVTRACK.BAD");
    }
    if (!slots.empty()) {
      EXPECT_NE(said.find(slots + ") into KVTRACK.BAD"), std::string::npos) << said;
    }
    EXPECT_EQ(w.has("KVTRACK.BAD"), !d.set_aside.empty());
    EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
    EXPECT_EQ(exported(w, "record"), csv_of(whole));
    // The program lists them, and a new album gets the number after the highest held.
    ASSERT_EQ(w.program("Enter Enter\n" + std::string(kAddAlbum) + kPrintAllAndLeave), 0)
        << w.read("program.err");
    whole.push_back(test::make_album(41, "ADDED GROUP", "ADDED ALBUM", "", 0, "Y"));
    EXPECT_EQ(w.read("out.prn"), listing_of(whole, w.read("out.prn")));
  }
}

struct ControlDamage {
  const char* what;
  std::function<void(const Workspace&)> change;
};

TEST(ControlFile, RepairMakesItAnewOrRaisesItsCounter) {
  const ControlDamage cases[] = {
      {"missing", [](const Workspace& w) { fs::remove(w.path("CONTROL.DAT")); }},
      {"garbage", [](const Workspace& w) { w.write("CONTROL.DAT", std::string(5000, 'x')); }},
      {"record 1 damaged",
       [](const Workspace& w) {
         std::string b = w.read("CONTROL.DAT");
         b[kPageSize + 9] ^= 0x40;
         w.write("CONTROL.DAT", b);
       }},
      {"from a new catalogue, counter 0",
       [](const Workspace& w) {
         Workspace fresh;
         ASSERT_EQ(fresh.util("init"), 0);
         w.write("CONTROL.DAT", fresh.read("CONTROL.DAT"));
       }},
  };
  for (const ControlDamage& d : cases) {
    SCOPED_TRACE(d.what);
    Workspace w;
    std::vector<AlbumRecord> albums = albums_of("GROUP", 1, 40);
    make_catalogue(w, albums);
    d.change(w);
    EXPECT_EQ(w.util("check"), 1);
    ASSERT_EQ(w.util("repair"), 0) << w.read("out.txt");
    EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
    // The next ADD stores, under the number after the highest held.
    ASSERT_EQ(w.program("Enter Enter\n" + std::string(kAddAlbum) + kPrintAllAndLeave), 0);
    albums.push_back(test::make_album(41, "ADDED GROUP", "ADDED ALBUM", "", 0, "Y"));
    EXPECT_EQ(exported(w, "record"), csv_of(albums));
  }
}

// Two whole records with one tape number, as a copy merged by hand can give (here written past
// the record operations, which refuse it): repair keeps the one added first, sets the later
// aside into KVTRACK.BAD with both albums named, and leaves a sound catalogue.
TEST(DamagedAlbumFile, RepairSetsTheLaterOfTwoAlbumsWithOneTapeNumberAside) {
  Workspace w;
  std::vector<AlbumRecord> albums = albums_of("GROUP", 1, 10);
  make_catalogue(w, albums);
  {
    testing::RetryingDeviceErrors device;
    KeyedFile file(system_file_io(), device, w.dir().string(), album_file_declaration());
    std::vector<uint8_t> record(AlbumRecord::kLength);
    encode(test::make_album(5, "MERGED", "BY HAND", "", 0, "N"), record.data());
    file.data().append(record, stage::kClose);
    file.close(true);
  }
  EXPECT_EQ(w.util("check"), 1);
  ASSERT_EQ(w.util("repair"), 0) << w.read("out.txt");
  EXPECT_NE(w.read("out.txt").find("KVTRACK.DAT: record 11 (MERGED / BY HAND) holds tape number "
                                   "5, as record 5 (GROUP 4 / TITLE 48) does; set aside into "
                                   "KVTRACK.BAD and deleted"),
            std::string::npos)
      << w.read("out.txt");
  EXPECT_NE(w.read("KVTRACK.BAD").find("slot 11 at byte 5376"), std::string::npos);
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
  EXPECT_EQ(exported(w, "record"), csv_of(albums));
  ASSERT_EQ(w.util("repair"), 0) << w.read("out.txt");
  EXPECT_EQ(w.read("out.txt").find("set aside"), std::string::npos) << w.read("out.txt");
  ASSERT_EQ(w.program("Enter Enter\n" + std::string(kAddAlbum) + kPrintAllAndLeave), 0);
  albums.push_back(test::make_album(11, "ADDED GROUP", "ADDED ALBUM", "", 0, "Y"));
  EXPECT_EQ(exported(w, "record"), csv_of(albums));
}

// Both files closed cleanly, the counter behind the albums: what a power cut between the syncs
// of a run's end, or a CONTROL.DAT put back from a copy, leaves. The counter is raised when the
// form reads it, and the next ADD stores.
TEST(TapeCounter, ACounterBehindTheAlbumsIsRaisedBeforeTheNextAdd) {
  Workspace w;
  std::vector<AlbumRecord> albums = albums_of("GROUP", 1, 40);
  make_catalogue(w, albums);
  const std::string counter_at_40 = w.read("CONTROL.DAT");
  std::vector<AlbumRecord> more = albums_of("MORE", 41, 5);
  w.write("more.csv", csv_of(more));
  ASSERT_EQ(w.util("import more.csv"), 0) << w.read("err.txt");
  w.write("CONTROL.DAT", counter_at_40);
  ASSERT_EQ(w.program("Enter Enter\n" + std::string(kAddAlbum) + kPrintAllAndLeave), 0)
      << w.read("program.err");
  EXPECT_EQ(w.read("screen.log").find("CREATES DUPLICATE KEY"), std::string::npos);
  albums.insert(albums.end(), more.begin(), more.end());
  albums.push_back(test::make_album(46, "ADDED GROUP", "ADDED ALBUM", "", 0, "Y"));
  EXPECT_EQ(exported(w, "record"), csv_of(albums));
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
}

// The counter at the top, the album of tape 32,767 deleted: ADD gives the lowest number free
// and says so, and so does an import for its rows without a number; the counter stays at the top.
TEST(TapeCounter, PastTheLastNumberAddGivesTheLowestFree) {
  Workspace w;
  std::vector<AlbumRecord> albums = albums_of("GROUP", 1, 5);
  make_catalogue(w, albums);
  w.write("top.csv", csv_of({test::make_album(32767, "TOP", "T", "", 0, "N")}));
  ASSERT_EQ(w.util("import top.csv"), 0) << w.read("err.txt");
  ASSERT_EQ(w.program("Enter\n" + delete_tape(32767) + "Ctrl-Esc End Enter\n"), 0);
  const std::string add_snapped = "Enter snap" + std::string(kAddAlbum).substr(5);
  ASSERT_EQ(
      w.program("Enter Enter\n" + add_snapped + "Home " + add_snapped + "Ctrl-Esc End Enter\n"), 0)
      << w.read("program.err");
  EXPECT_NE(w.read("screen.log").find("LOWEST FREE TAPE NUMBER GIVEN"), std::string::npos);
  EXPECT_EQ(w.read("screen.log").find("FILE SPACE NOT AVAILABLE"), std::string::npos);
  w.write("rows.csv", kCsvHeader + testing::csv_row({{"NAME", "ROW"}, {"ALBUM", "ONE"}}, "\r\n") +
                          testing::csv_row({{"NAME", "ROW"}, {"ALBUM", "TWO"}}, "\r\n"));
  ASSERT_EQ(w.util("import rows.csv"), 0) << w.read("err.txt");
  for (int tape : {6, 7})
    albums.push_back(test::make_album(tape, "ADDED GROUP", "ADDED ALBUM", "", 0, "Y"));
  albums.push_back(test::make_album(8, "ROW", "ONE", "", 0, "N"));
  albums.push_back(test::make_album(9, "ROW", "TWO", "", 0, "N"));
  EXPECT_EQ(exported(w, "record"), csv_of(albums));
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
}

// The headers as an earlier version wrote them: a data file of version 3 had no record layout,
// version 2 no fingerprint either, version 1 no catalogue identity either.
void as_earlier_version(const Workspace& w, const char* name, bool data, uint16_t version) {
  std::string b = w.read(name);
  auto* header = reinterpret_cast<uint8_t*>(b.data());
  bytes::put16(header + frame::kVersion, version);
  if (data) bytes::put16(header + data_header::kLayout, 0);
  if (version < 3) {
    bytes::put64(header + (data ? data_header::kFingerprint : key_header::kFingerprint), 0);
  }
  if (version == 1) {
    bytes::put64(header + (data ? data_header::kIdentity : key_header::kIdentity), 0);
  }
  bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
  w.write(name, b);
}

TEST(EarlierVersion, TheProgramNamesTheUpgradeAndRepairMakesIt) {
  for (uint16_t version : {1, 2}) {
    SCOPED_TRACE("version " + std::to_string(version));
    Workspace w;
    std::vector<AlbumRecord> albums = albums_of("GROUP", 1, 30);
    make_catalogue(w, albums);
    const std::string before = exported(w);
    as_earlier_version(w, "KVTRACK.DAT", true, version);
    as_earlier_version(w, "CONTROL.DAT", true, version);
    as_earlier_version(w, "KVTRACK.K01", false, version);
    as_earlier_version(w, "KVTRACK.K02", false, version);
    const std::string old_files = w.catalogue_bytes();

    EXPECT_EQ(w.program("Home Down Enter snap Enter\n"), 255);
    EXPECT_NE(w.read("screen.log").find("CATALOGUE FILE OF AN EARLIER VERSION"), std::string::npos);
    EXPECT_NE(w.read("screen.log").find("TO UPGRADE THE CATALOGUE RUN: kvtrack-util repair"),
              std::string::npos);
    EXPECT_EQ(w.util("export"), 255);
    EXPECT_EQ(w.util("check"), 1);
    EXPECT_EQ(w.catalogue_bytes(), old_files) << "a file was written before the upgrade";

    ASSERT_EQ(w.util("repair"), 0) << w.read("out.txt");
    EXPECT_NE(
        w.read("out.txt").find("KVTRACK.DAT: upgraded from format version " +
                               std::to_string(version) + " to " + std::to_string(kDataFileVersion)),
        std::string::npos)
        << w.read("out.txt");
    EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
    EXPECT_EQ(exported(w), before);
  }
}

// A key file of an earlier version beside an album file of this one is rebuilt without a word.
TEST(EarlierVersion, AKeyFileOfAnEarlierVersionIsRebuilt) {
  Workspace w;
  std::vector<AlbumRecord> albums = albums_of("GROUP", 1, 30);
  make_catalogue(w, albums);
  as_earlier_version(w, "KVTRACK.K01", false, 2);
  as_earlier_version(w, "KVTRACK.K02", false, 2);
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
  EXPECT_NE(w.read("out.txt").find("written by an earlier version"), std::string::npos);
  ASSERT_EQ(w.program("Enter\n" + modify_group(3, "CHANGED") + kPrintAllAndLeave), 0)
      << w.read("program.err");
  albums[2].NAME.assign("CHANGED");
  EXPECT_EQ(w.read("out.prn"), listing_of(albums, w.read("out.prn")));
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
  EXPECT_EQ(w.read("out.txt").find("earlier version"), std::string::npos) << w.read("out.txt");
}

// The header's bytes of a data file, the version and the record layout, as they stand.
std::pair<uint16_t, uint16_t> version_and_layout(const std::string& file) {
  const auto* header = reinterpret_cast<const uint8_t*>(file.data());
  return {bytes::get16(header + frame::kVersion), bytes::get16(header + data_header::kLayout)};
}

// A catalogue the previous version made: its data files of version 3, whose headers had no
// record layout (its key files of version 3 too, as this version's are). The readers read it as
// it is and write nothing; the first writer writes the header of each data file it opens as
// version 4, synced, and nothing else of it: the slots, the counts and the stamps stay, so no key
// file is rebuilt, and a file the writer only read is byte for byte as this version would have
// made it.
TEST(EarlierVersion, ACatalogueOfThePreviousVersionIsReadAsItIsAndUpgradedByItsFirstWriter) {
  struct Writer {
    const char* what;
    std::function<int(const Workspace&)> run;
    std::vector<AlbumRecord> added;
    bool opens_control_file;  // the form reads the counter before an ADD; MODIFY does not
    const char* shows;        // what the program shows of the catalogue, once it is open
  };
  const std::vector<AlbumRecord> more = albums_of("MORE", 31, 2);
  const Writer writers[] = {
      {"the program, MODIFY of an album and no change",
       [](const Workspace& w) { return w.program("Enter\n" + find_tape(3) + "End Enter\n"); },
       {},
       false,
       "TITLE 74"},  // tape 3's album
      {"the program, an ADD",
       [](const Workspace& w) {
         return w.program("Enter Enter\n" + std::string(kAddAlbum) + "Ctrl-Esc End Enter\n");
       },
       {test::make_album(31, "ADDED GROUP", "ADDED ALBUM", "", 0, "Y")},
       true,
       nullptr},  // the export after it holds the album
      {"an import",
       [&](const Workspace& w) {
         w.write("more.csv", csv_of(more));
         return w.util("import more.csv");
       },
       more, true, nullptr},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.what);
    Workspace w;
    std::vector<AlbumRecord> albums = albums_of("GROUP", 1, 30);
    make_catalogue(w, albums);
    std::map<std::string, std::string> made;
    for (const char* f : {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02"}) made[f] = w.read(f);
    const std::string& album_file = made["KVTRACK.DAT"];
    ASSERT_EQ(version_and_layout(album_file), std::make_pair(kDataFileVersion, uint16_t{1}));
    const std::string before = exported(w, "record"), in_name_order = exported(w, "name");
    as_earlier_version(w, "KVTRACK.DAT", true, 3);
    as_earlier_version(w, "CONTROL.DAT", true, 3);
    const std::string previous = w.catalogue_bytes();

    // The readers: as this version's catalogue, not a byte written.
    EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
    for (const char* file : {"KVTRACK.DAT", "CONTROL.DAT"}) {
      EXPECT_NE(w.read("out.txt").find(std::string(file) + ": of format version 3, read as it is"),
                std::string::npos)
          << w.read("out.txt");
    }
    EXPECT_EQ(exported(w, "record"), before);
    EXPECT_EQ(exported(w, "name"), in_name_order);
    EXPECT_EQ(w.util("find \"GROUP 3\""), 0) << w.read("err.txt");
    EXPECT_NE(w.read("out.txt").find("GROUP 3"), std::string::npos);
    EXPECT_EQ(w.catalogue_bytes(), previous) << "a reader wrote to the catalogue";

    ASSERT_EQ(writer.run(w), 0) << w.read("program.err") << w.read("err.txt");
    if (writer.shows) {
      EXPECT_NE(w.read("screen.log").find(writer.shows), std::string::npos);
    }
    albums.insert(albums.end(), writer.added.begin(), writer.added.end());
    EXPECT_EQ(exported(w, "record"), csv_of(albums));
    EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
    EXPECT_EQ(w.read("out.txt").find("KVTRACK.DAT: of format version 3"), std::string::npos)
        << w.read("out.txt");
    EXPECT_EQ(w.read("out.txt").find("CONTROL.DAT: of format version 3") != std::string::npos,
              !writer.opens_control_file)
        << w.read("out.txt");
    EXPECT_EQ(w.read("out.txt").find("out of date"), std::string::npos) << w.read("out.txt");
    const std::string upgraded = w.read("KVTRACK.DAT");
    EXPECT_EQ(version_and_layout(upgraded), std::make_pair(kDataFileVersion, uint16_t{1}));
    // Every record the previous version wrote, byte for byte in its slot.
    EXPECT_EQ(upgraded.substr(kPageSize, album_file.size() - kPageSize),
              album_file.substr(kPageSize));
    if (writer.added.empty()) {
      for (const auto& [file, bytes] : made) {
        EXPECT_EQ(w.read(file), bytes) << file << " changed beyond its header's version";
      }
    }
    EXPECT_EQ(version_and_layout(w.read("CONTROL.DAT")).first,
              writer.opens_control_file ? kDataFileVersion : 3);
  }
}

// A file of each kind as a newer KIVOTRACK would write it: a version above the one this program
// reads, the checksum right. Every command refuses it by name, before it reads or writes
// anything, and no byte of the catalogue changes.
TEST(NewerVersion, EveryCommandRefusesAFileOfANewerVersionByNameAndWritesNothing) {
  struct Case {
    const char* file;
    uint16_t version;
    const char* keys;  // what makes the program open the file; the last Enter ends the stop
  };
  const Case cases[] = {
      {"KVTRACK.DAT", kDataFileVersion + 1, "Down Enter Enter\n"},
      {"CONTROL.DAT", kDataFileVersion + 1, "Enter Enter Enter\n"},  // the form's ADD
      {"KVTRACK.K01", kKeyFileVersion + 1, "Enter Right Enter \"1\" Enter Enter\n"},  // MODIFY
      {"KVTRACK.K02", kKeyFileVersion + 1, "Down Enter Enter\n"},  // the entire listing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Workspace w;
    make_catalogue(w, albums_of("GROUP", 1, 12));
    w.write("rows.csv", kCsvHeader + testing::csv_row({{"NAME", "NEW"}, {"ALBUM", "ROW"}}, "\r\n"));
    std::string b = w.read(c.file);
    auto* header = reinterpret_cast<uint8_t*>(b.data());
    bytes::put16(header + frame::kVersion, c.version);
    bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
    w.write(c.file, b);
    const std::string files = w.catalogue_bytes();
    const std::string refusal = std::string(c.file) + " was written by a newer KIVOTRACK (file " +
                                "version " + std::to_string(c.version) +
                                "; this program reads up to " + std::to_string(c.version - 1) + ")";
    for (const char* command :
         {"check", "export", "export --order record", "find group", "repair", "import rows.csv"}) {
      EXPECT_EQ(w.util(command), 255) << command;
      EXPECT_NE(w.read("err.txt").find(refusal), std::string::npos)
          << command << ": " << w.read("err.txt") << w.read("out.txt");
    }
    EXPECT_EQ(w.program(c.keys), 255);
    const std::string stop = w.read("program.err");
    EXPECT_NE(stop.find("CATALOGUE FILE OF A NEWER VERSION"), std::string::npos) << stop;
    EXPECT_NE(stop.find("WRITTEN BY A NEWER KIVOTRACK (FILE VERSION " + std::to_string(c.version) +
                        "; THIS PROGRAM READS UP TO " + std::to_string(c.version - 1) + ")"),
              std::string::npos)
        << stop;
    EXPECT_NE(stop.find(c.file), std::string::npos) << stop;
    EXPECT_EQ(w.catalogue_bytes(), files) << "a command wrote to a catalogue it does not know";
  }
}

// A data file whose records a newer KIVOTRACK laid out (its header whole, of this version, the
// record layout one above the one this program declares of it) is a newer release's file as a
// newer version is: refused by name by every command and by the program, never taken for a
// damaged file or an earlier one, and not a byte of the catalogue written.
TEST(NewerVersion, AFileOfANewerRecordLayoutIsRefusedByNameAndNothingIsWritten) {
  struct Case {
    const char* file;
    const char* keys;  // what makes the program open the file; the last Enter ends the stop
  };
  const Case cases[] = {
      {"KVTRACK.DAT", "Down Enter Enter\n"},         // the entire listing
      {"CONTROL.DAT", "Enter Enter Enter Enter\n"},  // the form's ADD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Workspace w;
    make_catalogue(w, albums_of("GROUP", 1, 12));
    w.write("rows.csv", kCsvHeader + ",NEW,ROW,,,\r\n");
    std::string b = w.read(c.file);
    auto* header = reinterpret_cast<uint8_t*>(b.data());
    ASSERT_EQ(bytes::get16(header + data_header::kLayout), 1);
    bytes::put16(header + data_header::kLayout, 2);
    bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
    w.write(c.file, b);
    const std::string files = w.catalogue_bytes();
    const std::string refusal = std::string(c.file) +
                                " was written by a newer KIVOTRACK (record layout 2; this program "
                                "reads up to 1); it is left as it is";
    for (const char* command : {"check", "export", "find group", "repair", "import rows.csv"}) {
      EXPECT_EQ(w.util(command), 255) << command;
      EXPECT_NE(w.read("err.txt").find(refusal), std::string::npos)
          << command << ": " << w.read("err.txt") << w.read("out.txt");
    }
    EXPECT_EQ(w.program(c.keys), 255);
    const std::string stop = w.read("program.err");
    EXPECT_NE(stop.find("CATALOGUE FILE OF A NEWER VERSION"), std::string::npos) << stop;
    EXPECT_NE(stop.find("WRITTEN BY A NEWER KIVOTRACK (RECORD LAYOUT 2; THIS PROGRAM READS UP TO "
                        "1)\n    " +
                        w.path(c.file).string()),
              std::string::npos)
        << stop;
    EXPECT_EQ(w.read("out.prn"), "");
    EXPECT_EQ(w.catalogue_bytes(), files) << "a command wrote to a catalogue it does not know";
  }
}

// Whichever file is of a newer version, the program stops when it opens the catalogue, at the
// first use of the form or of a listing, before anything of the catalogue is shown or printed:
// as kvtrack-util does, and whether or not the program would need that file yet. Before: with a
// newer KVTRACK.K01 the form browsed and took a whole album typed in, and stopped only at its
// accept (the album lost); the listings printed every album; so with a newer CONTROL.DAT.
TEST(NewerVersion, TheProgramStopsAtTheFirstUseOfTheCatalogueBeforeAnythingIsShown) {
  for (const char* file : {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"}) {
    SCOPED_TRACE(file);
    Workspace w;
    make_catalogue(w, albums_of("GROUP", 1, 12));
    std::string b = w.read(file);
    auto* header = reinterpret_cast<uint8_t*>(b.data());
    const uint16_t newer = frame_version(header) + 1;
    bytes::put16(header + frame::kVersion, newer);
    bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
    w.write(file, b);
    const std::string files = w.catalogue_bytes();
    const std::string named = "WRITTEN BY A NEWER KIVOTRACK (FILE VERSION " +
                              std::to_string(newer) + "; THIS PROGRAM READS UP TO " +
                              std::to_string(newer - 1) + ")\n    " + w.path(file).string();

    // The form: browse with NEXT, then type an album and accept it.
    EXPECT_EQ(w.program("Enter\nRight Right Enter snap Home " +
                        testing::add_album_keys({{"NAME", testing::typed("TYPED GROUP")},
                                                 {"ALBUM", testing::typed("TYPED ALBUM")}}) +
                        "\nCtrl-Esc End Enter\n"),
              255);
    EXPECT_NE(w.read("program.err").find(named), std::string::npos) << w.read("program.err");
    EXPECT_EQ(w.read("screen.log").find("TYPED"), std::string::npos) << "an album was typed in";
    EXPECT_EQ(w.read("screen.log").find("GROUP 0"), std::string::npos) << "an album was shown";

    // Each listing.
    for (const char* listing : {"Home Down Enter", "Home Down Down Enter \"GROUP 1\" Enter",
                                "Home Down Down Down Enter"}) {
      fs::remove(w.path("out.prn"));
      EXPECT_EQ(w.program(std::string(listing) + " Enter End Enter\n"), 255) << listing;
      EXPECT_NE(w.read("program.err").find(named), std::string::npos) << listing;
      EXPECT_EQ(w.read("out.prn"), "") << listing << ": printed";
    }
    EXPECT_EQ(w.catalogue_bytes(), files);
  }
}

TEST(InterruptedInit, LeavesNoCatalogueAndTheNextInitFinishesIt) {
  // Killed after the key files were put in place, before CONTROL.DAT and KVTRACK.DAT were.
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  fs::rename(w.path("KVTRACK.DAT"), w.path("KVTRACK.DAT.NEW"));
  fs::rename(w.path("CONTROL.DAT"), w.path("CONTROL.DAT.NEW"));
  EXPECT_EQ(w.program("Enter\n"), 255);  // no catalogue here
  ASSERT_EQ(w.util("init"), 0) << w.read("err.txt");
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
  for (const char* left : {"KVTRACK.DAT.NEW", "CONTROL.DAT.NEW"}) EXPECT_FALSE(w.has(left));

  // Key files that no init left behind are never overwritten.
  Workspace kept;
  kept.write("KVTRACK.K01", "someone's own file");
  EXPECT_EQ(kept.util("init"), 1);
  EXPECT_EQ(kept.read("KVTRACK.K01"), "someone's own file");
}

TEST(InterruptedInit, AKilledInitIsNothingOrWhole) {
  std::mt19937 rng(7);
  int whole = 0, nothing = 0;
  for (int run = 0; run < 40; ++run) {
    Workspace w;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(w.dir().c_str()) != 0) _exit(126);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl((kBin + "/kvtrack-util").c_str(), "kvtrack-util", "init", nullptr);
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 8000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (w.has("KVTRACK.DAT")) {
      ++whole;
      EXPECT_EQ(w.util("check"), 0) << "run " << run << ": " << w.read("out.txt");
      continue;
    }
    ++nothing;
    ASSERT_EQ(w.util("init"), 0) << "run " << run << ": " << w.read("err.txt");
    EXPECT_EQ(w.util("check"), 0) << "run " << run << ": " << w.read("out.txt");
  }
  std::cout << "40 killed inits: " << whole << " whole, " << nothing << " finished by the next\n";
}

}  // namespace
}  // namespace kv::reliability
