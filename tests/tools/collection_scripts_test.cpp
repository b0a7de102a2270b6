// A collector's export in a dozen scripts, imported and searched through kvtrack-util as the
// collector does it (tests/tools/fixtures/collection-scripts.csv): a lone ★, sharps and an
// infinity sign, the katakana middle dot and long-vowel mark, Japanese, Chinese, Korean, Russian,
// Greek, Arabic and Hebrew names, and an "Original = Translation" title. The Japanese, Russian
// and Greek names are of well-known musicians, as collectors look for them; the rest are
// invented. The spellings are the libraries' own: a few are checked, those a collector types.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/catalogue_dir.h"
#include "tools/csv.h"

namespace kv {
namespace {

using testing::CatalogueDir;
using testing::read_file;
using testing::run_command;
using testing::util_path;

const std::string kFixture = KV_SOURCE_DIR "/tests/tools/fixtures/collection-scripts.csv";

using Ran = CatalogueDir::Ran;

Ran util(const CatalogueDir& dir, const std::string& args) {
  return dir.run(args);
}

// The tape numbers find lists, in its order.
std::vector<int> found(const CatalogueDir& dir, const std::string& text) {
  Ran r = util(dir, "find '" + text + "'");
  std::vector<int> tapes;
  std::istringstream lines(r.out);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) tapes.push_back(std::stoi(line.substr(0, 5)));
  return tapes;
}

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The lines and columns of the fixture whose text is not ASCII: the fields import spells.
std::set<std::pair<int, std::string>> spelled_fields() {
  ParseResult<std::vector<csv::Row>> rows = csv::parse(read_file(kFixture));
  EXPECT_TRUE(rows.ok());
  std::set<std::pair<int, std::string>> fields;
  if (!rows.ok()) return fields;
  const std::pair<size_t, const char*> columns[] = {{1, "NAME"}, {2, "ALBUM"}};
  for (const csv::Row& row : rows.value()) {
    if (row.line == 1) continue;
    for (const auto& [column, field] : columns) {
      for (unsigned char c : row.fields[column]) {
        if (c >= 0x80) {
          fields.insert({row.line, field});
          break;
        }
      }
    }
  }
  return fields;
}

TEST(CollectionInManyScripts, ImportsWholeOnTheFirstTryAndTellsEverySpelling) {
  CatalogueDir dir;
  Ran r = util(dir, "import " + kFixture);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "kvtrack-util: imported 14 albums; last tape number 14\n");
  // Every field in another script is told, with its line and both spellings.
  for (const auto& [line, field] : spelled_fields()) {
    EXPECT_TRUE(holds(r.err, "line " + std::to_string(line) + ": " + field + ": \""))
        << line << " " << field << "\n"
        << r.err;
  }
  const char* const told[] = {
      "line 2: ALBUM: \"★\" transliterated as \"*\"\n",
      "line 3: ALBUM: \"F♯ A♯ ∞\" transliterated as \"F# A# ∞\"\n",
      "line 4: ALBUM: \"コバルト・アワー\" transliterated as \"KOBARUTO AWA\"\n",
      // Han without kana, read as Japanese for a later row of the artist.
      "line 5: NAME: \"坂本龍一\" transliterated as \"SAKAMOTO RYUICHI\" (its Han read as "
      "Japanese: another row of \"坂本龍一\" holds kana)\n",
      "line 6: ALBUM: \"千のナイフ\" transliterated as \"SEN NO NAIFU\"\n",
      "line 7: NAME: \"竹内まりや\" transliterated as \"TAKEUCHI MARIYA\"\n",
      "line 8: NAME: \"青山乐队\" transliterated as \"QING SHAN LE DUI\" (its Han read as Chinese: "
      "no row of \"青山乐队\" holds kana; --han japanese reads it as Japanese)\n",
      "line 10: ALBUM: \"Чёрный кот\" transliterated as \"CHERNYY KOT\"\n",
      "line 12: NAME: \"Μίκης Θεοδωράκης\" transliterated as \"MIKIS THEODORAKIS\"\n",
      // No name begins with the mark of an ayin or an aleph.
      "line 13: NAME: \"عين الصحراء\" transliterated as \"YN ALSHRA'\"\n",
      "line 14: NAME: \"אור הלבנה\" transliterated as \"WR HLBNH\"\n",
      "line 15: ALBUM: \"Night Tram\" taken of \"Ночной Трамвай = Night Tram\", the part that "
      "needs no spelling\n",
  };
  for (const char* note : told) EXPECT_TRUE(holds(r.err, note)) << note << "\n" << r.err;

  // Found as a collector types the names.
  const std::pair<const char*, std::vector<int>> searches[] = {
      {"sakamoto", {4, 5}}, {"takeuchi", {6}},     {"chern", {9}},  {"vysotsk", {9}},
      {"pugach", {10}},     {"theodorakis", {11}}, {"mikis", {11}}, {"kobaruto", {3}},
  };
  for (const auto& [text, tapes] : searches) EXPECT_EQ(found(dir, text), tapes) << text;

