// kvtrack-util import as the user runs it: what the form would store, the dry run, an import into
// a catalogue that holds albums already, a second import of the same albums, and a Discogs
// collection export.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/reliability/workspace.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/csv_rows.h"
#include "tests/support/files.h"

namespace kv {
namespace {

using reliability::kCsvHeader;
using reliability::Workspace;

std::string exported(const Workspace& w, const char* order = "record") {
  EXPECT_EQ(w.util(std::string("export --order ") + order), 0) << w.read("err.txt");
  return w.read("out.txt");
}

struct FormCase {
  std::string row;
  const char* options;
  std::string stored;  // as exported; "" when the row is refused
  std::string told;    // on stderr
};

TEST(Import, StoresWhatTheFormWouldStore) {
  const FormCase cases[] = {
      {testing::csv_row({{"TAPENUM", "1"},
                         {"NAME", "the band"},
                         {"ALBUM", "first light"},
                         {"ORDERNUM", "ab-12x"},
                         {"YEARREL", "1999"},
                         {"REORDER", "y"}},
                        ""),
       "",
       testing::csv_row({{"TAPENUM", "1"},
                         {"NAME", "THE BAND"},
                         {"ALBUM", "FIRST LIGHT"},
                         {"ORDERNUM", "AB-12X"},
                         {"YEARREL", "1999"},
                         {"REORDER", "Y"}},
                        ""),
       ""},
      {testing::csv_row({{"TAPENUM", "1"},
                         {"NAME", "the band"},
                         {"ALBUM", "first light"},
                         {"ORDERNUM", "ab-12x"},
                         {"YEARREL", "1999"},
                         {"REORDER", "n"}},
                        ""),
       "--keep-case",
       testing::csv_row({{"TAPENUM", "1"},
                         {"NAME", "the band"},
                         {"ALBUM", "first light"},
                         {"ORDERNUM", "ab-12x"},
                         {"YEARREL", "1999"},
                         {"REORDER", "N"}},
                        ""),
       ""},
      {testing::csv_row(
           {{"TAPENUM", "1"}, {"NAME", "caf\xC3\xA9 noir"}, {"ALBUM", "\xC3\xA9t\xC3\xA9"}}, ""),
       "",
       testing::csv_row({{"TAPENUM", "1"},
                         {"NAME", "CAF\xC3\xA9 NOIR"},
                         {"ALBUM", "\xC3\xA9T\xC3\xA9"},
                         {"YEARREL", "0"},
                         {"REORDER", "N"}},
                        ""),
       ""},  // the form's capitals are A to Z: é stays é
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "B"}}, ""), "",
       testing::csv_row(
           {{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "B"}, {"YEARREL", "0"}, {"REORDER", "N"}},
           ""),
       ""},  // no mark: N, as the form stores one
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "B"}, {"REORDER", "x"}}, ""),
       "", "", "line 2: REORDER is Y, N or blank, not x"},
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "A"}, {"ALBUM", "B"}, {"REORDER", "yes"}}, ""),
       "", "", "line 2: REORDER is too long"},
      {testing::csv_row({{"TAPENUM", "0"}, {"NAME", "A"}, {"ALBUM", "B"}}, ""), "", "",
       "line 2: TAPENUM is not a tape number from 1 to 32767"},
      // What code page 437 lacks is spelled in Latin, then in capitals as the form stores it.
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "Тихая Гавань"}, {"ALBUM", "Νυχτερινό Λιμάνι"}},
                        ""),
       "",
       testing::csv_row({{"TAPENUM", "1"},
                         {"NAME", "TIKHAYA GAVAN'"},
                         {"ALBUM", "NYCHTERINO LIMANI"},
                         {"YEARREL", "0"},
                         {"REORDER", "N"}},
                        ""),
       "line 2: NAME: \"Тихая Гавань\" transliterated as \"TIKHAYA GAVAN'\"\n"
       "kvtrack-util: line 2: ALBUM: \"Νυχτερινό Λιμάνι\" transliterated as \"NYCHTERINO LIMANI\""},
      {testing::csv_row({{"TAPENUM", "1"},
                         {"NAME", "Blåfjell og Østvind"},
                         {"ALBUM", "ひかりの森"},
                         {"ORDERNUM", "Łk-1"}},
                        ""),
       "--keep-case",
       testing::csv_row({{"TAPENUM", "1"},
                         {"NAME", "Blåfjell og Ostvind"},
                         {"ALBUM", "hikari no mori"},
                         {"ORDERNUM", "Lk-1"},
                         {"YEARREL", "0"},
                         {"REORDER", "N"}},
                        ""),
       "line 2: NAME: \"Blåfjell og Østvind\" transliterated as \"Blåfjell og Ostvind\""},
      // What has no spelling is left out; nothing refuses the row for its characters.
      {testing::csv_row({{"TAPENUM", "1"}, {"NAME", "Sölvi"}, {"ALBUM", "Songs \xF0\x9F\x8E\xB5"}},
                        ""),
       "",
       testing::csv_row({{"TAPENUM", "1"},
                         {"NAME", "SöLVI"},
                         {"ALBUM", "SONGS"},
                         {"YEARREL", "0"},
                         {"REORDER", "N"}},
                        ""),
       "line 2: ALBUM: \"Songs \xF0\x9F\x8E\xB5\" transliterated as \"SONGS\" "
       "(\xF0\x9F\x8E\xB5 left out: no spelling)"},
      // A text its spelling makes longer than its field is cut; one longer as written is refused.
      {testing::csv_row(
           {{"TAPENUM", "1"}, {"NAME", "Чёрный Пугачёва Высоцкий Цой"}, {"ALBUM", "B"}}, ""),
       "",
       testing::csv_row({{"TAPENUM", "1"},
                         {"NAME", "CHERNYY PUGACHEVA VYSOTSKIY TS"},
                         {"ALBUM", "B"},
                         {"YEARREL", "0"},
                         {"REORDER", "N"}},
                        ""),
       "line 2: NAME cut to 30 characters: kept \"CHERNYY PUGACHEVA VYSOTSKIY TS\""},
      {testing::csv_row(
           {{"TAPENUM", "1"}, {"NAME", "Чёрный Пугачёва Высоцкий Цой Жук"}, {"ALBUM", "B"}}, ""),
       "", "", "line 2: NAME is too long (37 characters in Latin letters, at most 30)"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.row);
    Workspace w;
    ASSERT_EQ(w.util("init"), 0);
    w.write("in.csv", kCsvHeader + c.row + "\r\n");
    const int status = w.util(std::string("import ") + c.options + " in.csv");
    if (!c.stored.empty()) {
      ASSERT_EQ(status, 0) << w.read("err.txt");
      EXPECT_NE(w.read("err.txt").find(c.told), std::string::npos) << w.read("err.txt");
      EXPECT_EQ(exported(w), kCsvHeader + c.stored + "\r\n");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_NE(w.read("err.txt").find(c.told), std::string::npos) << w.read("err.txt");
      EXPECT_EQ(exported(w), kCsvHeader);
    }
  }
}

