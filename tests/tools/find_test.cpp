// kvtrack-util find as the user runs it: a catalogue made with init and import (and, for what
// neither makes, albums planted through the record operations), then the command's table, its
// messages and its exit status.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/catalogue_dir.h"

namespace kv {
namespace {

using testing::CatalogueDir;
using testing::read_file;
using testing::run_command;
using testing::util_path;
using testing::write_file;

using Found = CatalogueDir::Ran;

Found run_util(const CatalogueDir& dir, const std::string& args) {
  return dir.run(args);
}

Found find(const CatalogueDir& dir, const std::string& args) {
  return run_util(dir, "find " + args);
}

// The tape numbers of the table's lines, top to bottom, the heading left out.
std::vector<int> tapes_listed(const std::string& table) {
  std::vector<int> tapes;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) tapes.push_back(std::stoi(line.substr(0, 5)));
  return tapes;
}

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Group and album names with capitals, small letters, accented letters of both cases, a letter
// code page 437 has only in small (ó) and a group name with a hyphen.
const std::string kAlbums =
    testing::csv_rows({testing::album(12, "ABBA", "Gold", "X1", 1992, "N")}) +
    testing::csv_row({{"TAPENUM", "3"},
                      {"NAME", "Motörhead"},
                      {"ALBUM", "Ace of Spades"},
                      {"ORDERNUM", "BRON 531"},
                      {"YEARREL", "1980"},
                      {"REORDER", "Y"}}) +
    testing::csv_row({{"TAPENUM", "7"},
                      {"NAME", "BEATLES"},
                      {"ALBUM", "Abbey Road"},
                      {"ORDERNUM", "PCS 7088"},
                      {"YEARREL", "1969"}}) +
    testing::csv_row(
        {{"TAPENUM", "8"}, {"NAME", "MOTÖRHEAD"}, {"ALBUM", "Overkill"}, {"REORDER", "N"}}) +
    testing::csv_row({{"TAPENUM", "20"},
                      {"NAME", "Björk"},
                      {"ALBUM", "Début"},
                      {"YEARREL", "1993"},
                      {"REORDER", "N"}}) +
    testing::csv_row(
        {{"TAPENUM", "21"}, {"NAME", "Ñu"}, {"ALBUM", "Canción"}, {"YEARREL", "1980"}}) +
    testing::csv_row({{"TAPENUM", "22"}, {"NAME", "Smith"}, {"ALBUM", "Café Ñandú"}}) +
    testing::csv_rows({testing::album(23, "A-HA", "Hunting High and Low", "", 1985, "N")});

TEST(KvtrackUtilFind, FindsTheTextInGroupAlbumOrOrderNumberInAnyCaseInNameOrder) {
  CatalogueDir dir;
  dir.import(kAlbums, "--keep-case");  // names as written, small letters too
  struct Case {
    const char* args;
    std::vector<int> tapes;  // in the order listed; none: status 1
  };
  const Case cases[] = {
      {"ABBA", {12}},                    // the whole group name
      {"road", {7}},                     // in the album name, other case
      {"'ABBEY ROAD'", {7}},             // with a blank
      {"abbeyroad", {7}},                // blanks do not count
      {"mot", {8, 3}},                   // several: MOTÖRHEAD sorts before Motörhead
      {"öRH", {8, 3}},                   // ö finds Ö and ö
      {"Örh", {8, 3}},                   // Ö finds both as well
      {"BJÖRK", {20}},                   // Ö in the text, ö stored
      {"dÉBUT", {20}},                   // É in the text, é stored
      {"ñU", {21}},                      // ñ finds Ñ
      {"'CAFÉ ñANDú'", {22}},            // É é, ñ Ñ, ú only as itself
      {"CANCIóN", {21}},                 // ó has no capital in code page 437
      {"cancion", {21}},                 // and finds o all the same
      {"a", {23, 12, 7, 8, 3, 22, 21}},  // bytewise NAME order: - before B, Ñ last
      {"-- -HA", {23}},                  // a TEXT that begins with -, behind --
      {"DEBUT", {20}},                   // accents do not count: e finds é
      {"'ABBA GOLD'", {}},               // a text lies within one field
      {"x1", {12}},                      // the order number, in any case
      {"pcs7088", {7}},                  // without its blank
      {"'bron  531'", {3}},              // with two
      {"'ABBA '", {12}},                 // a trailing blank does not count either
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    Found r = find(dir, c.args);
    EXPECT_EQ(r.status, c.tapes.empty() ? 1 : 0) << c.args << "\n" << r.err;
    EXPECT_EQ(tapes_listed(r.out), c.tapes) << c.args << "\n" << r.out;
    if (c.tapes.empty()) {
      EXPECT_EQ(r.out, "") << c.args;
      EXPECT_TRUE(holds(r.err, "no group name, album name or order number holds")) << c.args << "\n"
                                                                                   << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.args;
    }
  }
}

// Letters of both cases and of none, accents, ligatures and other scripts: all looked for as
// the plain capital letters they fold to. The names are invented.
TEST(KvtrackUtilFind, IgnoresCaseAndAccentsAndSpellsOtherScriptsAsImportDoes) {
  CatalogueDir dir;
  dir.import(
      testing::csv_row({{"TAPENUM", "1"},
                        {"NAME", "éLODIE MARCHE"},
                        {"ALBUM", "Premier Jour"}}) +  // as the form stores Élodie in capitals
      testing::csv_row({{"TAPENUM", "2"}, {"NAME", "BJöRN SKOG"}, {"ALBUM", "Vinter"}}) +
      testing::csv_row({{"TAPENUM", "3"}, {"NAME", "SIGNY RóS"}, {"ALBUM", "Fjall"}}) +
      testing::csv_row({{"TAPENUM", "4"}, {"NAME", "ÆRLIG GRUPPE"}, {"ALBUM", "Straße 9"}}) +
      testing::csv_row({{"TAPENUM", "5"}, {"NAME", "Тихая Гавань"}, {"ALBUM", "Ночь"}}) +
      testing::csv_row({{"TAPENUM", "6"}, {"NAME", "Νυχτερινό Λιμάνι"}, {"ALBUM", "Όνειρο"}}));
  struct Case {
    const char* args;
    std::vector<int> tapes;
    const char* told;  // on stderr
  };
  const Case cases[] = {
      {"elodie", {1}, ""},
      {"ÉLODIE", {1}, ""},
      {"bjorn", {2}, ""},
      {"BJÖRN", {2}, ""},
      {"björn", {2}, ""},
      {"'signy ros'", {3}, ""},
      {"aerlig", {4}, ""},
      {"ærlig", {4}, ""},
      {"strasse", {4}, ""},
      {"STRAß", {4}, ""},
      {"TIKHAYA", {5}, ""},
      {"Тихая",
       {5},
       "kvtrack-util: find: TEXT \"Тихая\" is looked for as \"Tikhaya\" or \"Tihaa\"\n"},
      {"Λιμάνι", {6}, "kvtrack-util: find: TEXT \"Λιμάνι\" is looked for as \"Limani\"\n"},
      {"Óneiro", {6}, "kvtrack-util: find: TEXT \"Óneiro\" is looked for as \"Oneiro\"\n"},
      {"e", {2, 6, 1, 4}, ""},  // in name order: bytewise, é and Æ after Z
  };
  for (const Case& c : cases) {
    Found r = find(dir, c.args);
    EXPECT_EQ(r.status, 0) << c.args << "\n" << r.err;
    EXPECT_EQ(tapes_listed(r.out), c.tapes) << c.args << "\n" << r.out;
    EXPECT_EQ(r.err, c.told) << c.args;
  }
}

// A TEXT that is a whole number also lists the album of that tape number, in its place in name
// order, beside the albums whose names or order number hold the digits.
TEST(KvtrackUtilFind, AWholeNumberAlsoFindsTheAlbumOfThatTapeNumber) {
  CatalogueDir dir;
  dir.import(kAlbums, "--keep-case");
  dir.import(
      testing::csv_rows({testing::album(1026, "KINO ROSS", "Blue Ridge", "KR-12", 1991, "N")}));
  struct Case {
    const char* args;
    std::vector<int> tapes;
  };
  const Case cases[] = {
      {"12", {12, 1026}},  // tape 12, and the order number KR-12
      {"1026", {1026}},    // a tape number of four digits
      {"1,026", {1026}},   // as the form shows it
      {"' 22 '", {22}},    // blanks around it
      {"7088", {7}},       // no tape number held: the order number PCS 7088
      {"531", {3}},        // BRON 531
      {"0012", {12}},      // leading zeros
      {"1,02", {}},        // not a number as the form groups one, nor any name's text
      {"32768", {}},       // past the last tape number
      {"4", {}},           // no album has tape number 4
  };
  for (const Case& c : cases) {
    Found r = find(dir, c.args);
    EXPECT_EQ(r.status, c.tapes.empty() ? 1 : 0) << c.args << "\n" << r.err;
    EXPECT_EQ(tapes_listed(r.out), c.tapes) << c.args << "\n" << r.out;
  }
  Found r = find(dir, "4");
  EXPECT_EQ(r.err,
            "kvtrack-util: find: no album has tape number 4, and no group name, album name or "
            "order number holds \"4\"\n");
}

// A TEXT is looked for as import would store it: what has no spelling left out, or named where
// nothing else is left; only a control character, which no album holds, is refused.
TEST(KvtrackUtilFind, ATextNoAlbumCanHoldFindsNothingAndSaysWhy) {
  CatalogueDir dir;
  dir.import(kAlbums, "--keep-case");  // names as written, small letters too
  struct Case {
    const char* args;
    const char* why;
  };
  const Case cases[] = {
      {"'Songs \xF0\x9F\x8E\xB5'",
       "TEXT \"Songs \xF0\x9F\x8E\xB5\" is looked for as \"Songs\"\n"
       "kvtrack-util: find: no group name, album name or order number holds"},
      {"\xE2\x99\xAA", "TEXT \"\xE2\x99\xAA\" is looked for as \"EIGHTH NOTE\"\n"},
      {"\"$(printf 'A\\tB')\"", "TEXT holds the control character U+0009"},
  };
  for (const auto& c : cases) {
    Found r = find(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_TRUE(holds(r.err, c.why)) << c.args << "\n" << r.err;
  }
}

// Widths follow the widest value (the group name here), at least the heading; numbers stand
// right; a control byte in a stored name shows as a blank; trailing blanks are trimmed, so an
// album without a reorder mark (as an import of an earlier release stored it) ends after its year.
TEST(KvtrackUtilFind, TheTableExactly) {
  CatalogueDir dir;
  dir.import(testing::csv_rows({testing::album(12, "ABBA", "Gold", "X1", 1992, "N")}) +
                 testing::csv_row({{"TAPENUM", "3"},
                                   {"NAME", "Motörhead"},
                                   {"ALBUM", "Ace of Spades"},
                                   {"ORDERNUM", "BRON 531"},
                                   {"YEARREL", "1980"},
                                   {"REORDER", "Y"}}),
             "--keep-case");
  AlbumRecord planted;  // a bell byte, which neither the form nor import lets in
  planted.TAPENUM = 30;
  planted.NAME.assign("MOT\007LEY CR\232E");  // octal: a bell, and Ü in code page 437
  planted.ALBUM.assign("Dr. Feelgood");
  planted.YEARREL = 1989;
  planted.REORDER.assign("N");
  AlbumRecord unmarked;
  unmarked.TAPENUM = 8;
  unmarked.NAME.assign("MOT\231RHEAD");  // Ö in code page 437
  unmarked.ALBUM.assign("Overkill");
  dir.plant({planted, unmarked});
  Found r = find(dir, "MOT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "TAPE#  GROUP NAME    ALBUM NAME     ORDER#    YEAR  R\n"
            "   30  MOT LEY CRÜE  Dr. Feelgood             1989  N\n"
            "    8  MOTÖRHEAD     Overkill                    0\n"
            "    3  Motörhead     Ace of Spades  BRON 531  1980  Y\n");
  EXPECT_EQ(r.err, "");
  // Only the columns' own values set the widths: the headings when they are wider.
  r = find(dir, "abba");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "TAPE#  GROUP NAME  ALBUM NAME  ORDER#  YEAR  R\n"
            "   12  ABBA        Gold        X1      1992  N\n");
  // The same from elsewhere, with -C.
  Found elsewhere = run_util(dir, "-C '" + dir.path().string() + "' find abba");
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_EQ(elsewhere.out, r.out);
}

TEST(KvtrackUtilFind, UsageErrorsGive2) {
  CatalogueDir dir;
  dir.import(kAlbums, "--keep-case");  // names as written, small letters too
  const char* const cases[] = {
      "",                        // no TEXT
      "ABBA Gold",               // two words unquoted
      "''",                      // an empty TEXT
      "-- ''",                   // an empty TEXT behind --
      "'   '",                   // blanks only, which find passes over
      "--",                      // -- and no TEXT
      "-- ABBA Gold",            // two words behind --
      "-i abba",                 // an option find does not have
      "\"$(printf 'A\\200')\"",  // not UTF-8
  };
  for (const char* args : cases) {
    Found r = find(dir, args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_TRUE(holds(r.err, "Try 'kvtrack-util --help'.")) << args << "\n" << r.err;
  }
  EXPECT_TRUE(holds(run_util(dir, "--help").out, "  find TEXT\n  find -  "));
}

TEST(KvtrackUtilFind, WithoutACatalogueTheStopGives255) {
  CatalogueDir dir(true);
  Found r = find(dir, "ABBA");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  std::string dat = (dir.path() / "KVTRACK.DAT").string();
  EXPECT_EQ(r.err, "kvtrack-util: FILE NOT FOUND\nkvtrack-util: " + dat +
                       "\nkvtrack-util: DOS ERROR: FILE NOT FOUND\n");
}

TEST(KvtrackUtilFind, ATableThatCannotBeWrittenGives255) {
  CatalogueDir dir;
  dir.import(kAlbums, "--keep-case");  // names as written, small letters too
  int status = -1;
  run_command(util_path() + " find ABBA >/dev/full 2>find.err", &status);
  EXPECT_EQ(status, 255);
  EXPECT_TRUE(holds(read_file(dir.path() / "find.err"), "could not be written"));
}

// A slot whose checksum fails: every other album is still searched and found, the damage is
// named on stderr and the file is left as it was.
TEST(KvtrackUtilFind, ADamagedSlotIsNamedAndTheOtherAlbumsAreStillFound) {
  CatalogueDir dir;
  dir.import(testing::csv_rows({testing::album(1, "QUEEN", "A Night at the Opera", "", 1975, "N"),
                                testing::album(2, "QUEEN", "News of the World", "", 1977, "N"),
                                testing::album(3, "QUEEN", "The Game", "", 1980, "N")}));
  const auto data_path = dir.path() / "KVTRACK.DAT";
  std::string data = read_file(data_path);
  const size_t slot2 = 4096 + 128;
  data[slot2 + 8 + 2] ^= 0x20;  // the first byte of record 2's NAME
  write_file(data_path, data);

  Found r = find(dir, "queen");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tapes_listed(r.out), (std::vector<int>{1, 3}));
  EXPECT_TRUE(holds(r.err, "slot 2 at byte " + std::to_string(slot2))) << r.err;
  EXPECT_TRUE(holds(r.err, "the albums found may not be all there are")) << r.err;

  r = find(dir, "world");  // only the damaged album held it
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(holds(r.err, "no group name, album name or order number holds \"world\"")) << r.err;
  EXPECT_TRUE(holds(r.err, "slot 2 at byte ")) << r.err;
  EXPECT_EQ(read_file(data_path), data);
}

}  // namespace
}  // namespace kv
