// A collection kept elsewhere as the master copy and imported again and again, through the
// binaries as the collector runs them: the reorder mark every album gets, and what the form then
// does with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "data/release_ids.h"
#include "engine/bytes.h"
#include "engine/crc32.h"
#include "engine/file_header.h"
#include "tests/reliability/workspace.h"
#include "tests/support/catalogue_dir.h"
#include "tests/support/form_keys.h"

namespace kv {
namespace {

using reliability::kCsvHeader;
using reliability::Workspace;

const std::string kMaster = KV_SOURCE_DIR "/tests/tools/fixtures/collection-master.csv";

std::string exported(const Workspace& w, const char* order = "record") {
  EXPECT_EQ(w.util(std::string("export --order ") + order), 0) << w.read("err.txt");
  return w.read("out.txt");
}

// The 25 text lines of each snap in a screen log.
std::vector<std::vector<std::string>> snaps_of(const std::string& log) {
  std::vector<std::vector<std::string>> snaps;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("=== snap", 0) != 0) continue;
    std::vector<std::string>& rows = snaps.emplace_back();
    for (int r = 0; r < 25 && std::getline(in, line); ++r) rows.push_back(line);
  }
  return snaps;
}

// The form's Reorder field as a snap shows it: the cell after "Reorder       : ".
std::string reorder_shown(const std::vector<std::string>& rows) {
  const std::string label = "Reorder       : ";
  const size_t at = rows.at(17).find(label);
  return at == std::string::npos ? "<no form>" : rows.at(17).substr(at + label.size(), 1);
}

// MODIFY of a tape number, a snap of the album found, then Enter through every field and
// Ctrl-Enter at the prompt: a change in which nothing was typed.
std::string enter_through_modify(int tape) {
  return "Right Enter \"" + std::to_string(tape) + "\" Enter snap " + testing::form_entry_keys() +
         " Ctrl-Enter\n";
}
constexpr const char* kLeave = "Ctrl-Esc End Enter\n";

TEST(CollectionImport, ImportedAlbumsShowNAndAnEnterThroughModifyKeepsIt) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");  // tapes 1 to 4
  w.write("plain.csv",
          kCsvHeader + testing::csv_row({{"NAME", "PLAIN ROW"}, {"ALBUM", "NO MARK"}}, "\r\n"));
  ASSERT_EQ(w.util("import plain.csv"), 0) << w.read("err.txt");  // tape 5
  // As an import of an earlier release stored an album: its reorder mark blank.
  testing::plant_albums(w.dir().string(), {testing::album(6, "EARLIER", "IMPORT", "", 0, " ")});
  std::string keys = "Enter\n";
  for (int tape = 1; tape <= 6; ++tape) keys += enter_through_modify(tape);
  ASSERT_EQ(w.program(keys + kLeave), 0) << w.read("program.err");
  const auto snaps = snaps_of(w.read("screen.log"));
  ASSERT_EQ(snaps.size(), 6u);
  for (int tape = 1; tape <= 5; ++tape) {
    EXPECT_EQ(reorder_shown(snaps[tape - 1]), "N") << "tape " << tape;
  }
  EXPECT_EQ(reorder_shown(snaps[5]), " ");
  // The form's reorder menu starts on Y for a blank mark: the README says so, and check too.
  EXPECT_EQ(exported(w),
            kCsvHeader +
                testing::csv_rows(
                    {testing::album(1, "THE LANTERNS", "HARBOUR LIGHTS", "HRB 3042", 1963, "N"),
                     testing::album(2, "THE LANTERNS", "HARBOUR LIGHTS", "HRB 3042", 1963, "N"),
                     testing::album(3, "KINO ROSS", "BLUE RIDGE", "KR-7", 1991, "N")},
                    "\r\n") +
                testing::csv_row({{"TAPENUM", "4"},
                                  {"NAME", "ÖSTRA VäGEN"},
                                  {"ALBUM", "NATTåG"},
                                  {"YEARREL", "0"},
                                  {"REORDER", "N"}},
                                 "\r\n") +
                testing::csv_rows({testing::album(5, "PLAIN ROW", "NO MARK", "", 0, "N"),
                                   testing::album(6, "EARLIER", "IMPORT", "", 0, "Y")},
                                  "\r\n"));
}

