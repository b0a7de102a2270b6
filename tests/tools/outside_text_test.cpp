// What kvtrack-util does with text from outside that could act on a terminal or a spreadsheet:
// its messages show control characters as their codes, and export --spreadsheet keeps a
// spreadsheet from running a name as a formula.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/catalogue_dir.h"

namespace kv::testing {
namespace {

// The raw bytes that would act on a terminal: ESC, CSI and OSC in 8 bits, the bidi override.
bool holds_terminal_controls(const std::string& text) {
  // The 8-bit CSI and OSC are U+009B and U+009D, two bytes each in UTF-8, so the whole sequence is
  // searched for. A newline is not in the list, because messages end their lines with it.
  for (const char* raw : {"\x1b", "\xc2\x9b", "\xc2\x9d", "\xe2\x80\xae", "\r"}) {
    if (text.find(raw) != std::string::npos) return true;
  }
  return false;
}

TEST(OutsideText, ImportMessagesShowControlsAsTheirCodes) {
  CatalogueDir dir;
  // A row that imports is told with its name as written; the rows refused quote theirs.
  auto row = [](const std::string& name, const std::string& album) {
    return testing::csv_row({{"NAME", name}, {"ALBUM", album}, {"REORDER", "N"}});
  };
  write_file(dir.path() / "taken.csv", testing::csv_header() + row("\"EXE.\xe2\x80\xae"
                                                                   "TXT\"",
                                                                   "A"));
  // The literals are split because a hex escape takes every hex digit that follows: "\x9b2J" would
  // read as the escape \x9b2, too large for a char. The second row carries its control in ALBUM,
  // so both fields are tried.
  write_file(dir.path() / "refused.csv", testing::csv_header() +
                                             row("\"CSI\xc2\x9b"
                                                 "2J\"",
                                                 "A") +
                                             row("B",
                                                 "\"OSC\xc2\x9d"
                                                 "0;TITLE\"") +
                                             row("\"ESC\x1b[31m\"", "B"));
  int status = -1;
  // The language does not fix which operand of + runs first. The checks below search the joined
  // text, so either order will do.
  const std::string said = run_command(util_path() + " import taken.csv 2>&1", &status) +
                           run_command(util_path() + " import refused.csv 2>&1", &status);
  EXPECT_FALSE(holds_terminal_controls(said)) << said;
  // Finding no raw control would also hold for a message that dropped the character or was never
  // printed, so each code must appear too. U+202E comes from the row taken, the other three from
  // the rows refused.
  for (const char* code : {"U+202E", "U+009B", "U+009D", "U+001B"}) {
    EXPECT_NE(said.find(code), std::string::npos) << code << " in " << said;
  }
}

TEST(OutsideText, AWordOfTheCommandLineIsShownAsItsCodes) {
  CatalogueDir dir;
  int status = -1;
  // The shell's printf turns the octal escapes into raw bytes, \033 into ESC and \007 into BEL, so
  // the tool gets real controls in its argument: a window title sequence, then a clear screen.
  const std::string said =
      run_command(util_path() + " \"$(printf '\\033]0;owned\\007\\033[2J')\" 2>&1", &status);
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(holds_terminal_controls(said)) << said;
  // BEL is not among the bytes holds_terminal_controls looks for; only this exact text shows that
  // it too became a code.
  EXPECT_NE(said.find("unknown command: U+001B]0;ownedU+0007U+001B[2J"), std::string::npos) << said;
}

TEST(OutsideText, SpreadsheetExportPrefixesWhatASpreadsheetWouldRun) {
  CatalogueDir dir;
  // The fields begin with each of = + - and @ in turn. A=B, with its sign inside, and 'QUOTED,
  // with an apostrophe of its own, are there to stay unchanged.
  dir.import(
      testing::csv_row({{"TAPENUM", "1"},
                        {"NAME", "\"=HYPERLINK(\"\"HTTP://X\"\")\""},
                        {"ALBUM", "+1 ANSWER"},
                        {"ORDERNUM", "-VE"},
                        {"YEARREL", "1970"},
                        {"REORDER", "N"}}) +
      testing::csv_rows({testing::album(2, "@SUM(A1)", "A=B", "", 1999, "Y"),
                         testing::album(3, "PLAIN GROUP", "'QUOTED", "PCS 3042", 1966, "N")}));
  const std::string plain = dir.util("export --order record");
  EXPECT_EQ(plain, testing::csv_header("\r\n") +
                       testing::csv_row({{"TAPENUM", "1"},
                                         {"NAME", "\"=HYPERLINK(\"\"HTTP://X\"\")\""},
                                         {"ALBUM", "+1 ANSWER"},
                                         {"ORDERNUM", "-VE"},
                                         {"YEARREL", "1970"},
                                         {"REORDER", "N"}},
                                        "\r\n") +
                       testing::csv_rows(
                           {testing::album(2, "@SUM(A1)", "A=B", "", 1999, "Y"),
                            testing::album(3, "PLAIN GROUP", "'QUOTED", "PCS 3042", 1966, "N")},
                           "\r\n"));
  // The apostrophe becomes the first character of the field itself, so in a quoted field it stands
  // after the opening quote: "=HYPERLINK becomes "'=HYPERLINK.
  EXPECT_EQ(
      dir.util("export --order record --spreadsheet"),
      testing::csv_header("\r\n") +
          testing::csv_row({{"TAPENUM", "1"},
                            {"NAME", "\"'=HYPERLINK(\"\"HTTP://X\"\")\""},
                            {"ALBUM", "'+1 ANSWER"},
                            {"ORDERNUM", "'-VE"},
                            {"YEARREL", "1970"},
                            {"REORDER", "N"}},
                           "\r\n") +
          testing::csv_rows({testing::album(2, "'@SUM(A1)", "A=B", "", 1999, "Y"),
                             testing::album(3, "PLAIN GROUP", "'QUOTED", "PCS 3042", 1966, "N")},
                            "\r\n"));
  // The plain export stays import's round trip.
  CatalogueDir again;
  // The text read back has CRLF line ends and doubled quotes, so the second catalogue matches only
  // if import undoes both.
  write_file(again.path() / "back.csv", plain);
  again.util("import back.csv");
  EXPECT_EQ(again.util("export --order record"), plain);
}

}  // namespace
}  // namespace kv::testing