TEST(Import, ADryRunChecksAndWritesNothing) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  const std::string before = w.catalogue_bytes();
  w.write("in.csv",
          kCsvHeader + testing::csv_row({{"NAME", "FIRST"}, {"ALBUM", "A"}}, "\r\n") +
              testing::csv_row({{"NAME", "SECOND"}, {"ALBUM", "B"}}, "\r\n") +
              testing::csv_row({{"TAPENUM", "7"}, {"NAME", "THIRD"}, {"ALBUM", "C"}}, "\r\n"));
  ASSERT_EQ(w.util("import --dry-run in.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: import checked: 3 albums would be imported (tape numbers from 1 to 7); "
            "nothing was written\n");
  EXPECT_EQ(w.catalogue_bytes(), before);
  w.write("bad.csv", kCsvHeader + testing::csv_row({{"NAME", "FIRST"}, {"ALBUM", "A"}}, "\r\n") +
                         testing::csv_row({{"ALBUM", "B"}}, "\r\n"));
  EXPECT_EQ(w.util("import --dry-run bad.csv"), 1);
  EXPECT_NE(w.read("err.txt").find("line 3:"), std::string::npos) << w.read("err.txt");
  EXPECT_EQ(w.catalogue_bytes(), before);
}

// Names of both imports interleave in name order: the key files hold the old entries and the
// new, merged, and the export by name is the rows sorted by group and album name.
TEST(Import, IntoACatalogueThatHoldsAlbumsMergesTheKeys) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  std::string first = kCsvHeader, second = kCsvHeader;
  std::vector<std::string> by_name;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "GROUP " + std::to_string(10000 + (i * 7919) % 3000);
    std::string row =
        testing::csv_rows({testing::album(static_cast<int16_t>(i + 1), name, "T", "", 0)}, "\r\n");
    (i % 2 ? second : first) += row;
    by_name.push_back(name + "|" + row);
  }
  w.write("first.csv", first);
  w.write("second.csv", second);
  ASSERT_EQ(w.util("import first.csv"), 0) << w.read("err.txt");
  ASSERT_EQ(w.util("import second.csv"), 0) << w.read("err.txt");
  std::sort(by_name.begin(), by_name.end());
  std::string expected = kCsvHeader;
  for (const auto& entry : by_name) expected += entry.substr(entry.find('|') + 1);
  EXPECT_EQ(exported(w, "name"), expected);
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
  w.write("again.csv",
          kCsvHeader +
              testing::csv_row({{"TAPENUM", "2999"}, {"NAME", "AGAIN"}, {"ALBUM", "T"}}, "\r\n"));
  EXPECT_EQ(w.util("import again.csv"), 1);
  EXPECT_NE(w.read("err.txt").find("tape number 2999 is already held"), std::string::npos);
}