// Whatever mark the form stores, export writes and import takes back: the catalogue made anew
// from its export holds the same albums, mark for mark; an empty mark comes in as N.
TEST(CollectionImport, ThePlainExportsRoundTripHoldsForEveryMarkTheFormStores) {
  Workspace w, copy;
  ASSERT_EQ(w.util("init"), 0);
  w.write("in.csv",
          kCsvHeader +
              testing::csv_rows({testing::album(1, "MARKED", "Y", "", 1990, "Y"),
                                 testing::album(2, "NOT MARKED", "N", "", 1991, "n")},
                                "\r\n") +
              testing::csv_row({{"TAPENUM", "3"}, {"NAME", "EMPTY"}, {"ALBUM", "MARK"}}, "\r\n"));
  ASSERT_EQ(w.util("import in.csv"), 0) << w.read("err.txt");
  const std::string first = exported(w);
  EXPECT_EQ(first,
            kCsvHeader + testing::csv_rows({testing::album(1, "MARKED", "Y", "", 1990, "Y"),
                                            testing::album(2, "NOT MARKED", "N", "", 1991, "N"),
                                            testing::album(3, "EMPTY", "MARK", "", 0, "N")},
                                           "\r\n"));
  ASSERT_EQ(copy.util("init"), 0);
  copy.write("in.csv", first);
  ASSERT_EQ(copy.util("import in.csv"), 0) << copy.read("err.txt");
  EXPECT_EQ(exported(copy), first);
}

// A blank mark stored by an earlier release is counted by check and left as it is by every
// writer that does not change that album: an import of other rows, a repair.
TEST(CollectionImport, BlankMarksAreCountedByCheckAndLeftAlone) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  testing::plant_albums(w.dir().string(), {testing::album(1, "FIRST", "T", "", 0, " "),
                                           testing::album(2, "SECOND", "T", "", 0, "N"),
                                           testing::album(3, "THIRD", "T", "", 0, " ")});
  ASSERT_EQ(w.util("check"), 0) << w.read("out.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: KVTRACK.DAT: 2 albums hold a blank reorder mark, which the form never "
            "stores (an import of an earlier release did); its reorder menu starts on Y for a "
            "blank, so an Enter through MODIFY marks the album Y: pick N to keep it off the "
            "reorder listing\n"
            "kvtrack-util: check: the catalogue is sound\n");
  w.write("more.csv", kCsvHeader + testing::csv_row({{"NAME", "FOURTH"}, {"ALBUM", "T"}}, "\r\n"));
  ASSERT_EQ(w.util("import more.csv"), 0) << w.read("err.txt");
  ASSERT_EQ(w.util("repair"), 0) << w.read("out.txt");
  EXPECT_EQ(
      exported(w),
      kCsvHeader +
          testing::csv_row({{"TAPENUM", "1"}, {"NAME", "FIRST"}, {"ALBUM", "T"}, {"YEARREL", "0"}},
                           "\r\n") +
          testing::csv_rows({testing::album(2, "SECOND", "T", "", 0, "N")}, "\r\n") +
          testing::csv_row({{"TAPENUM", "3"}, {"NAME", "THIRD"}, {"ALBUM", "T"}, {"YEARREL", "0"}},
                           "\r\n") +
          testing::csv_rows({testing::album(4, "FOURTH", "T", "", 0, "N")}, "\r\n"));
}

// ---- re-imports that respect what was changed in the program ----

// A row of a collection export with the columns of kMaster's header.
std::string collection_row(const std::string& catalog, const std::string& artist,
                           const std::string& title, const std::string& release) {
  return catalog + "," + artist + "," + title + ",Vane,LP,,1999," + release +
         testing::csv_row({{"NAME", "Uncategorized"}, {"ALBUM", "2024-02-01 10:00:00"}}, "\r\n");
}