  // The same export again adds nothing.
  r = util(dir, "import " + kFixture);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "kvtrack-util: 14 albums already in the catalogue, skipped\n"
            "kvtrack-util: imported 0 albums; last tape number 14\n");
}

// A catalogue imported by release 1.0 holds its spellings (which refused the ★, the ♯ and the
// ・, so those three rows came in by hand, or not at all): the export imported again adds only
// those three, and find finds an album under either spelling of a name typed in its script.
TEST(CollectionInManyScripts, ACatalogueOfRelease10SpellingsTakesItsExportAgainAddingNothing) {
  CatalogueDir dir;
  using testing::album;
  dir.plant({
      album(101, "BAN BEN LONG YI", "YIN LE TU JIAN", "YM-28", 1984, ""),
      album(102, "BAN BEN LONG YI", "QIANNONAIFU", "YM-11", 1978, ""),
      album(103, "ZHU NEIMARIYA", "YENO LIE CHE", "MR-7", 1984, ""),
      album(104, "QING SHAN LE DUI", "HAI SHANG HUA", "QS-1", 1998, ""),
      album(105, "PULEUN BADA", "HANEUL", "PB-2", 2001, ""),
      album(106, "VLADIMIR VYSOCKIJ", "CERNYJ KOT", "MK-9", 1979, ""),
      album(107, "ALLA PUGACEVA", "ZERKALO DUSI", "MK-10", 1978, ""),
      album(108, "MIKES THEODORAKES", "ZORMPAS", "GR-4", 1965, ""),
      album(109, "'YN ALSHRA'", "NJMT ALLYL", "AR-5", 1975, ""),
      album(110, "'WR HLBNH", "SYR HYM", "HB-6", 1980, ""),
      album(111, "TIHAA GAVAN'", "NOCNOJ TRAMVAJ = NIGHT TRAM", "NT-1", 1987, ""),
  });
  Ran r = util(dir, "import " + kFixture);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "kvtrack-util: 11 albums already in the catalogue, skipped\n"
            "kvtrack-util: imported 3 albums; last tape number 114\n");

  // Typed in its script, a name finds the albums of both spellings; typed in Latin letters, those
  // of the spelling typed.
  dir.import(testing::csv_row({{"NAME", "Владимир Высоцкий"},
                               {"ALBUM", "Кони"},
                               {"ORDERNUM", "MK-12"},
                               {"YEARREL", "1980"}}));
  EXPECT_EQ(found(dir, "Высоцкий"), (std::vector<int>{106, 115}));
  EXPECT_EQ(found(dir, "vysotsk"), std::vector<int>{115});
  EXPECT_EQ(found(dir, "vysock"), std::vector<int>{106});
  EXPECT_EQ(found(dir, "坂本"), (std::vector<int>{102, 101}));
  Ran told = util(dir, "find 'Высоцкий'");
  EXPECT_EQ(told.err,
            "kvtrack-util: find: TEXT \"Высоцкий\" is looked for as \"Vysotskiy\" or "
            "\"Vysockij\"\n");
}

// Han without kana: from a pipe, only the rows before count; --han says how all of it is read,
// a guess no more, and text with kana stays Japanese.
TEST(CollectionInManyScripts, HanIsReadByTheRowsBeforeItFromAPipeOrAsHanSays) {
  struct Case {
    std::string command;  // its standard input the fixture, through a pipe
    std::vector<const char*> told;
    bool guessed;  // a reading is told to be a guess
  };
  const Case cases[] = {
      {"import -",
       {"line 5: NAME: \"坂本龍一\" transliterated as \"BAN BEN LONG YI\" (its Han read as "
        "Chinese: no row of \"坂本龍一\" before it holds kana; --han japanese reads it as "
        "Japanese)\n",
        "line 6: NAME: \"坂本龍一\" transliterated as \"SAKAMOTO RYUICHI\" (its Han read as "
        "Japanese: the row holds kana)\n"},
       true},
      {"import --han japanese " + kFixture,
       {"line 5: NAME: \"坂本龍一\" transliterated as \"SAKAMOTO RYUICHI\"\n",
        "line 5: ALBUM: \"音楽図鑑\" transliterated as \"ONGAKU ZUKAN\"\n"},
       false},
      {"import --han chinese " + kFixture,
       {"line 6: NAME: \"坂本龍一\" transliterated as \"BAN BEN LONG YI\"\n",
        "line 6: ALBUM: \"千のナイフ\" transliterated as \"SEN NO NAIFU\"\n"},
       false},
  };
  for (const Case& c : cases) {
    CatalogueDir dir;
    int status = -1;
    run_command("cat " + kFixture + " | " + util_path() + " " + c.command + " 2>util.err", &status);
    const std::string err = read_file(dir.path() / "util.err");
    ASSERT_EQ(status, 0) << c.command << "\n" << err;
    for (const char* note : c.told) {
      EXPECT_TRUE(holds(err, note)) << c.command << ": " << note << "\n" << err;
    }
    EXPECT_EQ(holds(err, "its Han read as"), c.guessed) << c.command << "\n" << err;
  }
}

}  // namespace
}  // namespace kv
