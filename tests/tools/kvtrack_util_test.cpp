// kvtrack-util as the user runs it: the binary in a directory of its own, its output and its
// exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "data/record_access.h"
#include "kivotrack_version.h"
#include "platform/program_end.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/csv_rows.h"
#include "tests/support/workspace.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

using Result = testing::ToolRun;
using testing::Workspace;

// The header line with CRLF line ends, as the export writes it. It serves both as the head of the
// files to import and as the whole expected export of a catalogue with no albums.
const std::string kHeader = testing::csv_header("\r\n");

// Runs init twice in one directory: the first run must make all five files, the second must stop
// with status 1 and leave the album file as it was.
TEST(KvtrackUtil, InitMakesAnEmptyCatalogueOnceAndNeverOverwrites) {
  Workspace w;
  Result r = w.tool("init");
  ASSERT_EQ(r.status, 0) << r.err;
  for (auto name : {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT", "KVTRACK.HLP"}) {
    EXPECT_TRUE(fs::exists(w.path(name))) << name;
  }
  // Read between the two runs of init, so that the comparison below shows what the second run did
  // to the file. An album file made anew from nothing might look the same, which is why the status
  // and the message are tested too.
  std::string before = w.read("KVTRACK.DAT");
  r = w.tool("init");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists already"), std::string::npos);
  EXPECT_EQ(w.read("KVTRACK.DAT"), before);
  // The header alone means that the catalogue can be read and holds no album; a failed export
  // would not print it.
  EXPECT_EQ(w.tool("export").out, kHeader);
  EXPECT_EQ(w.tool("check").status, 0);
}

// Asking for help or the version ends with 0, while a missing or unknown command, a missing
// operand, a bad value or a surplus word ends with 2. Failures in the work itself have status 1 in
// the tests below, so a script can tell the two apart.
TEST(KvtrackUtil, UsageHelpAndVersion) {
  Workspace w;
  const std::pair<const char*, int> cases[] = {
      {"--help", 0}, {"--version", 0},           {"", 2},           {"frobnicate", 2},
      {"import", 2}, {"export --order size", 2}, {"check extra", 2}};
  for (const auto& [args, status] : cases) EXPECT_EQ(w.tool(args).status, status) << args;
  EXPECT_NE(
      w.tool("--help").out.find("import [--from kivotrack|discogs] [--dry-run] [--keep-case]"),
      std::string::npos);
  // The whole output is compared, so the version line must stand alone. KV_VERSION is a string
  // literal that the preprocessor sets between its neighbours.
  EXPECT_EQ(w.tool("--version").out, "kvtrack-util (KIVOTRACK) " KV_VERSION "\n");
}

// Every command line form a user may write: values apart or after "=", -C (or --directory)
// before or after the command, options before or after the operands. Run one after another on
// a catalogue in the subdirectory "cat", from its parent.
TEST(KvtrackUtil, EveryCommandTakesBothFormsOfAValueAndTheDirectoryAnywhere) {
  Workspace w;
  fs::create_directory(w.path("cat"));
  // A second catalogue beside "cat", so that a command which takes the wrong directory shows it by
  // the wrong albums.
  fs::create_directory(w.path("other"));
  // Neither row has a tape number, so they are numbered in file order: Zappa becomes 1 and ABBA 2.
  // Name order is then the reverse of record order, and an export that ignored --order would fail
  // one of the two expectations. The names are in mixed case to show the capitals that import
  // makes without --keep-case.
  w.write(
      "albums.csv",
      kHeader +
          testing::csv_row(
              {{"NAME", "Zappa"}, {"ALBUM", "Apostrophe"}, {"YEARREL", "1974"}, {"REORDER", "N"}},
              "\r\n") +
          testing::csv_row({{"NAME", "ABBA"},
                            {"ALBUM", "Gold"},
                            {"ORDERNUM", "X1"},
                            {"YEARREL", "1992"},
                            {"REORDER", "Y"}},
                           "\r\n"));
  // Copied under a short name into the workspace, since the table below names its files relative
  // to the directory the tool runs in.
  fs::copy_file(KV_SOURCE_DIR "/tests/tools/fixtures/collection-export.csv",
                w.path("collection.csv"));
  const std::string by_record =
      kHeader + testing::csv_rows({testing::album(1, "ZAPPA", "APOSTROPHE", "", 1974, "N"),
                                   testing::album(2, "ABBA", "GOLD", "X1", 1992, "Y")},
                                  "\r\n");
  const std::string by_name =
      kHeader + testing::csv_rows({testing::album(2, "ABBA", "GOLD", "X1", 1992, "Y"),
                                   testing::album(1, "ZAPPA", "APOSTROPHE", "", 1974, "N")},
                                  "\r\n");
  // The order of the rows matters, as each works on what the earlier ones left. The dry run comes
  // before the first export of "cat", which must still be the header alone; the real import
  // follows, and the exports and finds after it rely on its two albums.
  const struct {
    const char* arguments;
    int status;
    // An empty string here is an expectation like any other: the command must print nothing on
    // standard output.
    std::string out;  // all of standard output; "*" for anything
  } runs[] = {
      {"-C cat init", 0, "kvtrack-util: new empty catalogue in " + w.path("cat").string() + "\n"},
      {"init --directory=other", 0,
       "kvtrack-util: new empty catalogue in " + w.path("other").string() + "\n"},
      {"import albums.csv --dry-run -C cat", 0, "*"},
      {"export --directory cat", 0, kHeader},
      {"import --from=kivotrack albums.csv -C cat", 0, "*"},
      {"export --order=record -C cat", 0, by_record},
      {"export -C cat --order record", 0, by_record},
      {"-C cat export --order=name", 0, by_name},
      {"-Ccat export", 0, by_name},
      {"export -C cat", 0, by_name},
      {"--directory=other export -C cat", 0, by_name},  // the later one counts
      {"-C other import --from=discogs --verbose collection.csv", 0, "*"},
      {"find -C cat abba", 0,
       "TAPE#  GROUP NAME  ALBUM NAME  ORDER#  YEAR  R\n"
       "    2  ABBA        GOLD        X1      1992  Y\n"},
      {"find abba --directory=cat", 0, "*"},
      {"-C cat find -- -x", 1, ""},  // looked for, and not found
      {"find -C cat -", 0, ""},      // the TEXTs of standard input: none here
      {"check -C cat", 0, "kvtrack-util: check: the catalogue is sound\n"},
      {"repair --directory cat", 0, "*"},
      {"-C other check", 0, "kvtrack-util: check: the catalogue is sound\n"},
      {"preview --text -C cat", 1, ""},  // the default stream is the catalogue's, and not there
  };
  // A wrong status does not stop the loop, so one failure early in the table, such as an init that
  // made nothing, can bring on failures in the rows after it. Look at the first one reported.
  for (const auto& r : runs) {
    Result result = w.tool(r.arguments);
    EXPECT_EQ(result.status, r.status) << r.arguments << "\n" << result.err;
    if (r.out != "*") {
      EXPECT_EQ(result.out, r.out) << r.arguments;
    }
  }
  // The table accepts any output from the discogs import, so this looks for one album group of the
  // fixture in "other". It shows both that the rows were read and that -C led them to the right
  // catalogue.
  EXPECT_NE(w.tool("export -C other").out.find("TIKHAYA GAVAN'"), std::string::npos);
  // The table compares standard output only, so the reason for the preview's status 1 is tested
  // here. The path in the message begins with the directory as the user gave it, "cat", not with
  // an absolute path.
  EXPECT_NE(w.tool("preview --text -C cat").err.find("cannot read cat/KVTRACK.PRN"),
            std::string::npos);
}

// A refusal is one line and the usage line on standard error, status 2, nothing written.
TEST(KvtrackUtil, EveryCommandRefusesWhatItDoesNotTake) {
  // The catalogue is made first and albums.csv is a file that could be imported, so a refused
  // command has something it could have changed.
  Workspace w;
  ASSERT_EQ(w.tool("init").status, 0);
  w.write(
      "albums.csv",
      kHeader +
          testing::csv_row(
              {{"NAME", "Zappa"}, {"ALBUM", "Apostrophe"}, {"YEARREL", "1974"}, {"REORDER", "N"}},
              "\r\n"));
  // Only import and preview, which take a FILE, give this hint. The message of find speaks of a
  // TEXT instead, and commands without such an operand give no hint at all.
  const std::string file_hint = " (put -- before a FILE that begins with -)";
  // Each second value is the text between the program name and the end of the line. Two cases are
  // easy to misread: in "import --from albums.csv" the file name is taken as the value of --from
  // and refused as such, and "--verb" is unknown because a shortened --verbose is not accepted.
  const std::pair<const char*, std::string> refusals[] = {
      {"--no-such-option", "unknown option --no-such-option"},
      {"init --no-such-option", "init: unknown option --no-such-option"},
      {"import --no-such-option albums.csv", "import: unknown option --no-such-option" + file_hint},
      {"export --no-such-option", "export: unknown option --no-such-option"},
      {"find --no-such-option abba",
       "find: unknown option --no-such-option (put -- before a TEXT that begins with -)"},
      {"check --no-such-option", "check: unknown option --no-such-option"},
      {"repair --no-such-option", "repair: unknown option --no-such-option"},
      {"preview --no-such-option --text", "preview: unknown option --no-such-option" + file_hint},
      {"", "no command given"},
      {"frobnicate", "unknown command: frobnicate"},
      {"-C", "-C needs a directory"},
      {"export -C", "export: -C needs a directory"},
      {"--version=1", "--version takes no value"},
      {"import albums.csv --verb", "import: unknown option --verb" + file_hint},
      {"import --from=bogus albums.csv", "import: --from takes kivotrack or discogs"},
      {"import --from albums.csv", "import: --from takes kivotrack or discogs"},
      {"import --dry-run=yes albums.csv", "import: --dry-run takes no value"},
      {"import", "import: missing FILE"},
      {"import albums.csv more.csv", "import: unexpected argument more.csv"},
      {"export --order=size", "export: --order takes name or record"},
      {"export --order", "export: --order takes name or record"},
      {"export name", "export: unexpected argument name"},
      {"find", "find: missing TEXT"},
      {"find ABBA Gold", "find: unexpected argument Gold (quote a TEXT with blanks in it)"},
      {"check extra", "check: unexpected argument extra"},
      {"preview --paper=b5 --pdf x.pdf", "preview: --paper takes letter or a4"},
  };
  // The album file and the control file joined into one string, so that a single comparison covers
  // both.
  const std::string catalogue = w.read("KVTRACK.DAT") + w.read("CONTROL.DAT");
  for (const auto& [arguments, refusal] : refusals) {
    Result r = w.tool(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_EQ(r.out, "") << arguments;
    // Compared as a whole and not searched, so a second message or a full usage text after the
    // refusal would fail.
    EXPECT_EQ(r.err, "kvtrack-util: " + refusal + "\nTry 'kvtrack-util --help'.\n") << arguments;
  }
  EXPECT_EQ(w.read("KVTRACK.DAT") + w.read("CONTROL.DAT"), catalogue);
}

// Every command answers --help (or -h), whatever else its words hold, with its own usage: its
// forms, what it does, each of its options, within 80 columns; nothing is read or written. After
// "--" the word is a TEXT like any other.
TEST(KvtrackUtil, EveryCommandAnswersHelpWithItsOwnUsage) {
  Workspace w;
  ASSERT_EQ(w.tool("init").status, 0);
  const std::string catalogue = w.read("KVTRACK.DAT") + w.read("CONTROL.DAT");
  // One entry for each command, with the options that its own usage must list. An empty list means
  // that only the common -C line is looked for. A new option of a command should be added here, or
  // nothing notices its absence from the help.
  const struct {
    const char* command;
    std::vector<const char*> options;  // each named in its usage
  } commands[] = {
      {"init", {}},
      {"import",
       {"--from kivotrack|discogs", "--dry-run", "--keep-case", "--keep-duplicates", "--verbose"}},
      {"export", {"--order name|record"}},
      {"find", {}},
      {"check", {}},
      {"repair", {}},
      {"preview", {"--pdf OUT.pdf", "--paper letter|a4", "--text"}},
  };
  for (const auto& c : commands) {
    const std::string name = c.command;
    // Help is asked for in the long and the short form, after a -C, after an unknown option and
    // after surplus words. The last two would be refused with status 2 if the tool reported errors
    // before it looked for the help option.
    for (const std::string& asked : {name + " --help", name + " -h", "-C . " + name + " --help",
                                     name + " --no-such-option --help", name + " a b c -h"}) {
      Result r = w.tool(asked);
      EXPECT_EQ(r.status, 0) << asked << "\n" << r.err;
      EXPECT_EQ(r.err, "") << asked;
      // rfind with position 0 can match only at the very start, so this tests that the output
      // begins with the usage line of this command.
      EXPECT_EQ(r.out.rfind("Usage: kvtrack-util [-C DIRECTORY] " + name, 0), 0u) << asked << "\n"
                                                                                  << r.out;
      for (const char* option : c.options) {
        // The two blanks before the option ask for an entry in the indented list; the same word in
        // the usage line after a single blank or a bracket does not count.
        EXPECT_NE(r.out.find("  " + std::string(option)), std::string::npos)
            << asked << ": " << option;
      }
      EXPECT_NE(r.out.find("-C, --directory DIRECTORY"), std::string::npos) << asked;
      std::istringstream lines(r.out);
      for (std::string line; std::getline(lines, line);) {
        // size() counts bytes, so a character outside ASCII would count as more than one column.
        EXPECT_LE(line.size(), 80u) << asked << ": " << line;
      }
    }
  }
  Result text = w.tool("find -- --help");
  EXPECT_EQ(text.status, 1) << text.err;  // looked for, and not found
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(w.read("KVTRACK.DAT") + w.read("CONTROL.DAT"), catalogue);
}

// No init is run here, so the directory is empty. Most of the tool's failures end with 1, but an
// export that cannot open the album file ends with 255 and tells the error, the full path and the
// DOS error on three lines.
TEST(KvtrackUtil, WithoutACatalogueTheToolStopsWith255) {
  Workspace w;
  Result r = w.tool("export");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "kvtrack-util: FILE NOT FOUND\nkvtrack-util: " + w.path("KVTRACK.DAT").string() +
                       "\nkvtrack-util: DOS ERROR: FILE NOT FOUND\n");
  // Check takes the missing catalogue as something it has found, and ends with its ordinary status
  // 1 instead of 255.
  EXPECT_EQ(w.tool("check").status, 1);
}

// Follows four rows through import and export. Numbers: the first row has none and gets 1, the
// second brings 40, the third has none and gets 41, the last brings 7. Values: "+12" comes back as
// 12, an empty year as 0 and an empty REORDER as N.
TEST(KvtrackUtil, ImportConvertsQuotesTextAndNumbersAndTheCounter) {
  Workspace w;
  ASSERT_EQ(w.tool("init").status, 0);
  // The file begins with a UTF-8 byte order mark, which must not become part of the first column's
  // name. The third row leaves its line end to csv_row's default while the others ask for CRLF.
  // Quoted fields hold a comma and doubled quotes.
  w.write("in.csv",
          "\xEF\xBB\xBF" + kHeader +
              testing::csv_row({{"NAME", "ABBA"},
                                {"ALBUM", "Gold"},
                                {"ORDERNUM", "X1"},
                                {"YEARREL", "1992"},
                                {"REORDER", "N"}},
                               "\r\n") +
              testing::csv_row({{"TAPENUM", "40"},
                                {"NAME", "\"Beatles, The\""},
                                {"ALBUM", "\"Abbey \"\"Road\"\"\""},
                                {"YEARREL", "1969"},
                                {"REORDER", "Y"}},
                               "\r\n") +
              testing::csv_row({{"NAME", "Mot\xC3\xB6rhead"}, {"ALBUM", "\"Two, Lines\""}}) +
              testing::csv_row({{"TAPENUM", "7"},
                                {"NAME", "\xE2\x96\x91\xE2\x96\x92"},
                                {"ALBUM", "\xCE\xB1\xC3\x9F"},
                                {"YEARREL", "+12"}},
                               "\r\n"));
  // With --keep-case the names must come back letter for letter, the ones outside ASCII included.
  Result r = w.tool("import --keep-case in.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("importing"), std::string::npos);  // no progress bar off a terminal
  // Record order is the order of the file, so the album numbered 7 comes last, after 40 and 41.
  EXPECT_EQ(w.tool("export --order record").out,
            kHeader + testing::csv_rows({testing::album(1, "ABBA", "Gold", "X1", 1992)}, "\r\n") +
                testing::csv_row({{"TAPENUM", "40"},
                                  {"NAME", "\"Beatles, The\""},
                                  {"ALBUM", "\"Abbey \"\"Road\"\"\""},
                                  {"YEARREL", "1969"},
                                  {"REORDER", "Y"}},
                                 "\r\n") +
                testing::csv_row({{"TAPENUM", "41"},
                                  {"NAME", "Mot\xC3\xB6rhead"},
                                  {"ALBUM", "\"Two, Lines\""},
                                  {"YEARREL", "0"},
                                  {"REORDER", "N"}},
                                 "\r\n") +
                testing::csv_row({{"TAPENUM", "7"},
                                  {"NAME", "\xE2\x96\x91\xE2\x96\x92"},
                                  {"ALBUM", "\xCE\xB1\xC3\x9F"},
                                  {"YEARREL", "12"},
                                  {"REORDER", "N"}},
                                 "\r\n"));
  // The counter moved past every tape number imported.
  w.write("more.csv", kHeader + testing::csv_row({{"NAME", "NEXT"}, {"ALBUM", "ONE"}}, "\r\n"));
  ASSERT_EQ(w.tool("import more.csv").status, 0);
  // The next number is 42, one more than the 41 given before. The 7 that came in later, being
  // lower, did not set the counter back.
  EXPECT_NE(w.tool("export").out.find("42,NEXT,ONE,,0,N"), std::string::npos);
}

// Puts one bad row at a time between two good ones and expects its problem to be told, with the
// line number, and neither of the good rows to be kept.
TEST(KvtrackUtil, ARowThatDoesNotFitRefusesTheWholeFile) {
  struct Case {
    std::string row;
    std::string problem;
  };
  const size_t fields = std::size(kAlbumFields);
  // The last field of this row is empty and the line end is left out, so the text ends with a
  // comma. Taking that comma away takes away a field, which leaves one fewer than the header has.
  std::string one_field_fewer =
      testing::csv_row({{"TAPENUM", "9"}, {"NAME", "A"}, {"ALBUM", "A"}}, "");
  one_field_fewer.pop_back();  // the last field's comma
  const Case cases[] = {
      {testing::csv_row(
           {{"TAPENUM", "1"}, {"NAME", "\"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE\""}, {"ALBUM", "A"}}, ""),
       "line 3: NAME is too long"},
      {testing::csv_row(
           {{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "A"}, {"ORDERNUM", "1234567890123"}}, ""),
       "line 3: ORDERNUM is too long"},
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "A"}, {"REORDER", "YN"}}, ""),
       "line 3: REORDER is too long"},
      // Too long as written (31 letters), and longer still in Latin ones.
      {testing::csv_row(
           {{"TAPENUM", "1"}, {"NAME", "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"}, {"ALBUM", "A"}}, ""),
       "line 3: NAME is too long (62 characters in Latin letters, at most 30)"},
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "\x80\x80"}, {"ALBUM", "A"}}, ""),
       "line 3: NAME is not valid UTF-8 text"},
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A\tB"}, {"ALBUM", "A"}}, ""),
       "line 3: NAME holds the control character U+0009"},
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "\"TWO\r\nLINES\""}}, ""),
       "line 3: ALBUM holds a line break"},
      {testing::csv_row({{"TAPENUM", "x"}, {"NAME", "A"}, {"ALBUM", "A"}}, ""),
       "line 3: TAPENUM is not a tape number"},
      {testing::csv_row({{"TAPENUM", "40000"}, {"NAME", "A"}, {"ALBUM", "A"}}, ""),
       "line 3: TAPENUM is not a tape number"},
      {testing::csv_row({{"TAPENUM", "-7"}, {"NAME", "A"}, {"ALBUM", "A"}}, ""),
       "line 3: TAPENUM is not a tape number from 1 to 32767"},
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "A"}, {"YEARREL", "19.5"}}, ""),
       "line 3: YEARREL is not a number from -32768 to 32767"},
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", " "}, {"ALBUM", "A"}}, ""),
       "line 3: NAME is empty, and an album needs a group name"},
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A"}}, ""),
       "line 3: ALBUM is empty, and an album needs an album name"},
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "A"}, {"REORDER", "x"}}, ""),
       "line 3: REORDER is Y, N or blank, not x"},
      {testing::csv_row({{"TAPENUM", "x"}, {"YEARREL", "y"}, {"REORDER", "x"}}, ""),
       "line 3: TAPENUM is not a tape number from 1 to 32767"},
      {testing::csv_row({{"TAPENUM", "1"}, {"YEARREL", "y"}, {"REORDER", "x"}}, ""),
       "line 3: NAME is empty, and an album needs a group name"},
      {testing::csv_row(
           {{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "A"}, {"YEARREL", "y"}, {"REORDER", "x"}},
           ""),
       "line 3: REORDER is Y, N or blank, not x"},
      {testing::csv_row({{"TAPENUM", "5"}, {"NAME", "A"}, {"ALBUM", "A"}}, ""),
       "line 3: tape number 5 is already held"},
      {one_field_fewer,
       "line 3: has " + std::to_string(fields - 1) + " fields, not " + std::to_string(fields)},
      {testing::csv_row({{"TAPENUM", "9"}, {"NAME", "\"A"}, {"ALBUM", "A"}}, ""),
       "line 3: a quoted field is not closed"},
      {testing::csv_row({{"TAPENUM", "9"}, {"NAME", "A\"B"}, {"ALBUM", "A"}}, ""),
       "line 3: a quote inside a field"},
  };
  for (const auto& c : cases) {
    // Each case has a catalogue of its own, so what one case does cannot make the next one pass or
    // fail.
    Workspace w;
    ASSERT_EQ(w.tool("init").status, 0);
    w.write("in.csv",
            kHeader +
                testing::csv_row({{"TAPENUM", "5"}, {"NAME", "FIRST"}, {"ALBUM", "ROW"}}, "\r\n") +
                c.row + "\r\n" + testing::csv_row({{"NAME", "LAST"}, {"ALBUM", "ROW"}}, "\r\n"));
    Result r = w.tool("import in.csv");
    EXPECT_EQ(r.status, 1) << c.row;
    // Searched and not compared, so a case may give only the beginning of a message, as the one
    // for 40000 does.
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << c.row << "\n" << r.err;
    EXPECT_EQ(w.tool("export").out, kHeader) << c.row;
  }
  Workspace w;
  ASSERT_EQ(w.tool("init").status, 0);
  // The row itself has a value for each column named, but the header lacks the other columns of an
  // album, and the file is refused for that.
  w.write("in.csv", "TAPENUM,NAME,ALBUM\r\n1,A,B\r\n");
  EXPECT_EQ(w.tool("import in.csv").status, 1);
  // A file that cannot be opened is a failure with status 1 and not a usage error with status 2,
  // since the command line was in order.
  EXPECT_EQ(w.tool("import missing.csv").status, 1);
}