std::string master_header() {
  const std::string master = testing::read_file(kMaster);
  return master.substr(0, master.find('\n') + 1);
}

// The master copy's export, imported, then again and again: both copies of one release come in
// the first time; each later import adds nothing, also after albums were changed on the form.
TEST(CollectionImport, AReimportAddsNothingAlsoAfterAlbumsWereChangedInTheProgram) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"), "kvtrack-util: imported 4 albums; last tape number 4\n");
  const std::string first = exported(w);
  ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: 4 albums already in the catalogue, skipped\n"
            "kvtrack-util: imported 0 albums; last tape number 4\n");
  EXPECT_EQ(exported(w), first);
  // On the form: the group name of tape 3, and the album name and year of tape 1.
  ASSERT_EQ(
      w.program(
          "Enter\nRight Enter \"3\" Enter " +
          testing::form_entry_keys({{"NAME", "Ctrl-Y " + testing::typed("KINO ROSS TRIO")}}) +
          " Ctrl-Enter\nRight Enter \"1\" Enter " +
          testing::form_entry_keys({{"ALBUM", "Ctrl-Y " + testing::typed("HARBOUR LIGHTS MONO")},
                                    {"YEARREL", "Ctrl-Y " + testing::typed("1964")}}) +
          " Ctrl-Enter\n" + kLeave),
      0)
      << w.read("program.err");
  const std::string changed =
      kCsvHeader +
      testing::csv_rows(
          {testing::album(1, "THE LANTERNS", "HARBOUR LIGHTS MONO", "HRB 3042", 1964, "N"),
           testing::album(2, "THE LANTERNS", "HARBOUR LIGHTS", "HRB 3042", 1963, "N"),
           testing::album(3, "KINO ROSS TRIO", "BLUE RIDGE", "KR-7", 1991, "N")},
          "\r\n") +
      testing::csv_row({{"TAPENUM", "4"},
                        {"NAME", "ÖSTRA VäGEN"},
                        {"ALBUM", "NATTåG"},
                        {"YEARREL", "0"},
                        {"REORDER", "N"}},
                       "\r\n");
  ASSERT_EQ(exported(w), changed);
  ASSERT_EQ(w.util("import --verbose '" + kMaster + "'"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: 4 albums already in the catalogue, skipped\n"
            "kvtrack-util: imported 0 albums; last tape number 4\n");
  EXPECT_NE(w.read("err.txt").find("line 4: already in the catalogue, skipped: KINO ROSS / BLUE "
                                   "RIDGE / KR-7"),
            std::string::npos)
      << w.read("err.txt");
  EXPECT_EQ(exported(w), changed);
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
  EXPECT_EQ(w.read("out.txt"), "kvtrack-util: check: the catalogue is sound\n");
  // The tape in hand, found by its numbers.
  ASSERT_EQ(w.util("find 'hrb 3042'"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "TAPE#  GROUP NAME    ALBUM NAME           ORDER#    YEAR  R\n"
            "    2  THE LANTERNS  HARBOUR LIGHTS       HRB 3042  1963  N\n"
            "    1  THE LANTERNS  HARBOUR LIGHTS MONO  HRB 3042  1964  N\n");
  ASSERT_EQ(w.util("find 1"), 0) << w.read("err.txt");  // no name or order number holds a 1
  EXPECT_EQ(w.read("out.txt"),
            "TAPE#  GROUP NAME    ALBUM NAME           ORDER#    YEAR  R\n"
            "    1  THE LANTERNS  HARBOUR LIGHTS MONO  HRB 3042  1964  N\n");
}

// An album deleted on the form keeps its release held: no later import brings it back. A copy
// bought since (a third row of a release held twice) comes in, and so does a release not held
// whose album has the names of one held.
TEST(CollectionImport, ADeletedAlbumStaysOutAndACopyBoughtSinceComesIn) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");
  ASSERT_EQ(w.program("Enter\nRight Enter \"2\" Enter Esc Esc End Enter\n" + std::string(kLeave)),
            0)
      << w.read("program.err");
  const std::string kept = exported(w);
  ASSERT_EQ(kept.find("\r\n2,"), std::string::npos) << kept;
  ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: 4 albums already in the catalogue, skipped\n"
            "kvtrack-util: imported 0 albums; last tape number 4\n");
  EXPECT_EQ(exported(w), kept);
  w.write("later.csv", testing::read_file(kMaster) +
                           collection_row("HRB 3042", "The Lanterns", "Harbour Lights", "7001") +
                           collection_row("KR-7", "Kino Ross", "Blue Ridge", "7004"));
  ASSERT_EQ(w.util("import later.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: 4 albums already in the catalogue, skipped\n"
            "kvtrack-util: imported 2 albums; last tape number 6\n");
  EXPECT_EQ(exported(w),
            kept + testing::csv_rows(
                       {testing::album(5, "THE LANTERNS", "HARBOUR LIGHTS", "HRB 3042", 1999, "N"),
                        testing::album(6, "KINO ROSS", "BLUE RIDGE", "KR-7", 1999, "N")},
                       "\r\n"));
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
}

