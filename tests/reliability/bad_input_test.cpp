// Bad input at the edges, through the programs as the user runs them: a CSV file that cannot be
// imported leaves every catalogue file byte for byte as it was, whatever is wrong with it; a
// printer command that dies in the middle of a listing brings up the printer prompt, and RETRY
// prints the whole listing once, ABORT ends the run with status 255.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/listings/listing_reference.h"
#include "tests/reliability/workspace.h"
#include "tests/support/address_space.h"
#include "tests/support/catalogue_dir.h"

namespace kv {
namespace {

using reliability::csv_of;
using reliability::kBin;
using reliability::Workspace;
const std::string kHeader = reliability::kCsvHeader;

// A row of tape 1 whose NAME is `cell` and ALBUM "T", every other field empty.
std::string row_named(const std::string& cell) {
  return testing::csv_row({{"TAPENUM", "1"}, {"NAME", cell}, {"ALBUM", "T"}}, "\r\n");
}

// The letters of a quoted NAME that make row_named() `bytes` long before its line end.
size_t name_letters_for_row_of(size_t bytes) {
  return bytes - (row_named("\"\"").size() - 2);
}

std::string garbage(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string g(n, '\0');
  for (char& c : g) c = static_cast<char>(rng());
  return g;
}

TEST(BadInput, ARefusedImportLeavesEveryFileAsItWas) {
  struct Case {
    const char* what;
    std::string rows;
    std::string message;
  };
  const size_t letters_of_64_kib = name_letters_for_row_of(64 << 10);
  const Case cases[] = {
      {"a field of 4 MB", row_named("\"" + std::string(4 << 20, 'A') + "\""),
       "line 3: a row longer than 64 KiB"},
      {"a line of 4 MB with no line end", std::string(4 << 20, 'x'),
       "line 3: a row longer than 64 KiB"},
      {"a row of 64 KiB", row_named("\"" + std::string(letters_of_64_kib, 'A') + "\""),
       "line 3: NAME is too long (" + std::to_string(letters_of_64_kib) + " characters"},
      {"a row of 64 KiB and one byte",
       row_named("\"" + std::string(letters_of_64_kib + 1, 'A') + "\""),
       "line 3: a row longer than 64 KiB"},
      {"a quoted field of 4 MB of line ends", row_named("\"" + std::string(4 << 20, '\n') + "\""),
       "line 3: a row longer than 64 KiB"},
      {"a field of 60 KiB", row_named("\"" + std::string(60 << 10, 'A') + "\""),
       "line 3: NAME is too long"},
      {"random bytes", garbage(64 << 10, 3), "line "},
      {"a NUL inside a field", row_named(std::string("A\0B", 3)),
       "line 3: a NUL byte, which no text file holds"},
      {"a NUL inside a quoted field", row_named(std::string("\"A\0B\"", 5)),
       "line 3: a NUL byte, which no text file holds"},
      {"an embedded newline left open at the end", "1,\"A\r\n", "a quoted field is not closed"},
      {"a second byte-order mark",
       testing::csv_row({{"TAPENUM",
                          "\xEF\xBB\xBF"
                          "1"},
                         {"NAME", "A"},
                         {"ALBUM", "T"}},
                        "\r\n"),
       "TAPENUM is not a tape number"},
      {"tape number below the range",
       testing::csv_row({{"TAPENUM", "-32769"}, {"NAME", "A"}, {"ALBUM", "T"}}, "\r\n"),
       "TAPENUM is not a tape number"},
      {"a tape number the form cannot show",
       testing::csv_row({{"TAPENUM", "-5"}, {"NAME", "A"}, {"ALBUM", "T"}}, "\r\n"),
       "TAPENUM is not a tape number"},
      {"tape number 0", testing::csv_row({{"TAPENUM", "0"}, {"NAME", "A"}, {"ALBUM", "T"}}, "\r\n"),
       "TAPENUM is not a tape number from 1 to 32767"},
      {"tape number above the range",
       testing::csv_row({{"TAPENUM", "32768"}, {"NAME", "A"}, {"ALBUM", "T"}}, "\r\n"),
       "TAPENUM is not a tape number"},
      {"a sign alone", testing::csv_row({{"TAPENUM", "-"}, {"NAME", "A"}, {"ALBUM", "T"}}, "\r\n"),
       "TAPENUM is not a tape number"},
      {"a hexadecimal number",
       testing::csv_row({{"TAPENUM", "0x10"}, {"NAME", "A"}, {"ALBUM", "T"}}, "\r\n"),
       "TAPENUM is not a tape number"},
      {"year below the range",
       testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "T"}, {"YEARREL", "-32769"}},
                        "\r\n"),
       "YEARREL is not a number"},
      {"year with blanks",
       testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "T"}, {"YEARREL", " 1970"}},
                        "\r\n"),
       "YEARREL is not a number"},
      {"a control character", row_named("A\x1b[2J"), "NAME holds the control character U+001B"},
      {"UTF-8 cut short", row_named("A\xC3"), "NAME is not valid UTF-8 text"},
      {"UTF-8 of a surrogate", row_named("A\xED\xA0\x80"), "NAME is not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    Workspace w;
    ASSERT_EQ(w.run(kBin + "/kvtrack-util init >/dev/null"), 0);
    w.write("good.csv",
            kHeader +
                testing::csv_row({{"TAPENUM", "5"}, {"NAME", "FIRST"}, {"ALBUM", "ROW"}}, "\r\n"));
    ASSERT_EQ(w.run(kBin + "/kvtrack-util import good.csv >/dev/null 2>&1"), 0);
    const std::string before = w.catalogue_bytes();
    w.write("in.csv",
            kHeader +
                testing::csv_row({{"TAPENUM", "7"}, {"NAME", "SECOND"}, {"ALBUM", "ROW"}}, "\r\n") +
                c.rows);
    EXPECT_EQ(w.run(kBin + "/kvtrack-util import in.csv >out.txt 2>err.txt"), 1) << c.what;
    EXPECT_NE(w.read("err.txt").find(c.message), std::string::npos)
        << c.what << ": " << w.read("err.txt").substr(0, 200);
    EXPECT_TRUE(w.catalogue_bytes() == before) << c.what << ": a file was changed";
  }
}

