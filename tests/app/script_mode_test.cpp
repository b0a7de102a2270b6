// kvtrack --script as outside scripts use it: the binary, its screen log and its exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/catalogue_dir.h"
#include "tests/support/drawings.h"
#include "tests/support/form_keys.h"

namespace kv {
namespace {

using testing::CatalogueDir;
using testing::run_command;

const std::string kProgram = std::string(KV_BINARY_DIR) + "/kvtrack";

// One snap block of the screen log. The vectors count from 0 while the tests name screen rows from
// 1, so row 7 is attr[6]. The last three fields keep their whole line, label included, as in
// "border 12".
struct Snap {
  std::vector<std::string> text;  // 25 rows
  std::vector<std::string> attr;  // 25 rows of 160 hex digits
  std::string cursor, border, beeps;
};

// Parses a screen log; fails the test on any line out of place.
std::vector<Snap> parse_log(const std::string& log) {
  // The checks in here are EXPECT, since ASSERT needs a function that returns void; parsing goes
  // on after a mismatch, and callers check the number of snaps themselves.
  std::vector<Snap> snaps;
  std::istringstream in(log);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Snaps must be numbered 1, 2, 3 without a gap, so a lost or repeated block fails here.
    EXPECT_EQ(line, "=== snap " + std::to_string(++number));
    Snap s;
    // The row count is tested before getline, so the loop stops after 25 rows without reading the
    // marker line that follows them.
    for (int r = 0; r < 25 && std::getline(in, line); ++r) s.text.push_back(line);
    std::getline(in, line);
    EXPECT_EQ(line, "--- attr");
    for (int r = 0; r < 25 && std::getline(in, line); ++r) {
      // Two hex digits for each of the 80 columns make 160.
      EXPECT_EQ(line.size(), 160u);
      EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos);
      s.attr.push_back(line);
    }
    std::getline(in, s.cursor);
    std::getline(in, s.border);
    std::getline(in, s.beeps);
    snaps.push_back(s);
  }
  return snaps;
}

std::string run_script(const std::string& script, int* status) {
  // The name is relative, so a test needs its CatalogueDir before it calls this: the script is
  // then written, and the program run, in that directory.
  testing::write_file("keys.txt", script);
  return run_command(kProgram + " --script keys.txt", status);
}

// Rows and columns count from 1 and both end columns are included. Columns 21 to 23 start at digit
// 40 and take 6 digits, which gives three cells such as "0c0c0c".
std::string attrs(const Snap& s, int row, int first_col, int last_col) {
  return s.attr[row - 1].substr((first_col - 1) * 2, (last_col - first_col + 1) * 2);
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ScriptMode, MainMenuSnapsAndExitToDos) {
  CatalogueDir dir;
  int status = -1;
  std::string log = run_command(
      "printf 'snap Down Down snap End Enter' | " + kProgram + " --script /dev/stdin", &status);
  EXPECT_EQ(status, 0);
  auto snaps = parse_log(log);
  // ASSERT, because the lines below index both snaps and must not run when one is absent.
  ASSERT_EQ(snaps.size(), 2u);
  for (int r = 1; r <= 25; ++r)
    EXPECT_EQ(snaps[0].text[r - 1], testing::kMainMenuDrawing[r - 1]) << r;
  EXPECT_EQ(snaps[0].attr[0], repeated("58", 80));
  EXPECT_EQ(attrs(snaps[0], 7, 21, 23), "0c0c0c");
  EXPECT_EQ(attrs(snaps[0], 9, 36, 44), repeated("09", 9));
  // The highlight is told by attribute alone: 68 lies on choice 1 in the first snap, and the same
  // 23 cells must be back to 0e in the second, so a highlight that moved without being erased
  // fails.
  EXPECT_EQ(attrs(snaps[0], 12, 29, 51), repeated("68", 23));  // choice 1 highlighted
  EXPECT_EQ(attrs(snaps[1], 12, 29, 51), repeated("0e", 23));
  EXPECT_EQ(attrs(snaps[1], 15, 28, 52), repeated("68", 25));  // choice 3 after Down Down
  EXPECT_EQ(snaps[0].border, "border 12");
  EXPECT_EQ(snaps[0].beeps, "beeps 0");
  // Only the label is checked; the cursor's position is left open.
  EXPECT_EQ(snaps[0].cursor.rfind("cursor ", 0), 0u);
}

TEST(ScriptMode, UpdateFormFirstSnapIsTheDrawingWithAddHighlighted) {
  CatalogueDir dir;
  int status = -1;
  auto snaps = parse_log(run_script("Enter snap", &status));
  EXPECT_EQ(status, 2);  // the script ran out on the form: a last snap, then status 2
  ASSERT_EQ(snaps.size(), 2u);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(snaps[0].text[r - 1], testing::kFormDrawing[r - 1]) << r;
  EXPECT_EQ(attrs(snaps[0], 6, 17, 19), "484848");
  EXPECT_EQ(attrs(snaps[0], 6, 20, 22), "0c0c0c");
  EXPECT_EQ(attrs(snaps[0], 2, 4, 27), repeated("09", 24));
  // No key comes between the script's own snap and the one added when it ran out, so both must
  // show the same text.
  EXPECT_EQ(snaps[0].text, snaps[1].text);
}