// A release_id that is no release number is told and not remembered: the album is matched by its
// names at the next import, as an album typed on the form is; an empty one is not told.
TEST(CollectionImport, AReleaseIdThatIsNoNumberIsToldAndTheAlbumMatchedByNames) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  w.write("odd.csv", master_header() + collection_row("OD-1", "Odd Ids", "Lettered", "r71") +
                         collection_row("OD-2", "Odd Ids", "Empty", ""));
  ASSERT_EQ(w.util("import odd.csv"), 0) << w.read("err.txt");
  EXPECT_NE(w.read("err.txt").find("kvtrack-util: line 2: release_id \"r71\" is no release number: "
                                   "a later import does not know the album by it\n"),
            std::string::npos)
      << w.read("err.txt");
  EXPECT_EQ(w.read("err.txt").find("line 3:"), std::string::npos) << w.read("err.txt");
  const std::string first = exported(w);
  ASSERT_EQ(w.util("import odd.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: 2 albums already in the catalogue, skipped\n"
            "kvtrack-util: imported 0 albums; last tape number 2\n");
  EXPECT_EQ(exported(w), first);
}

// A catalogue imported before releases were kept holds none (no KVTRACK.RID): a collection
// export's rows are matched by their names, so its re-import adds nothing either.
TEST(CollectionImport, ACatalogueWithoutReleasesIsMatchedByNames) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");
  std::filesystem::remove(w.path("KVTRACK.RID"));
  const std::string first = exported(w);
  ASSERT_EQ(w.util("check"), 0) << w.read("out.txt");
  ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: 4 albums already in the catalogue, skipped\n"
            "kvtrack-util: imported 0 albums; last tape number 4\n");
  EXPECT_EQ(exported(w), first);
}

// ---- the release file, checked and repaired ----

// The release file's bytes, one changed by `change`, and the checksums that must still hold made
// to hold again when `reseal`.
void rewrite_release_file(const Workspace& w, const std::function<void(std::string&)>& change) {
  std::string bytes = w.read("KVTRACK.RID");
  change(bytes);
  w.write("KVTRACK.RID", bytes);
}

void reseal_entry(std::string& bytes, size_t index) {
  auto* entry = reinterpret_cast<uint8_t*>(bytes.data()) + release_layout::kFirstEntry +
                index * release_layout::kEntryBytes;
  bytes::put32(entry + release_layout::kEntryCrc, crc32(entry, release_layout::kEntryCrc));
}

