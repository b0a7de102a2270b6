// The form's help as a catalogue holds it, through the binaries: what F1 on the action menu says
// of ADD and of clearing a field, and what ADD then does; the catalogue's own KVTRACK.HLP, which
// init gives a new catalogue and never replaces, and which repair replaces only where an earlier
// release wrote it byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "data/help_file_text.h"
#include "engine/crc32.h"
#include "tests/reliability/workspace.h"
#include "tests/support/catalogue_dir.h"
#include "tests/support/form_keys.h"

namespace kv {
namespace {

using reliability::kCsvHeader;
using reliability::Workspace;

const std::string kHelpFile = KV_SOURCE_DIR "/data/KVTRACK.HLP";
const std::string kEarlier[] = {KV_SOURCE_DIR "/data/earlier/KVTRACK-1.HLP",
                                KV_SOURCE_DIR "/data/earlier/KVTRACK-2.HLP"};

// Whether a row of the n-th snap of a screen log holds `text`.
bool snap_shows(const std::string& log, int n, const std::string& text) {
  std::istringstream in(log);
  std::string line;
  int snap = 0;
  while (std::getline(in, line)) {
    if (line.rfind("=== snap", 0) == 0) {
      ++snap;
      continue;
    }
    if (line == "--- attr") continue;
    if (snap == n && line.find(text) != std::string::npos) return true;
  }
  return false;
}

// F1 on the action menu tells that ADD starts from the album on the form and how a field is
// cleared; and so it goes: after NEXT has shown an album, ADD offers the next tape number with
// that album's fields, Ctrl-Y clears the group name, and the album added is a new one, the one
// shown unchanged.
TEST(CatalogueHelp, AddStartsFromTheAlbumOnTheFormAsF1Says) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  w.write("one.csv", kCsvHeader + testing::csv_row({{"NAME", "THE LANTERNS"},
                                                    {"ALBUM", "HARBOUR LIGHTS"},
                                                    {"ORDERNUM", "HRB 3042"},
                                                    {"YEARREL", "1963"},
                                                    {"REORDER", "Y"}},
                                                   "\r\n"));
  ASSERT_EQ(w.util("import one.csv"), 0) << w.read("err.txt");
  ASSERT_EQ(w.program("Enter F1 snap Esc\n"
                      "Right Right Enter\n"  // NEXT: tape 1 on the form
                      "Home Enter snap\n"    // ADD
                      + testing::form_entry_keys(
                            {{"NAME", "Ctrl-Y snap " + testing::typed("KINO ROSS")}}) +
                      " Ctrl-Enter\nCtrl-Esc End Enter\n"),
            0)
      << w.read("program.err");
  const std::string log = w.read("screen.log");
  for (const char* said : {"ADD       start a new album; it gets the next tape number and starts",
                           "from the album on the form: each field keeps what it shows",
                           "(Ctrl-Y clears a field before a new name is typed in it)",
                           "An ADD never changes the album it starts from: it adds another."}) {
    EXPECT_TRUE(snap_shows(log, 1, said)) << said;
  }
  EXPECT_TRUE(snap_shows(log, 2, "Tape Number   :            2")) << log;
  EXPECT_TRUE(snap_shows(log, 2, "Group Name    : THE LANTERNS")) << log;
  EXPECT_TRUE(snap_shows(log, 2, "Album Name    : HARBOUR LIGHTS")) << log;
  EXPECT_TRUE(snap_shows(log, 3, "Group Name    :                ")) << log;
  ASSERT_EQ(w.util("export --order record"), 0);
  EXPECT_EQ(
      w.read("out.txt"),
      kCsvHeader + testing::csv_rows(
                       {testing::album(1, "THE LANTERNS", "HARBOUR LIGHTS", "HRB 3042", 1963, "Y"),
                        testing::album(2, "KINO ROSS", "HARBOUR LIGHTS", "HRB 3042", 1963, "Y")},
                       "\r\n"));
}

// Init gives a new catalogue this release's help file, where the directory has none; a help file
// of the user's there is the catalogue's own and stays byte for byte.
TEST(CatalogueHelp, InitGivesEachCatalogueItsOwnHelpFileAndNeverReplacesOne) {
  Workspace fresh, own;
  ASSERT_EQ(fresh.util("init"), 0) << fresh.read("err.txt");
  EXPECT_EQ(fresh.read("KVTRACK.HLP"), testing::read_file(kHelpFile));
  const std::string mine = "KIVOTRACK HELP FILE\n[ACTION]\nOur own words.\n";
  own.write("KVTRACK.HLP", mine);
  ASSERT_EQ(own.util("init"), 0) << own.read("err.txt");
  EXPECT_EQ(own.read("KVTRACK.HLP"), mine);
  EXPECT_FALSE(own.has("KVTRACK.HLP.NEW"));
}

// Repair replaces a help file that an earlier release wrote, byte for byte, and says so; it
// writes one where there is none; any other is left as it is, without a word.
// The help text this release gives every catalogue it makes, by its checksum. Repair can replace a
// help file only with a text it knows as an earlier release's, so a text that has gone out in a
// release is kept byte for byte in data/earlier/ before it is changed: when this fails, the text
// was changed; if the one before went out in a release, keep it there (data/CMakeLists.txt,
// data/help_file_text.h, tools/catalogue_help.cpp), then put the new checksum here.
TEST(CatalogueHelp, TheHelpTextOfThisReleaseIsTheOneItsCataloguesHold) {
  EXPECT_EQ(crc32(kHelpFileText.data(), kHelpFileText.size()), 0xa7f66b55u)
      << "data/KVTRACK.HLP changed: keep the text that went out in data/earlier/ first";
}

TEST(CatalogueHelp, RepairReplacesOnlyAHelpFileAnEarlierReleaseWrote) {
  const std::string current = testing::read_file(kHelpFile);
  const std::string replaced =
      "kvtrack-util: KVTRACK.HLP: the help texts of an earlier release, replaced by this "
      "release's\n";
  struct Case {
    const char* what;
    std::function<void(const Workspace&)> put;
    std::string told;  // "" for nothing
    bool becomes_current;
  };
  const Case cases[] = {
      {"the first help file",
       [](const Workspace& w) { w.write("KVTRACK.HLP", testing::read_file(kEarlier[0])); },
       replaced, true},
      {"release 1.0.0's",
       [](const Workspace& w) { w.write("KVTRACK.HLP", testing::read_file(kEarlier[1])); },
       replaced, true},
      {"this release's", [](const Workspace&) {}, "", true},
      {"release 1.0.0's, one word changed",
       [](const Workspace& w) {
         std::string text = testing::read_file(kEarlier[1]);
         text.replace(text.find("Enter picks"), 11, "Enter takes");
         w.write("KVTRACK.HLP", text);
       },
       "", false},
      {"release 1.0.0's, a line added",
       [](const Workspace& w) {
         w.write("KVTRACK.HLP", testing::read_file(kEarlier[1]) + "our note\n");
       },
       "", false},
      {"none", [](const Workspace& w) { std::filesystem::remove(w.path("KVTRACK.HLP")); },
       "kvtrack-util: KVTRACK.HLP: missing; this release's help texts written\n", true},
      {"a directory",
       [](const Workspace& w) {
         std::filesystem::remove(w.path("KVTRACK.HLP"));
         std::filesystem::create_directory(w.path("KVTRACK.HLP"));
       },
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    ASSERT_EQ(w.util("init"), 0);
    c.put(w);
    const std::string before =
        std::filesystem::is_directory(w.path("KVTRACK.HLP")) ? "" : w.read("KVTRACK.HLP");
    ASSERT_EQ(w.util("repair"), 0) << w.read("out.txt") << w.read("err.txt");
    const std::string out = w.read("out.txt");
    if (c.told.empty()) {
      EXPECT_EQ(out.find("KVTRACK.HLP"), std::string::npos) << out;
    } else {
      EXPECT_NE(out.find(c.told), std::string::npos) << out;
    }
    if (c.becomes_current) {
      EXPECT_EQ(w.read("KVTRACK.HLP"), current);
    } else if (!before.empty()) {
      EXPECT_EQ(w.read("KVTRACK.HLP"), before);
    } else {
      EXPECT_TRUE(std::filesystem::is_directory(w.path("KVTRACK.HLP")));
    }
    EXPECT_FALSE(w.has("KVTRACK.HLP.NEW"));
  }
}

}  // namespace
}  // namespace kv