// Input that is no CSV at all ends the import at once, with its line, in a memory that does not
// grow with the input: each import runs with its address space held to 256 MiB (not under
// AddressSanitizer, which reserves far more), where it once grew by gigabytes a second.
TEST(BadInput, InputThatIsNoTextEndsTheImportInBoundedMemory) {
  const std::string bound = testing::address_space_bound();
  const std::string header = testing::csv_header("\\n");  // as printf writes it
  struct Case {
    const char* what;
    std::string file;  // to import; made by `make` when not a device
    std::string make;
    const char* message;
  };
  const Case cases[] = {
      {"/dev/zero", "/dev/zero", "", "line 1: a NUL byte, which no text file holds"},
      {"20 MB of commas on one line", "commas.csv",
       "(printf '" + header + "'; head -c 20000000 /dev/zero | tr '\\0' ,) >commas.csv",
       "line 2: a row longer than 64 KiB"},
      {"20 MB of line ends in a quoted field", "breaks.csv",
       "(printf '" + header + "1,\"'; head -c 20000000 /dev/zero | tr '\\0' '\\n') >breaks.csv",
       "line 2: a row longer than 64 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    ASSERT_EQ(w.run(kBin + "/kvtrack-util init >/dev/null"), 0);
    if (!c.make.empty()) {
      ASSERT_EQ(w.run(c.make), 0);
    }
    const std::string before = w.catalogue_bytes();
    EXPECT_EQ(w.run("bash -c '" + bound + "exec " + kBin + "/kvtrack-util import " + c.file +
                    "' >out.txt 2>err.txt"),
              1);
    EXPECT_EQ(w.read("err.txt"), std::string("kvtrack-util: import refused: ") + c.message + "\n");
    EXPECT_TRUE(w.catalogue_bytes() == before) << "a file was changed";
  }
}

// Whatever export writes, import takes: a glyph that the printer takes as a control code (which
// a record of an older catalogue may hold, and no import takes) is exported as a blank, and told.
TEST(BadInput, WhatExportWritesImportTakes) {
  Workspace old_catalogue, copy;
  ASSERT_EQ(old_catalogue.run(kBin + "/kvtrack-util init >/dev/null"), 0);
  testing::plant_albums(old_catalogue.dir().string(),
                        {testing::album(3, "SONG\x0E",
                                        "A\x01"
                                        "B",
                                        "O\x1B", 1990, "N"),
                         testing::album(4, "PLAIN", "T", "", 0, "\x07")});
  ASSERT_EQ(old_catalogue.run(kBin + "/kvtrack-util export --order record >out.csv 2>err.txt"), 0);
  EXPECT_EQ(
      old_catalogue.read("out.csv"),
      kHeader + testing::csv_rows({testing::album(3, "SONG", "A B", "O", 1990, "N")}, "\r\n") +
          testing::csv_row({{"TAPENUM", "4"}, {"NAME", "PLAIN"}, {"ALBUM", "T"}, {"YEARREL", "0"}},
                           "\r\n"));
  EXPECT_EQ(old_catalogue.read("err.txt"),
            "kvtrack-util: export: tape 3: NAME, ALBUM, ORDERNUM held a glyph the printer takes as "
            "a control code, written as a blank\n"
            "kvtrack-util: export: tape 4: REORDER held a glyph the printer takes as a control "
            "code, written as a blank\n");
  ASSERT_EQ(copy.run(kBin + "/kvtrack-util init >/dev/null"), 0);
  copy.write("in.csv", old_catalogue.read("out.csv"));
  EXPECT_EQ(copy.run(kBin + "/kvtrack-util import in.csv >out.txt 2>err.txt"), 0)
      << copy.read("err.txt");
  ASSERT_EQ(copy.run(kBin + "/kvtrack-util export --order record >out.csv 2>err.txt"), 0);
  // The mark written blank comes in as N, the mark the form stores for an album not marked.
  EXPECT_EQ(copy.read("out.csv"),
            kHeader + testing::csv_rows({testing::album(3, "SONG", "A B", "O", 1990, "N"),
                                         testing::album(4, "PLAIN", "T", "", 0, "N")},
                                        "\r\n"));
  EXPECT_EQ(copy.read("err.txt"), "");
}

// A directory to import is named as such, not taken for an empty file.
TEST(BadInput, ADirectoryToImportIsNamed) {
  Workspace w;
  ASSERT_EQ(w.run(kBin + "/kvtrack-util init >/dev/null"), 0);
  EXPECT_EQ(w.run(kBin + "/kvtrack-util import /tmp >out.txt 2>err.txt"), 1);
  EXPECT_EQ(w.read("err.txt"), "kvtrack-util: import refused: /tmp is a directory, not a file\n");
}

// Tape numbers from 1 to 32,767, the ones the form shows; years over the whole 16-bit range.
TEST(BadInput, TheWholeRangeOfNumbersIsTaken) {
  Workspace w;
  ASSERT_EQ(w.run(kBin + "/kvtrack-util init >/dev/null"), 0);
  w.write(
      "in.csv",
      kHeader +
          testing::csv_row(
              {{"TAPENUM", "1"}, {"NAME", "LOW"}, {"ALBUM", "T"}, {"YEARREL", "-32768"}}, "\r\n") +
          testing::csv_row(
              {{"TAPENUM", "32767"}, {"NAME", "HIGH"}, {"ALBUM", "T"}, {"YEARREL", "32767"}},
              "\r\n") +
          testing::csv_row({{"TAPENUM", "2"}, {"NAME", "ZERO"}, {"ALBUM", "T"}, {"YEARREL", "0"}},
                           "\r\n"));
  ASSERT_EQ(w.run(kBin + "/kvtrack-util import in.csv >/dev/null 2>&1"), 0);
  ASSERT_EQ(w.run(kBin + "/kvtrack-util export --order record >out.csv"), 0);
  EXPECT_EQ(w.read("out.csv"),
            kHeader + testing::csv_rows({testing::album(1, "LOW", "T", "", -32768, "N"),
                                         testing::album(32767, "HIGH", "T", "", 32767, "N"),
                                         testing::album(2, "ZERO", "T", "", 0, "N")},
                                        "\r\n"));
}

// A catalogue of the reference albums and a listing run through the program with the printer
// command given.
class DyingPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(w_.run(kBin + "/kvtrack-util init >/dev/null"), 0);
    testing::plant_albums(w_.dir().string(), albums_);
  }
  int list(const std::string& answer_keys, const std::string& printer) {
    w_.write("keys.txt", "Home Down Enter\n" + answer_keys + "\nEnd Enter\n");
    return w_.run("KVTRACK_PRINTER=" + printer + " " + kBin +
                  "/kvtrack --script keys.txt --screen-log screen.log");
  }
  Workspace w_;
  std::vector<AlbumRecord> albums_ = test::catalogue_of_500();
};