// What goes wrong with KVTRACK.RID, what check says of it, what an import of the collection says
// (nothing when it goes on), and what repair says; after the repair, the catalogue checks sound
// and the collection's re-import adds nothing (an album whose release was dropped is matched by
// its names).
TEST(CollectionImport, CheckFindsWhatIsWrongWithTheReleaseFileAndRepairMendsIt) {
  struct Case {
    const char* what;
    std::function<void(const Workspace&)> spoil;
    std::string checked, import_refusal, repaired;
  };
  const std::string keeps = "; kvtrack-util repair keeps the release ids of the albums held";
  const Case cases[] = {
      {"an entry's checksum fails",
       [](const Workspace& w) {
         rewrite_release_file(w, [](std::string& b) {
           b[release_layout::kFirstEntry + release_layout::kEntryBytes +
             release_layout::kRelease] ^= 1;
         });
       },
       "KVTRACK.RID: 1 entry does not hold together" + keeps,
       "KVTRACK.RID: 1 entry does not hold together; kvtrack-util repair mends it",
       "KVTRACK.RID: 1 entry does not hold together; kept 3 release ids, dropped 1 that named no "
       "album held"},
      {"the header is cut short",
       [](const Workspace& w) { rewrite_release_file(w, [](std::string& b) { b.resize(30); }); },
       "KVTRACK.RID: the header does not hold together" + keeps,
       "KVTRACK.RID: the header does not hold together; kvtrack-util repair mends it",
       "KVTRACK.RID: the header does not hold together; kept 0 release ids"},
      {"the header's checksum fails, the entries whole",
       [](const Workspace& w) {
         rewrite_release_file(w, [](std::string& b) { b[release_layout::kCommitted] ^= 1; });
       },
       "KVTRACK.RID: the header does not hold together" + keeps,
       "KVTRACK.RID: the header does not hold together; kvtrack-util repair mends it",
       "KVTRACK.RID: the header does not hold together; kept 4 release ids"},
      {"an entry names an album under another tape number",
       [](const Workspace& w) {
         rewrite_release_file(w, [](std::string& b) {
           b[release_layout::kFirstEntry + release_layout::kTape] = 9;
           reseal_entry(b, 0);
         });
       },
       "KVTRACK.RID: 1 release id names no album imported under its tape number; kvtrack-util "
       "repair drops it",
       "", "KVTRACK.RID: kept 3 release ids, dropped 1 that named no album held"},
      {"a file of another catalogue",
       [](const Workspace& w) {
         Workspace other;
         ASSERT_EQ(other.util("init"), 0);
         ASSERT_EQ(other.util("import '" + kMaster + "'"), 0);
         w.write("KVTRACK.RID", other.read("KVTRACK.RID"));
       },
       "KVTRACK.RID: belongs to another catalogue; kvtrack-util repair empties it",
       "KVTRACK.RID belongs to another catalogue; kvtrack-util repair empties it",
       "KVTRACK.RID: belonged to another catalogue; kept 0 release ids, dropped 4 that named no "
       "album held"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    ASSERT_EQ(w.util("init"), 0);
    ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");
    const std::string albums = exported(w);
    c.spoil(w);
    EXPECT_EQ(w.util("check"), 1);
    EXPECT_EQ(w.read("out.txt"), c.checked + "\nkvtrack-util: check: 1 problem\n");
    const int imported = w.util("import '" + kMaster + "'");
    if (c.import_refusal.empty()) {
      EXPECT_EQ(imported, 0) << w.read("err.txt");
    } else {
      EXPECT_EQ(imported, 1);
      EXPECT_NE(w.read("err.txt").find("kvtrack-util: import refused: " + c.import_refusal + "\n"),
                std::string::npos)
          << w.read("err.txt");
    }
    EXPECT_EQ(exported(w), albums);
    EXPECT_EQ(w.util("repair"), 0) << w.read("out.txt");
    EXPECT_NE(w.read("out.txt").find("kvtrack-util: " + c.repaired + "\n"), std::string::npos)
        << w.read("out.txt");
    EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
    ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");
    EXPECT_EQ(exported(w), albums);
  }
}

// A KVTRACK.RID that is no file of releases (a directory, or a file of the user's that holds
// neither the file's magic nor one entry) is left alone: check says what it is, an import of a
// collection is refused and repair changes nothing of it; the plain format is still imported.
TEST(CollectionImport, AReleaseFileThatIsNoFileOfReleasesIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(const Workspace&)> make;
    std::string is;
  };
  const Case cases[] = {
      {"a directory",
       [](const Workspace& w) { std::filesystem::create_directory(w.path("KVTRACK.RID")); },
       "is not a regular file"},
      {"a text of the user's",
       [](const Workspace& w) { w.write("KVTRACK.RID", "release notes, not to be lost\n"); },
       "is not a file of release ids"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    ASSERT_EQ(w.util("init"), 0);
    c.make(w);
    const std::string text =
        w.has("KVTRACK.RID") && !std::filesystem::is_directory(w.path("KVTRACK.RID"))
            ? w.read("KVTRACK.RID")
            : "";
    EXPECT_EQ(w.util("check"), 1);
    EXPECT_EQ(w.read("out.txt"), "KVTRACK.RID " + c.is + "\nkvtrack-util: check: 1 problem\n");
    EXPECT_EQ(w.util("import '" + kMaster + "'"), 1);
    EXPECT_EQ(w.read("err.txt"), "kvtrack-util: import refused: KVTRACK.RID " + c.is + "\n");
    EXPECT_EQ(exported(w), kCsvHeader);
    w.write("plain.csv",
            kCsvHeader + testing::csv_row({{"NAME", "PLAIN"}, {"ALBUM", "ROW"}}, "\r\n"));
    EXPECT_EQ(w.util("import plain.csv"), 0) << w.read("err.txt");
    EXPECT_EQ(w.util("repair"), 1);
    EXPECT_NE(
        w.read("out.txt").find("kvtrack-util: KVTRACK.RID " + c.is + "; it is left as it is\n"),
        std::string::npos)
        << w.read("out.txt");
    if (!text.empty()) {
      EXPECT_EQ(w.read("KVTRACK.RID"), text);
    }
  }
}

// Init makes the four files and never KVTRACK.RID: one there, left by a catalogue whose other
// files are gone, is another catalogue's, and init makes none beside it.
TEST(CollectionImport, InitMakesNoCatalogueBesideTheReleasesOfAnother) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");
  for (const char* name : {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"}) {
    std::filesystem::remove(w.path(name));
  }
  EXPECT_EQ(w.util("init"), 1);
  EXPECT_EQ(w.read("err.txt"), "kvtrack-util: " + w.path("KVTRACK.RID").string() +
                                   " exists already; init makes a new catalogue only where there "
                                   "is none\n");
  EXPECT_FALSE(w.has("KVTRACK.DAT"));
}

// A release file of a newer version is a newer program's: every command that reads the catalogue
// refuses it by name and writes nothing.
TEST(CollectionImport, AReleaseFileOfANewerVersionIsRefusedByName) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");
  rewrite_release_file(w, [](std::string& b) {
    auto* header = reinterpret_cast<uint8_t*>(b.data());
    bytes::put16(header + frame::kVersion, kReleaseFileVersion + 1);
    bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
  });
  const std::string files = w.catalogue_bytes() + w.read("KVTRACK.RID");
  for (const char* command :
       {"check", "export", "find lanterns", "repair",
        "import '" KV_SOURCE_DIR "/tests/tools/fixtures/collection-master.csv'"}) {
    EXPECT_EQ(w.util(command), 255) << command;
    EXPECT_NE(w.read("err.txt").find("KVTRACK.RID was written by a newer KIVOTRACK (file version "
                                     "2; this program reads up to 1); it is left as it is"),
              std::string::npos)
        << command << ": " << w.read("err.txt");
  }
  EXPECT_EQ(w.catalogue_bytes() + w.read("KVTRACK.RID"), files);
}

}  // namespace
}  // namespace kv
