// A collection kept elsewhere as the master copy and imported again and again, through the
// binaries as the collector runs them: the reorder mark every album gets, and what the form then
// does with it.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/reliability/workspace.h"
#include "tests/support/catalogue_dir.h"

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
  return "Right Enter \"" + std::to_string(tape) +
         "\" Enter snap Enter Enter Enter Enter Enter Ctrl-Enter\n";
}
constexpr const char* kLeave = "Ctrl-Esc End Enter\n";

TEST(CollectionImport, ImportedAlbumsShowNAndAnEnterThroughModifyKeepsIt) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  ASSERT_EQ(w.util("import '" + kMaster + "'"), 0) << w.read("err.txt");  // tapes 1 to 4
  w.write("plain.csv", kCsvHeader + ",PLAIN ROW,NO MARK,,,\r\n");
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
  EXPECT_EQ(exported(w), kCsvHeader +
                             "1,THE LANTERNS,HARBOUR LIGHTS,HRB 3042,1963,N\r\n"
                             "2,THE LANTERNS,HARBOUR LIGHTS,HRB 3042,1963,N\r\n"
                             "3,KINO ROSS,BLUE RIDGE,KR-7,1991,N\r\n"
                             "4,ÖSTRA VäGEN,NATTåG,,0,N\r\n"
                             "5,PLAIN ROW,NO MARK,,0,N\r\n"
                             "6,EARLIER,IMPORT,,0,Y\r\n");
}

// Whatever mark the form stores, export writes and import takes back: the catalogue made anew
// from its export holds the same albums, mark for mark; an empty mark comes in as N.
TEST(CollectionImport, ThePlainExportsRoundTripHoldsForEveryMarkTheFormStores) {
  Workspace w, copy;
  ASSERT_EQ(w.util("init"), 0);
  w.write("in.csv",
          kCsvHeader + "1,MARKED,Y,,1990,Y\r\n2,NOT MARKED,N,,1991,n\r\n3,EMPTY,MARK,,,\r\n");
  ASSERT_EQ(w.util("import in.csv"), 0) << w.read("err.txt");
  const std::string first = exported(w);
  EXPECT_EQ(first, kCsvHeader +
                       "1,MARKED,Y,,1990,Y\r\n"
                       "2,NOT MARKED,N,,1991,N\r\n"
                       "3,EMPTY,MARK,,0,N\r\n");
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
  w.write("more.csv", kCsvHeader + ",FOURTH,T,,,\r\n");
  ASSERT_EQ(w.util("import more.csv"), 0) << w.read("err.txt");
  ASSERT_EQ(w.util("repair"), 0) << w.read("out.txt");
  EXPECT_EQ(exported(w), kCsvHeader +
                             "1,FIRST,T,,0,\r\n"
                             "2,SECOND,T,,0,N\r\n"
                             "3,THIRD,T,,0,\r\n"
                             "4,FOURTH,T,,0,N\r\n");
}

}  // namespace
}  // namespace kv