// ---- A second import adds only what is new ------------------------------------------------

const std::string kCollectorRows =
    kCsvHeader +
    testing::csv_row(
        {{"NAME", "Тихая Гавань"}, {"ALBUM", "Ночь"}, {"ORDERNUM", "КР-1"}, {"YEARREL", "1999"}},
        "\r\n") +
    testing::csv_row({{"NAME", "Hvítá Dúfa"}, {"ALBUM", "Ljós"}, {"YEARREL", "2004"}}, "\r\n") +
    testing::csv_row(
        {{"NAME", "Blåfjell"}, {"ALBUM", "Østvind"}, {"ORDERNUM", "BF-2"}, {"YEARREL", "2011"}},
        "\r\n");

TEST(Import, ASecondImportOfTheSameRowsAddsNothing) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  w.write("albums.csv", kCollectorRows);
  ASSERT_EQ(w.util("import albums.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"), "kvtrack-util: imported 3 albums; last tape number 3\n");
  const std::string catalogue = w.catalogue_bytes();

  const char* const again = "kvtrack-util: 3 albums already in the catalogue, skipped\n";
  ASSERT_EQ(w.util("import --dry-run albums.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"), std::string(again) +
                                   "kvtrack-util: import checked: 0 albums would be imported; "
                                   "nothing was written\n");
  ASSERT_EQ(w.util("import albums.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            std::string(again) + "kvtrack-util: imported 0 albums; last tape number 3\n");
  EXPECT_EQ(w.read("err.txt"), "");  // what was spelled in Latin the first time is not told again
  EXPECT_EQ(w.catalogue_bytes(), catalogue);

  ASSERT_EQ(w.util("import --verbose albums.csv"), 0);
  EXPECT_EQ(
      w.read("err.txt"),
      "kvtrack-util: line 2: already in the catalogue, skipped: TIKHAYA GAVAN' / NOCH' / KR-1\n"
      "kvtrack-util: line 3: already in the catalogue, skipped: HVíTá DúFA / LJóS\n"
      "kvtrack-util: line 4: already in the catalogue, skipped: BLåFJELL / OSTVIND / BF-2\n");
  EXPECT_EQ(w.catalogue_bytes(), catalogue);
}

TEST(Import, CopiesInOneFileAllComeInAndACopyBoughtSinceToo) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  const std::string copy =
      testing::csv_row({{"NAME", "Sölvi"}, {"ALBUM", "Ljós"}, {"YEARREL", "2004"}}, "\r\n");
  w.write("first.csv", kCsvHeader + copy + copy);  // two copies owned
  ASSERT_EQ(w.util("import first.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"), "kvtrack-util: imported 2 albums; last tape number 2\n");
  // A later export names a third copy bought since, and another album.
  w.write(
      "later.csv",
      kCsvHeader + copy +
          testing::csv_row({{"NAME", "Ásdís"}, {"ALBUM", "Þögn"}, {"YEARREL", "2020"}}, "\r\n") +
          copy + copy);
  ASSERT_EQ(w.util("import later.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: 2 albums already in the catalogue, skipped\n"
            "kvtrack-util: imported 2 albums; last tape number 4\n");
  EXPECT_EQ(exported(w), kCsvHeader +
                             testing::csv_row({{"TAPENUM", "1"},
                                               {"NAME", "SöLVI"},
                                               {"ALBUM", "LJóS"},
                                               {"YEARREL", "2004"},
                                               {"REORDER", "N"}},
                                              "\r\n") +
                             testing::csv_row({{"TAPENUM", "2"},
                                               {"NAME", "SöLVI"},
                                               {"ALBUM", "LJóS"},
                                               {"YEARREL", "2004"},
                                               {"REORDER", "N"}},
                                              "\r\n") +
                             testing::csv_row({{"TAPENUM", "3"},
                                               {"NAME", "ASDíS"},
                                               {"ALBUM", "THöGN"},
                                               {"YEARREL", "2020"},
                                               {"REORDER", "N"}},
                                              "\r\n") +
                             testing::csv_row({{"TAPENUM", "4"},
                                               {"NAME", "SöLVI"},
                                               {"ALBUM", "LJóS"},
                                               {"YEARREL", "2004"},
                                               {"REORDER", "N"}},
                                              "\r\n"));
  w.write("one.csv",
          kCsvHeader + testing::csv_row({{"NAME", "Ásdís"}, {"ALBUM", "Þögn"}, {"YEARREL", "2020"}},
                                        "\r\n"));
  ASSERT_EQ(w.util("import one.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: 1 album already in the catalogue, skipped\n"
            "kvtrack-util: imported 0 albums; last tape number 4\n");
}

TEST(Import, ARowWithATapeNumberIsNeverSkipped) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  w.write("albums.csv", kCollectorRows);
  ASSERT_EQ(w.util("import albums.csv"), 0) << w.read("err.txt");
  // Its own export names the tapes, which are held: refused as ever.
  w.write("backup.csv", exported(w));
  EXPECT_EQ(w.util("import backup.csv"), 1);
  EXPECT_NE(w.read("err.txt").find("line 2: tape number 1 is already held"), std::string::npos)
      << w.read("err.txt");
  // A second copy of an album held, on a tape of its own, comes in.
  w.write(
      "copy.csv",
      kCsvHeader +
          testing::csv_row(
              {{"TAPENUM", "50"}, {"NAME", "Hvítá Dúfa"}, {"ALBUM", "Ljós"}, {"YEARREL", "2004"}},
              "\r\n"));
  ASSERT_EQ(w.util("import copy.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"), "kvtrack-util: imported 1 album; last tape number 50\n");
}

TEST(Import, KeepDuplicatesImportsEveryRow) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  w.write("albums.csv", kCollectorRows);
  ASSERT_EQ(w.util("import albums.csv"), 0) << w.read("err.txt");
  ASSERT_EQ(w.util("import --keep-duplicates albums.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"), "kvtrack-util: imported 3 albums; last tape number 6\n");
  const std::string all = exported(w, "name");
  EXPECT_NE(
      all.find(testing::csv_rows({testing::album(1, "TIKHAYA GAVAN'", "NOCH'", "KR-1", 1999, "N"),
                                  testing::album(4, "TIKHAYA GAVAN'", "NOCH'", "KR-1", 1999, "N")},
                                 "\r\n")),
      std::string::npos)
      << all;
}