// The first run of the command takes 3,000 bytes of the listing and dies; the next takes all.
const std::string kDiesMidStream =
    "'|if [ -e tried ]; then cat > out.prn; else touch tried; head -c 3000 > out.prn; exit 1; fi'";

TEST_F(DyingPrinter, RetryPrintsTheWholeListingOnce) {
  ASSERT_EQ(list("snap r", kDiesMidStream), 0);
  EXPECT_NE(w_.read("screen.log").find("PRINTER OFF-LINE"), std::string::npos);
  EXPECT_NE(w_.read("screen.log").find("ACTION:  RETRY  ABORT  IGNORE"), std::string::npos);
  const std::string printed = w_.read("out.prn");
  size_t line3 = printed.find("ALBUM LISTING\n\r");
  ASSERT_NE(line3, std::string::npos);
  line3 += 15;
  const std::string date = printed.substr(line3 + 24, 11), time = printed.substr(line3 + 49, 7);
  EXPECT_EQ(printed, test::ref_listing(test::in_name_order(albums_), date, time));
}

TEST_F(DyingPrinter, AbortEndsTheRunWithStatus255AndNoFatalStop) {
  EXPECT_EQ(list("snap a", kDiesMidStream), 255);
  EXPECT_NE(w_.read("screen.log").find("PRINTER OFF-LINE"), std::string::npos);
  EXPECT_EQ(w_.read("KVTRACK.ERR"), "") << "ended by a fatal stop, not by ABORT";
  EXPECT_EQ(w_.read("out.prn").size(), 3000u);  // what the command took before it died
}

}  // namespace
}  // namespace kv