// The file is read once: from a pipe, by its name or as standard input ("-"), as from a file;
// a dry run from a pipe tells all it tells of a file.
TEST(KvtrackUtil, ImportReadsAPipeOnceAsItReadsAFile) {
  // 5000 rows of about 24 bytes make some 120,000 bytes, more than a Linux pipe holds by default,
  // so the tool must read while cat is still writing.
  std::string csv = kHeader;
  for (int i = 0; i < 5000; ++i) {
    csv += testing::csv_row(
        {{"NAME", "GROUP " + std::to_string(i % 97)}, {"ALBUM", "ALBUM"}, {"YEARREL", "1990"}},
        "\r\n");
  }
  // A name in Cyrillic letters, which import writes in Latin ones and reports. Without this row
  // standard error would be empty, and comparing it between file and pipe would show little.
  csv +=
      testing::csv_row({{"NAME", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE"}, {"ALBUM", "ALBUM"}}, "\r\n");
  // The run from a plain file sets the standard: its output, its messages and its export are what
  // each of the three other ways must give.
  Workspace from_file;
  ASSERT_EQ(from_file.tool("init").status, 0);
  from_file.write("in.csv", csv);
  const Result read = from_file.tool("import in.csv");
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "kvtrack-util: imported 5001 albums; last tape number 5001\n");
  EXPECT_EQ(read.err,
            "kvtrack-util: line 5002: NAME: \"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE\" transliterated as "
            "\"KINO\"\n");
  const std::string exported = from_file.tool("export --order record").out;
  for (const char* command : {"cat in.csv | '" KV_BINARY_DIR "/kvtrack-util' import -",
                              "cat in.csv | '" KV_BINARY_DIR "/kvtrack-util' import /dev/stdin",
                              "'" KV_BINARY_DIR "/kvtrack-util' import - <in.csv"}) {
    Workspace w;
    ASSERT_EQ(w.tool("init").status, 0);
    w.write("in.csv", csv);
    // In the last form the option comes after "<in.csv". The shell takes the redirection out
    // wherever it stands, so --dry-run still reaches the tool.
    const std::string dry = std::string(command) + " --dry-run";
    // The braces make the redirections apply to the whole command, and the cd lets in.csv be found
    // by its bare name. The exit status of a pipeline is that of its last command, here the tool
    // and not cat.
    const std::string run = "cd '" + w.dir().string() + "' && { " + dry + "; } >out.txt 2>err.txt";
    ASSERT_EQ(std::system(run.c_str()), 0) << command << w.read("err.txt");
    EXPECT_EQ(w.read("out.txt"),
              "kvtrack-util: import checked: 5001 albums would be imported (tape numbers from 1 "
              "to 5001); nothing was written\n")
        << command;
    EXPECT_EQ(w.read("err.txt"), read.err) << command;
    // The real import runs on the catalogue that the dry run has just seen. Had the dry run used
    // up any numbers, the last tape number would no longer be 5001 and the output would differ
    // from that of the file.
    const std::string real =
        "cd '" + w.dir().string() + "' && { " + command + "; } >out.txt 2>err.txt";
    ASSERT_EQ(std::system(real.c_str()), 0) << command << w.read("err.txt");
    EXPECT_EQ(w.read("out.txt"), read.out) << command;
    EXPECT_EQ(w.read("err.txt"), read.err) << command;
    // EXPECT_TRUE on a comparison keeps a failure short; EXPECT_EQ would print both exports of
    // thousands of lines.
    EXPECT_TRUE(w.tool("export --order record").out == exported) << command;
    EXPECT_EQ(w.tool("check").status, 0) << command;
  }
}

// A row refused after thousands of albums went into the batch (several blocks of slots written),
// or a file that stops being text there: every row that does not fit is told, and the catalogue
// is byte for byte as it was.
TEST(KvtrackUtil, ARefusedRowLateInALongFileLeavesTheCatalogueByteForByte) {
  // The album file, both key files and the control file, which are compared before and after the
  // refused import.
  const char* const kFiles[] = {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"};
  std::string good;
  for (int i = 0; i < 6000; ++i) {
    good +=
        testing::csv_row({{"NAME", "GROUP " + std::to_string(i % 97)}, {"ALBUM", "NEW"}}, "\r\n");
  }
  struct Case {
    std::string rows;
    // The messages in the order they must appear. Joined together they are the whole of standard
    // error, so a message too many fails as well as one too few.
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {good + testing::csv_row({{"TAPENUM", "7"}, {"NAME", "A"}, {"ALBUM", "B"}}, "\r\n") + good +
           testing::csv_row({{"NAME", "A"}, {"ALBUM", "B"}, {"YEARREL", "x"}}, "\r\n") +
           testing::csv_row({{"NAME", "C"}, {"ALBUM", "D"}}, "\r\n"),
       {"kvtrack-util: line 6002: tape number 7 is already held\n",
        "kvtrack-util: line 12003: YEARREL is not a number from -32768 to 32767\n",
        "kvtrack-util: import refused: 2 rows do not fit; nothing was imported\n"}},
      {good + testing::csv_row({{"NAME", "A"}, {"ALBUM", "B" + std::string(1, '\0')}}, "\r\n") +
           good,
       {"kvtrack-util: import refused: line 6002: a NUL byte, which no text file holds\n"}},
  };
  for (const Case& c : cases) {
    Workspace w;
    ASSERT_EQ(w.tool("init").status, 0);
    // Two albums are imported first, so that there is something to damage and so that tape number
    // 7 is held in the catalogue, not merely earlier in the same file.
    w.write("first.csv",
            kHeader +
                testing::csv_row({{"TAPENUM", "7"}, {"NAME", "HELD"}, {"ALBUM", "ALBUM"}}, "\r\n") +
                testing::csv_row({{"NAME", "HELD"}, {"ALBUM", "TOO"}}, "\r\n"));
    ASSERT_EQ(w.tool("import first.csv").status, 0);
    std::vector<std::string> before;
    for (const char* f : kFiles) before.push_back(w.read(f));
    w.write("in.csv", kHeader + c.rows);
    Result r = w.tool("import in.csv");
    EXPECT_EQ(r.status, 1);
    std::string told;
    for (const std::string& line : c.told) told += line;
    EXPECT_EQ(r.err, told);
    EXPECT_EQ(r.out, "");
    for (size_t i = 0; i < before.size(); ++i) {
      // The comparison is made inside EXPECT_TRUE so that a failure names the file and does not
      // print its binary content.
      EXPECT_TRUE(w.read(kFiles[i]) == before[i]) << kFiles[i] << " changed, " << c.told[0];
    }
    // Equal bytes already mean an unchanged catalogue; this adds that the tool itself still finds
    // it sound after the refusal.
    EXPECT_EQ(w.tool("check").status, 0);
  }
}

TEST(KvtrackUtil, CountsInTheMessagesAgreeWithTheirNouns) {
  struct Case {
    std::string rows;
    std::string told;
  };
  // Ends with the line end, so the expected text must close the message and nothing may follow the
  // number.
  const std::string not_all = ", not " + std::to_string(std::size(kAlbumFields)) + "\n";
  // Each message is tried with a count of one and of two, since only the pair shows that the noun,
  // and the verb in "does not fit" and "do not fit", follow the number.
  const Case imports[] = {
      {testing::csv_row({{"NAME", "A"}, {"ALBUM", "B"}}), "imported 1 album;"},
      {testing::csv_row({{"NAME", "A"}, {"ALBUM", "B"}}) +
           testing::csv_row({{"NAME", "C"}, {"ALBUM", "D"}}),
       "imported 2 albums;"},
      {"9\n", "line 2: has 1 field" + not_all},
      {"9,A\n", "line 2: has 2 fields" + not_all},
      {"9\n" + testing::csv_row({{"NAME", "A"}, {"ALBUM", "B"}}),
       "import refused: 1 row does not fit; nothing was imported\n"},
      {"9\n9,A\n", "import refused: 2 rows do not fit; nothing was imported\n"},
  };
  for (const Case& c : imports) {
    Workspace w;
    ASSERT_EQ(w.tool("init").status, 0);
    w.write("in.csv", kHeader + c.rows);
    Result r = w.tool("import in.csv");
    // Both streams are searched together, because the count of imported albums goes to standard
    // output and a refusal to standard error.
    EXPECT_NE((r.out + r.err).find(c.told), std::string::npos) << c.rows << r.out << r.err;
  }
  Workspace w;
  ASSERT_EQ(w.tool("init").status, 0);
  w.write("in.csv", kHeader + testing::csv_row({{"NAME", "A"}, {"ALBUM", "B"}}));
  ASSERT_EQ(w.tool("import in.csv").status, 0);
  // Removing one key file of a catalogue with one album gives a count of one in both messages: one
  // problem for check, one record for repair.
  fs::remove(w.path("KVTRACK.K01"));
  EXPECT_NE(w.tool("check").out.find("kvtrack-util: check: 1 problem\n"), std::string::npos);
  EXPECT_NE(w.tool("repair").out.find("KVTRACK.K01: rebuilt with 1 record\n"), std::string::npos);
}

// One album as the export prints it, used both as a row to import and as an expected line. The
// tape number is narrowed to 16 bits, so it must not be above 32767.
std::string row(int tape, const std::string& name, const std::string& title) {
  return testing::csv_rows({testing::album(static_cast<int16_t>(tape), name, title, "", 1970)},
                           "\r\n");
}

// The full range of tape numbers, in random order, with many equal names: the export by name is
// the rows sorted bytewise by group name then album name, ties in the order they were added.
TEST(KvtrackUtil, AFullCatalogueExportsInNameOrder) {
  Workspace w;
  ASSERT_EQ(w.tool("init").status, 0);
  std::vector<int> tapes;
  for (int t = 1; t <= 32767; ++t) tapes.push_back(t);
  // A fixed seed, so that a failure comes again on the next run with the same library. Another
  // standard library may shuffle differently, which does no harm, as the expected text is built
  // from the same shuffled numbers.
  std::mt19937 rng(3);
  std::shuffle(tapes.begin(), tapes.end(), rng);
  struct Added {
    std::string name, title;
    size_t order;
    std::string line;
  };
  std::vector<Added> added;
  std::string csv = kHeader;
  // Chosen to try the order of bytes: capitals come before small letters, so "Zappa" sorts before
  // "abba". "ABBA" with the number 2 added is the same name as the plain "ABBA2", which makes more
  // ties.
  const char* names[] = {"ABBA", "ABBA2", "Zappa", "abba", "ZZ Top", "Queen"};
  for (size_t i = 0; i < tapes.size(); ++i) {
    std::string name =
        std::string(names[rng() % 6]) + (rng() % 2 ? "" : std::to_string(rng() % 90));
    std::string title = "T";  // appended to: of "T" + ..., g++ 12 -O3 warns a false -Wrestrict
    title += std::to_string(rng() % 30);
    std::string line = row(tapes[i], name, title);
    added.push_back({name, title, i, line});
    csv += line;
  }
  w.write("big.csv", csv);
  // Without --keep-case the names would be put in capitals, "abba" and "ABBA" would be one name,
  // and the export could not equal the rows written above.
  Result r = w.tool("import --keep-case big.csv");
  ASSERT_EQ(r.status, 0) << r.err;
  // Names are compared over their full blank-filled width.
  auto padded = [](std::string s, size_t n) {
    // Fills up to the width with blanks. It would also cut a longer string, but the names and
    // titles made here are far shorter than 30.
    s.resize(n, ' ');
    return s;
  };
  // The sort must be a stable one: rows with equal name and title stay in the order of the file,
  // which is how the export breaks a tie.
  std::stable_sort(added.begin(), added.end(), [&](const Added& a, const Added& b) {
    return std::make_pair(padded(a.name, 30), padded(a.title, 30)) <
           std::make_pair(padded(b.name, 30), padded(b.title, 30));
  });
  std::string expected = kHeader;
  for (const auto& a : added) expected += a.line;
  EXPECT_TRUE(w.tool("export --order name").out == expected);
  // The tape numbers were shuffled, so this holds only if record order means the order in which
  // the albums were added and not the order of their numbers.
  EXPECT_TRUE(w.tool("export --order record").out == csv);
  EXPECT_EQ(w.tool("check").status, 0);
  // Not one number is left to give.
  w.write("one.csv", kHeader + testing::csv_row({{"NAME", "ONE"}, {"ALBUM", "MORE"}}, "\r\n"));
  r = w.tool("import one.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 2: no tape number is left to give (the last is 32767)\n"),
            std::string::npos)
      << r.err;
}

TEST(KvtrackUtil, AHundredThousandRowsCannotAllHaveTapeNumbers) {
  Workspace w;
  ASSERT_EQ(w.tool("init").status, 0);
  std::string csv = kHeader;
  for (int i = 0; i < 100000; ++i) {
    csv += testing::csv_row({{"NAME", "GROUP" + std::to_string(i % 977)}, {"ALBUM", "A"}}, "\r\n");
  }
  w.write("huge.csv", csv);
  Result r = w.tool("import huge.csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 32769: no tape number is left"), std::string::npos);
  EXPECT_NE(r.err.find("nothing was imported"), std::string::npos);
  EXPECT_EQ(w.tool("export").out, kHeader);
}

// Damages one key file and removes the other. Check must notice each, repair must make the
// catalogue sound again, and the albums must be the same afterwards as before.
TEST(KvtrackUtil, CheckFindsDamageAndRepairMendsIt) {
  Workspace w;
  ASSERT_EQ(w.tool("init").status, 0);
  std::string csv = kHeader;
  for (int t = 1; t <= 3000; ++t)
    csv += row(t, std::string("G").append(std::to_string(t % 100)), "A");
  w.write("in.csv", csv);
  ASSERT_EQ(w.tool("import in.csv").status, 0);
  // The export of the undamaged catalogue, against which the exports after the damage and after
  // the repair are compared.
  std::string exported = w.tool("export").out;

  std::string key = w.read("KVTRACK.K02");
  // Changes one bit of the byte at offset 12388, which lies in page 3 when pages of 4096 bytes are
  // counted from 0. An exclusive or always alters the byte, whatever it held. The 3000 albums are
  // needed to make the key file long enough to have this page; with far fewer the index would lie
  // beyond its end.
  key[3 * 4096 + 100] ^= 0x20;
  w.write("KVTRACK.K02", key);
  Result r = w.tool("check");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("KVTRACK.K02): page 3 damaged"), std::string::npos) << r.out;
  // The export works from the album file alone: a damaged key file keeps no album back.
  r = w.tool("export");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, exported);
  r = w.tool("repair");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(w.tool("check").status, 0);
  // A sound check alone could also come from a repair that dropped albums, so the content is
  // compared as well.
  EXPECT_EQ(w.tool("export").out, exported);

  // A key file that is missing altogether, not merely damaged, must also be found by check and
  // made again by repair.
  fs::remove(w.path("KVTRACK.K01"));
  EXPECT_EQ(w.tool("check").status, 1);
  EXPECT_EQ(w.tool("repair").status, 0);
  EXPECT_EQ(w.tool("check").status, 0);
  EXPECT_EQ(w.tool("import in.csv").status, 1);  // the tape numbers are all held
}

}  // namespace
}  // namespace kv