// A collection export in the shape Discogs writes it, with invented artists and labels: the
// columns in the export's order and two more of its own, a disambiguation suffix, a title too
// long for its field, letters code page 437 lacks.
const std::string kDiscogsHeader =
    "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date "
    "Added,Collection Media Condition,Collection Sleeve Condition,Collection Notes\r\n";

TEST(Import, ADiscogsCollectionIsNumberedFromTheCounterAndFittedToTheFields) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  w.write("first.csv",
          kCsvHeader +
              testing::csv_row({{"TAPENUM", "5"}, {"NAME", "OLDER"}, {"ALBUM", "ALBUM"}}, "\r\n"));
  ASSERT_EQ(w.util("import first.csv"), 0);
  w.write("collection.csv",
          kDiscogsHeader +
              "HRX 101,The Quiet Engines (2),Northern Signal,Harbour Row,LP,,1997-05-21,101,"
              "Uncategorized,2024-01-02 10:00:00,Near Mint (NM or M-),,\r\n"
              "none,Wi\xC5\x82ka Orkiestra,A Title Far Too Long For The Thirty Cells,Vane,"
              "CD,,1984,102,Uncategorized,2024-01-02 10:00:00,,,\r\n"
              "LV-3,Lantern Vale,Tides,Vane,Cassette,,,103,Uncategorized,,,,\r\n");
  ASSERT_EQ(w.util("import --from discogs collection.csv"), 0) << w.read("err.txt");
  const std::string told = w.read("err.txt"), said = w.read("out.txt");
  EXPECT_EQ(exported(w),
            kCsvHeader +
                testing::csv_rows({testing::album(5, "OLDER", "ALBUM", "", 0, "N"),
                                   testing::album(6, "THE QUIET ENGINES", "NORTHERN SIGNAL",
                                                  "HRX 101", 1997, "N"),
                                   testing::album(7, "WILKA ORKIESTRA",
                                                  "A TITLE FAR TOO LONG FOR THE T", "", 1984, "N"),
                                   testing::album(8, "LANTERN VALE", "TIDES", "LV-3", 0, "N")},
                                  "\r\n"));
  EXPECT_NE(told.find("line 2: NAME: \" (2)\" left out of \"The Quiet Engines (2)\"\n"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("line 3: NAME: \"Wi\xC5\x82ka Orkiestra\" transliterated as \"WILKA "
                      "ORKIESTRA\"\n"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("line 3: ALBUM cut to 30 characters"), std::string::npos) << told;
  EXPECT_NE(said.find("imported 3 albums; last tape number 8"), std::string::npos) << said;
  // The next ADD gets 9: the counter was raised with the albums.
  w.write("after.csv", kCsvHeader + testing::csv_row({{"NAME", "NEXT"}, {"ALBUM", "ONE"}}, "\r\n"));
  ASSERT_EQ(w.util("import after.csv"), 0);
  EXPECT_NE(exported(w).find("9,NEXT,ONE"), std::string::npos);

  // Whole or nothing here too: a row that cannot be imported refuses the file.
  w.write("bad.csv",
          kDiscogsHeader + "X1,Good,Row,,,,,,,,,,\r\nX2,\"Two\nLines\",Row,,,,,,,,,,\r\n");
  EXPECT_EQ(w.util("import --from discogs bad.csv"), 1);
  EXPECT_NE(w.read("err.txt").find("line 3: Artist holds a line break"), std::string::npos)
      << w.read("err.txt");
  w.write("plain.csv", kCsvHeader);
  EXPECT_EQ(w.util("import --from discogs plain.csv"), 1);
  EXPECT_NE(w.read("err.txt").find("not a Discogs collection export"), std::string::npos);
}

TEST(Import, ACollectionExportIsKnownByItsHeader) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  w.write("collection.csv",
          kDiscogsHeader + "LV-3,Lantern Vale,Tides,Vane,Cassette,,0,103,Uncategorized,,,,\r\n");
  ASSERT_EQ(w.util("import collection.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("err.txt"),
            "kvtrack-util: collection.csv has the header of a collection export: read as with "
            "--from discogs\n");
  EXPECT_EQ(exported(w),
            kCsvHeader + testing::csv_rows(
                             {testing::album(1, "LANTERN VALE", "TIDES", "LV-3", 0, "N")}, "\r\n"));

  // Told to read the plain format, it does, and says where a collection export goes.
  const std::string hint = "import refused: line 1 must be " + album_csv_header() +
                           " (a collection export with columns of its own left out is read with "
                           "--from discogs)\n";
  EXPECT_EQ(w.util("import --from kivotrack collection.csv"), 1);
  EXPECT_NE(w.read("err.txt").find(hint), std::string::npos) << w.read("err.txt");
  // A header with only some of the export's columns is no collection export by itself.
  w.write("few.csv", "Artist,Title\r\nLantern Vale,Harbour\r\n");
  EXPECT_EQ(w.util("import few.csv"), 1);
  EXPECT_NE(w.read("err.txt").find(hint), std::string::npos) << w.read("err.txt");
  ASSERT_EQ(w.util("import --from discogs few.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("err.txt"), "");
  EXPECT_EQ(
      exported(w),
      kCsvHeader + testing::csv_rows({testing::album(1, "LANTERN VALE", "TIDES", "LV-3", 0, "N"),
                                      testing::album(2, "LANTERN VALE", "HARBOUR", "", 0, "N")},
                                     "\r\n"));
}

// A file whose first line is no header of the format it is read as is refused before any row is
// read, saying why in full, and the catalogue stays as it was.
TEST(Import, AFileWithoutTheHeaderOfItsFormatIsRefusedSayingWhy) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* options;
    std::string told;
  };
  const Case cases[] = {
      {"an empty file", "", "", "the file is empty"},
      {"an empty file read as a collection export", "", "--from discogs", "the file is empty"},
      {"a header that is no CSV", "\"TAPENUM,NAME\r\n", "", "line 1: a quoted field is not closed"},
      {"a header with a NUL byte", std::string("TAPENUM,NA\0ME\r\n", 15), "",
       "line 1: a NUL byte, which no text file holds"},
      {"columns of a collection export only", "Catalog#,Title\r\n,Tides\r\n", "",
       "line 1 must be " + album_csv_header() +
           " (a collection export with columns of its own left out is read with --from discogs)"},
      {"a collection export without Artist", "Catalog#,Title\r\n,Tides\r\n", "--from discogs",
       "line 1: the header has no Artist column: this is not a Discogs collection export"},
      {"a collection export without Title", "Artist,Released\r\nVane,1999\r\n", "--from discogs",
       "line 1: the header has no Title column: this is not a Discogs collection export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace w;
    ASSERT_EQ(w.util("init"), 0);
    w.write("first.csv",
            kCsvHeader + testing::csv_row({{"TAPENUM", "5"}, {"NAME", "OLDER"}, {"ALBUM", "ALBUM"}},
                                          "\r\n"));
    ASSERT_EQ(w.util("import first.csv"), 0);
    const std::string before = w.catalogue_bytes();
    w.write("in.csv", c.bytes);
    EXPECT_EQ(w.util(std::string("import ") + c.options + " in.csv"), 1);
    EXPECT_EQ(w.read("err.txt"), std::string("kvtrack-util: import refused: ") + c.told + "\n");
    EXPECT_EQ(w.read("out.txt"), "");
    EXPECT_TRUE(w.catalogue_bytes() == before);
  }
}

// A collection export of invented albums with names in Cyrillic, Greek, Japanese, Arabic,
// Icelandic and Norwegian, disambiguation suffixes, "none" catalogue numbers, years 0 and none,
// and two copies of one album (tests/tools/fixtures/collection-export.csv): imported without
// --from, every name is stored in full (no "?"), every spelling in Latin and every suffix left out
// is told, and a second import of the same file adds nothing.
TEST(Import, ACollectionInManyScriptsIsStoredWholeAndASecondImportAddsNothing) {
  Workspace w;
  ASSERT_EQ(w.util("init"), 0);
  const std::string bytes =
      testing::read_file(KV_SOURCE_DIR "/tests/tools/fixtures/collection-export.csv");
  ASSERT_FALSE(bytes.empty());
  w.write("collection.csv", bytes);

  ASSERT_EQ(w.util("import collection.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"), "kvtrack-util: imported 11 albums; last tape number 11\n");
  const std::string told = w.read("err.txt");
  const std::string known =
      "kvtrack-util: collection.csv has the header of a collection export: read as with --from "
      "discogs\n";
  EXPECT_EQ(told, known +
                      "kvtrack-util: line 2: NAME: \"Тихая Гавань\" transliterated as \"TIKHAYA "
                      "GAVAN'\"\n"
                      "kvtrack-util: line 2: ALBUM: \"Ночной Трамвай\" transliterated as "
                      "\"NOCHNOY TRAMVAY\"\n"
                      "kvtrack-util: line 3: NAME: \" (2)\" left out of \"Сёстры Ветра (2)\"\n"
                      "kvtrack-util: line 3: NAME: \"Сёстры Ветра\" transliterated as \"SESTRY "
                      "VETRA\"\n"
                      "kvtrack-util: line 3: ALBUM: \"Песни Моря\" transliterated as \"PESNI "
                      "MORYA\"\n"
                      "kvtrack-util: line 4: NAME: \"Νυχτερινό Λιμάνι\" transliterated as "
                      "\"NYCHTERINO LIMANI\"\n"
                      "kvtrack-util: line 4: ALBUM: \"Όνειρο στη Θάλασσα\" transliterated as "
                      "\"ONEIRO STI THALASSA\"\n"
                      "kvtrack-util: line 5: NAME: \"カゼノオト\" transliterated as \"KAZE NO "
                      "OTO\"\n"
                      "kvtrack-util: line 5: ALBUM: \"ひかりの森\" transliterated as \"HIKARI NO "
                      "MORI\"\n"
                      "kvtrack-util: line 6: NAME: \"しずかな港\" transliterated as \"SHIZUKANA "
                      "MINATO\"\n"
                      "kvtrack-util: line 6: ALBUM: \"夜の列車\" transliterated as \"YORU NO "
                      "RESSHA\"\n"
                      "kvtrack-util: line 8: NAME: \"فرقة القمر\" transliterated as \"FRQT "
                      "ALQMR\"\n"
                      "kvtrack-util: line 8: ALBUM: \"نجمة الصحراء\" transliterated as \"NJMT "
                      "ALSHRA'\"\n"
                      "kvtrack-util: line 9: NAME: \"Þögn og Ljós\" transliterated as \"THöGN OG "
                      "LJóS\"\n"
                      "kvtrack-util: line 10: NAME: \" (3)\" left out of \"Ásdís Ýr (3)\"\n"
                      "kvtrack-util: line 10: NAME: \"Ásdís Ýr\" transliterated as \"ASDíS YR\"\n"
                      "kvtrack-util: line 11: NAME: \"Blåfjell og Østvind\" transliterated as "
                      "\"BLåFJELL OG OSTVIND\"\n"
                      "kvtrack-util: line 12: NAME: \"Blåfjell og Østvind\" transliterated as "
                      "\"BLåFJELL OG OSTVIND\"\n");
  const std::string stored = exported(w);
  EXPECT_EQ(
      stored,
      kCsvHeader +
          testing::csv_rows(
              {testing::album(1, "TIKHAYA GAVAN'", "NOCHNOY TRAMVAY", "KR-101", 1987, "N"),
               testing::album(2, "SESTRY VETRA", "PESNI MORYA", "", 0, "N"),
               testing::album(3, "NYCHTERINO LIMANI", "ONEIRO STI THALASSA", "EL-7", 1979, "N"),
               testing::album(4, "KAZE NO OTO", "HIKARI NO MORI", "HK-2201", 2001, "N"),
               testing::album(5, "SHIZUKANA MINATO", "YORU NO RESSHA", "HK-2202", 0, "N"),
               testing::album(6, "FRQT ALQMR", "NJMT ALSHRA'", "AR-33", 1975, "N")},
              "\r\n") +
          testing::csv_row({{"TAPENUM", "7"},
                            {"NAME", "THöGN OG LJóS"},
                            {"ALBUM", "HVíTá DúFA"},
                            {"YEARREL", "0"},
                            {"REORDER", "N"}},
                           "\r\n") +
          testing::csv_row({{"TAPENUM", "8"},
                            {"NAME", "ASDíS YR"},
                            {"ALBUM", "SóLARLAG"},
                            {"ORDERNUM", "IS-1"},
                            {"YEARREL", "2015"},
                            {"REORDER", "N"}},
                           "\r\n") +
          testing::csv_row({{"TAPENUM", "9"},
                            {"NAME", "BLåFJELL OG OSTVIND"},
                            {"ALBUM", "VINTERNATT På FJELLET"},
                            {"ORDERNUM", "NO-44"},
                            {"YEARREL", "2019"},
                            {"REORDER", "N"}},
                           "\r\n") +
          testing::csv_row({{"TAPENUM", "10"},
                            {"NAME", "BLåFJELL OG OSTVIND"},
                            {"ALBUM", "VINTERNATT På FJELLET"},
                            {"ORDERNUM", "NO-44"},
                            {"YEARREL", "2019"},
                            {"REORDER", "N"}},
                           "\r\n") +
          testing::csv_rows({testing::album(11, "LANTERN VALE", "TIDES", "", 0, "N")}, "\r\n"));
  EXPECT_EQ(stored.find('?'), std::string::npos);

  const std::string catalogue = w.catalogue_bytes();
  ASSERT_EQ(w.util("import collection.csv"), 0) << w.read("err.txt");
  EXPECT_EQ(w.read("out.txt"),
            "kvtrack-util: 11 albums already in the catalogue, skipped\n"
            "kvtrack-util: imported 0 albums; last tape number 11\n");
  EXPECT_EQ(w.read("err.txt"), known);
  EXPECT_EQ(w.catalogue_bytes(), catalogue);
}

}  // namespace
}  // namespace kv