TEST(ScriptMode, ScreenLogGoesToTheNamedFile) {
  CatalogueDir dir;
  int status = -1;
  testing::write_file("keys.txt", "snap Esc snap End Enter");
  std::string out = run_command(kProgram + " --script keys.txt --screen-log screen.log", &status);
  EXPECT_EQ(status, 0);
  // With the log sent to a file, nothing of it may appear on standard output as well.
  EXPECT_EQ(out, "");
  auto snaps = parse_log(testing::read_file("screen.log"));
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snaps[1].beeps, "beeps 1");  // Esc on the main menu beeps
}

TEST(ScriptMode, BadScriptsAreRefusedWithStatus2) {
  CatalogueDir dir;
  struct Case {
    std::string command;
    std::string message;
  };
  const Case cases[] = {
      {"printf 'Down\\nDwn' | " + kProgram + " --script - 2>&1",
       "line 2: unknown key name \"Dwn\""},
      {"printf '\"open' | " + kProgram + " --script - 2>&1", "unterminated quoted string"},
      {kProgram + " --script /nonexistent/keys 2>&1", "cannot read the script"},
  };
  for (const Case& c : cases) {
    int status = -1;
    std::string out = run_command(c.command, &status);
    EXPECT_EQ(status, 2) << c.command;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.command << "\n" << out;
  }
}

// Both forms of a value, in any order; every refusal in one line and the usage line, status 2.
TEST(ScriptMode, EveryFormOfTheCommandLine) {
  CatalogueDir dir;
  testing::write_file("keys.txt", "snap End Enter");
  const struct {
    const char* arguments;
    int status;
    const char* refusal;  // the line before "Try 'kvtrack --help'."; nullptr: a run, with a log
  } cases[] = {
      {"--script keys.txt --screen-log screen.log", 0, nullptr},
      {"--script=keys.txt --screen-log=screen.log", 0, nullptr},
      {"--screen-log=screen.log --script keys.txt", 0, nullptr},
      {"--no-such-option", 2, "unknown option --no-such-option"},
      {"--frobnicate --script keys.txt", 2, "unknown option --frobnicate"},
      {"-x", 2, "unknown option -x"},
      {"--scr keys.txt", 2, "unknown option --scr"},
      {"--script", 2, "--script needs a file name"},
      {"--script keys.txt --screen-log", 2, "--screen-log needs a file name"},
      {"--screen-log screen.log", 2, "--screen-log goes with --script"},
      {"--help=yes", 2, "--help takes no value"},
      {"keys.txt", 2, "unexpected argument keys.txt"},
  };
  for (const auto& c : cases) {
    // A log left by the row before would otherwise pass for this row's own.
    std::filesystem::remove("screen.log");
    int status = -1;
    std::string out = run_command(kProgram + " " + c.arguments + " 2>&1", &status);
    EXPECT_EQ(status, c.status) << c.arguments;
    if (c.refusal) {
      // The whole output is compared, with standard error merged in, so a refusal that also
      // printed a screen or a second message fails.
      EXPECT_EQ(out, "kvtrack: " + std::string(c.refusal) + "\nTry 'kvtrack --help'.\n")
          << c.arguments;
    } else {
      EXPECT_EQ(out, "") << c.arguments;
      EXPECT_EQ(parse_log(testing::read_file("screen.log")).size(), 1u) << c.arguments;
    }
  }
  for (const char* help : {"--help", "-h"}) {
    int status = -1;
    // rfind from position 0 can match only at the start, so the usage line must come first.
    EXPECT_EQ(run_command(kProgram + " " + help, &status).rfind("Usage: kvtrack [--script", 0), 0u);
    EXPECT_EQ(status, 0);
  }
}

TEST(ScriptMode, FallbackKeysActAsCtrlEnterAndCtrlEsc) {
  CatalogueDir dir;
  int status = -1;
  // Ctrl-J has to store the album and F10 has to leave the form. If F10 did not, the script would
  // run out and the status would be 2, not 0.
  run_script("Enter Enter " +
                 testing::form_entry_keys(
                     {{"NAME", testing::typed("g")}, {"ALBUM", testing::typed("a")}}) +
                 " Ctrl-J F10 End Enter",
             &status);
  EXPECT_EQ(status, 0);
  // The header and exactly one row are expected, so an ADD that was not stored, or stored twice,
  // fails. The values given as g and a come back in capitals.
  EXPECT_EQ(dir.export_csv(),
            testing::csv_header() + testing::csv_rows({testing::album(1, "G", "A", "", 0, "Y")}));
}

}  // namespace
}  // namespace kv
