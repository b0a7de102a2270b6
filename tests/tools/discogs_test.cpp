// A Discogs collection export as albums: the columns found by name, each row as the record the
// album form would store, the notes on what was changed to fit, and the rows refused.
#include "tools/discogs.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/cp437.h"

namespace kv::tool {
namespace {

// The header of a collection export, and a row of it for an album of invented artists and labels.
const std::vector<std::string> kHeader = {"Catalog#",
                                          "Artist",
                                          "Title",
                                          "Label",
                                          "Format",
                                          "Rating",
                                          "Released",
                                          "release_id",
                                          "CollectionFolder",
                                          "Date Added",
                                          "Collection Media Condition",
                                          "Collection Sleeve Condition",
                                          "Collection Notes"};

// The cells a case varies, one for each column that DiscogsColumns locates. The rest of the row is
// fixed text from export_row.
struct Columns {
  std::string catalog, artist, title, released;
};

// Cells stand in the order of kHeader, so the catalogue number lands at index 0, artist at 1,
// title at 2 and release date at 6, the positions export_columns() finds. Change one and the other
// must follow. The last cell holds a line break on purpose: a row built here is still accepted,
// since that column is not one the album is made from.
std::vector<std::string> export_row(const Columns& c) {
  return {c.catalog,
          c.artist,
          c.title,
          "Gravel Road Records, Tin Shed Sound",
          "LP, Album, Reissue",
          "4",
          c.released,
          "1000001",
          "Uncategorized",
          "2024-03-01 10:00:00",
          "Very Good Plus (VG+)",
          "Near Mint (NM or M-)",
          "signed sleeve,\nbought at the fair"};
}

// A function that returns a value can't use ASSERT_TRUE, which returns nothing from the function
// it stands in. So a failure is recorded with EXPECT_TRUE and a default DiscogsColumns is handed
// back, without calling value() on a failed result.
DiscogsColumns export_columns() {
  ParseResult<DiscogsColumns> columns = discogs_columns(kHeader);
  EXPECT_TRUE(columns.ok()) << columns.error().message;
  return columns.ok() ? columns.value() : DiscogsColumns{};
}

// The code page 437 bytes an expected text stands for.
std::string cp437_bytes(const std::string& utf8) {
  // Expected texts are written in UTF-8 while a record holds one byte per character, so the two
  // can't be compared directly: é is two bytes here and the single byte 0x82 in the record. A text
  // that code page 437 can't hold is a mistake in the case itself; it is reported, and the empty
  // string stands in for it.
  auto bytes = cp437::from_utf8(utf8);
  EXPECT_TRUE(bytes) << utf8;
  return bytes.value_or("");
}

// The way back, for failure messages: stored bytes printed as they are would not be readable as
// UTF-8.
std::string shown(std::string_view cp437_text) {
  return cp437::to_utf8(cp437_text);
}

// Columns are matched by the exact header name, case and blanks included, and the first match
// wins. The expected positions are listed as catalog, artist, title, released: for the header
// Title, Released, Label, Artist, Catalog# that gives {4, 3, 0, 1}.
TEST(DiscogsColumns, AreFoundByNameInAnyOrderWithColumnsAddedOrLeftOut) {
  struct Case {
    const char* what;
    std::vector<std::string> header;
    // A position of -1 means the header has no such column. This is accepted for Catalog# and
    // Released, while a missing Artist or Title is an error, as the next test shows.
    DiscogsColumns expected;
  };
  const Case cases[] = {
      {"the export as written", kHeader, {0, 1, 2, 6}},
      {"another order", {"Title", "Released", "Label", "Artist", "Catalog#"}, {4, 3, 0, 1}},
      {"columns added",
       {"Genre", "Artist", "Style", "Title", "Catalog#", "Released", "Year"},
       {4, 1, 3, 5}},
      {"Catalog# and Released left out", {"Artist", "Title", "Label"}, {-1, 0, 1, -1}},
      {"a name twice: the first counts", {"Artist", "Title", "Artist", "Title"}, {-1, 0, 1, -1}},
      {"names only like them do not count",
       {"Artist", "Title", "catalog#", "Released ", "Catalog"},
       {-1, 0, 1, -1}},
  };
  for (const Case& c : cases) {
    ParseResult<DiscogsColumns> columns = discogs_columns(c.header);
    ASSERT_TRUE(columns.ok()) << c.what << ": " << columns.error().message;
    EXPECT_EQ(columns.value().catalog, c.expected.catalog) << c.what;
    EXPECT_EQ(columns.value().artist, c.expected.artist) << c.what;
    EXPECT_EQ(columns.value().title, c.expected.title) << c.what;
    EXPECT_EQ(columns.value().released, c.expected.released) << c.what;
  }
}

// Both required columns are checked before the error is made, so a header lacking both is told so
// in one message. The pair "artist", "title" counts as lacking both, because the match is
// case-sensitive, and an empty header is an error rather than a set of absent columns.
TEST(DiscogsColumns, WithoutArtistOrTitleTheFileIsNoCollectionExport) {
  struct Case {
    std::vector<std::string> header;
    std::string missing;
  };
  const Case cases[] = {
      {{"Catalog#", "Title", "Released"}, "no Artist column"},
      {{"Catalog#", "Artist", "Released"}, "no Title column"},
      {{"TAPENUM", "NAME", "ALBUM", "ORDERNUM", "YEARREL", "REORDER"},
       "no Artist and no Title column"},
      {{"artist", "title"}, "no Artist and no Title column"},
      {{}, "no Artist and no Title column"},
  };
  for (const Case& c : cases) {
    ParseResult<DiscogsColumns> columns = discogs_columns(c.header);
    ASSERT_FALSE(columns.ok()) << c.missing;
    // Each case gives just the part of the message that differs; the text around it is the same
    // for all of them.
    EXPECT_EQ(columns.error().message,
              "the header has " + c.missing + ": this is not a Discogs collection export");
    EXPECT_EQ(columns.error().line, 0) << c.missing;
  }
}

// One row and the record it must become. The expected texts are UTF-8 and are converted by
// expect_album; a year of 0 means no year is known. The notes are the complete list in order, so
// an empty list says that nothing may be reported.
struct RowCase {
  const char* what;
  Columns in;
  bool keep_case;
  std::string name, album, ordernum;
  int16_t year;
  std::vector<std::string> notes;
};

// ASSERT_TRUE leaves just this helper, so a refused row fails its own case and run_rows goes on
// with the next one. The check has to come first, because value() is read right after it.
void expect_album(const RowCase& c, const ParseResult<DiscogsAlbum>& album) {
  ASSERT_TRUE(album.ok()) << c.what << ": " << album.error().message;
  const AlbumRecord& r = album.value().record;
  EXPECT_EQ(std::string(r.NAME.trimmed()), cp437_bytes(c.name))
      << c.what << ": NAME " << shown(r.NAME.trimmed());
  EXPECT_EQ(std::string(r.ALBUM.trimmed()), cp437_bytes(c.album))
      << c.what << ": ALBUM " << shown(r.ALBUM.trimmed());
  EXPECT_EQ(std::string(r.ORDERNUM.trimmed()), cp437_bytes(c.ordernum))
      << c.what << ": ORDERNUM " << shown(r.ORDERNUM.trimmed());
  EXPECT_EQ(r.YEARREL, c.year) << c.what;
  // The conversion gives no tape number: the record leaves it with 0.
  EXPECT_EQ(r.TAPENUM, 0) << c.what;
  EXPECT_EQ(r.REORDER.str(), "N") << c.what;  // as the form stores an album not marked
  // The whole vector is compared, so an extra note, a missing one or two in another order fails
  // the case. Notes follow the fields NAME, ALBUM, ORDERNUM, and within one field the steps in the
  // order they were done.
  EXPECT_EQ(album.value().notes, c.notes) << c.what;
}

void run_rows(const std::vector<RowCase>& cases) {
  DiscogsColumns columns = export_columns();
  for (const RowCase& c : cases) {
    expect_album(c, album_from_discogs(columns, export_row(c.in), c.keep_case));
  }
}

// A suffix is a blank followed by digits in brackets at the end of Artist, and one is removed at
// most: "Quartet Nine (2) (14)" keeps its "(2)". "Band(3)" has no blank, "()" no digits, and a
// Title such as "Songs (12)" is not touched. Capitals are made of a to z alone, so "éd-1" becomes
// "éD-1". With keep_case the letters stay as written but the suffix still goes.
TEST(DiscogsAlbum, NamesLoseTheNumberThatTellsArtistsApartAndAreStoredInCapitals) {
  run_rows({
      {"suffix removed",
       {"grv-014", "The Marsh Lanterns (2)", "Low Tide Hymns", "1997-05-21"},
       false,
       "THE MARSH LANTERNS",
       "LOW TIDE HYMNS",
       "GRV-014",
       1997,
       {"NAME: \" (2)\" left out of \"The Marsh Lanterns (2)\""}},
      {"only a number in brackets is a suffix",
       {"TS 7", "Copper Finch (Live)", "Songs (12)", "1997"},
       false,
       "COPPER FINCH (LIVE)",
       "SONGS (12)",
       "TS 7",
       1997,
       {}},
      {"the last of two numbers",
       {"", "Quartet Nine (2) (14)", "Lanterns", ""},
       false,
       "QUARTET NINE (2)",
       "LANTERNS",
       "",
       0,
       {"NAME: \" (14)\" left out of \"Quartet Nine (2) (14)\""}},
      {"no blank before the bracket",
       {"", "Band(3)", "Lanterns", ""},
       false,
       "BAND(3)",
       "LANTERNS",
       "",
       0,
       {}},
      {"empty brackets",
       {"", "Copper Finch ()", "Lanterns", ""},
       false,
       "COPPER FINCH ()",
       "LANTERNS",
       "",
       0,
       {}},
      {"letters beside the capitals stay as written",
       {"éd-1", "Café Résonance", "Noël à Paris, Straße 9", "2001"},
       false,
       "CAFé RéSONANCE",
       "NOëL à PARIS, STRAßE 9",
       "éD-1",
       2001,
       {}},
      {"keep_case",
       {"grv-014", "The Marsh Lanterns (2)", "Noël à Paris", "2001"},
       true,
       "The Marsh Lanterns",
       "Noël à Paris",
       "grv-014",
       2001,
       {"NAME: \" (2)\" left out of \"The Marsh Lanterns (2)\""}},
  });
}

// A bad date costs the album its year and adds a note; it does not refuse the row. Accepted are
// four digits, optionally followed by a two-digit month and then a two-digit day, where 00 stands
// for a part not known. So "1997-00-00" gives 1997, while month 13, day 32 or a one-digit month
// gives 0. Blanks around the text are ignored. An empty text and a plain "0" give 0 without a
// note, but "00" is noted.
TEST(DiscogsAlbum, ReleasedGivesItsYearOrNoYearWithANote) {
  auto row = [](const char* released, int16_t year, std::vector<std::string> notes) {
    // The date serves as the name of the case too, so a failure prints the text that caused it.
    return RowCase{released,       {"", "Velvet Pylon", "Static Bloom", released},
                   false,          "VELVET PYLON",
                   "STATIC BLOOM", "",
                   year,           std::move(notes)};
  };
  auto not_a_year = [&](const char* released) {
    return row(
        released, 0,
        {"Released \"" + std::string(released) + "\" is not a year or a date: YEARREL left 0"});
  };
  run_rows({
      row("1997", 1997, {}),
      row("1997-05-21", 1997, {}),
      row("1997-05", 1997, {}),
      row("1997-00-00", 1997, {}),
      row("1997-05-00", 1997, {}),
      row("1997-00", 1997, {}),
      row("1962-12-31", 1962, {}),
      row("", 0, {}),
      row("   ", 0, {}),
      row("0", 0, {}),  // the database's year not known
      row(" 0 ", 0, {}),
      row(" 2004 ", 2004, {}),
      not_a_year("199x"),
      not_a_year("unknown"),
      not_a_year("97"),
      not_a_year("00"),
      not_a_year("19970"),
      not_a_year("1997-13-01"),
      not_a_year("1997-05-32"),
      not_a_year("1997-5-21"),
      not_a_year("1997/05/21"),
      not_a_year("1997-05-21T10:00"),
      not_a_year("1997-"),
      not_a_year("-1997"),
      not_a_year("１９９７"),
  });
}

// NAME and ALBUM hold 30 characters, ORDERNUM 12. "The Marsh Lanterns Orchestras Of Tin" has a
// blank as its 30th character, so 29 are kept, and the note quotes the text without that blank.
// The accented orchestra name is exactly 30 characters but 46 bytes of UTF-8: counting bytes would
// cut it.
TEST(DiscogsAlbum, TextLongerThanItsFieldIsCutAndTheCutNoted) {
  run_rows({
      {"ALBUM of 31 characters",
       {"", "Velvet Pylon", "The Long Afternoon At Gravel Rd", ""},
       false,
       "VELVET PYLON",
       "THE LONG AFTERNOON AT GRAVEL R",
       "",
       0,
       {"ALBUM cut to 30 characters: kept \"THE LONG AFTERNOON AT GRAVEL R\""}},
      {"exactly 30, blanks after it do not count",
       {"", "The Marsh Lanterns Orchestra 3   ", "Static Bloom", ""},
       false,
       "THE MARSH LANTERNS ORCHESTRA 3",
       "STATIC BLOOM",
       "",
       0,
       {}},
      {"a cut at a blank keeps no blank",
       {"GRV-014 GRV-015", "The Marsh Lanterns Orchestras Of Tin", "Static Bloom", ""},
       false,
       "THE MARSH LANTERNS ORCHESTRAS",
       "STATIC BLOOM",
       "GRV-014 GRV-",
       0,
       {"NAME cut to 30 characters: kept \"THE MARSH LANTERNS ORCHESTRAS\"",
        "ORDERNUM cut to 12 characters: kept \"GRV-014 GRV-\""}},
      {"characters, not UTF-8 bytes, are counted",
       {"", "Éèéêëàâäåçî Orchestra Ñoño ÜÖÄ", "Static Bloom", ""},
       true,
       "Éèéêëàâäåçî Orchestra Ñoño ÜÖÄ",
       "Static Bloom",
       "",
       0,
       {}},
  });
}

// The order of the steps shows in the results: the artist's number is left out first, then the
// text is spelled, capitals are made and the cut comes last. "The Long Afternoon At Gravel…" is 29
// characters, but its ellipsis becomes three dots, which makes 31, so the cut leaves two of them.
// The spelling note already quotes the cut text.
TEST(DiscogsAlbum, WhatCodePage437LacksIsSpelledInLatinAndNoted) {
  // Characters that code page 437 has are kept even beside others that need spelling, hence "DOàN
  // HUNG". A title with " = " is split when one part needs no spelling and another does; "E = MC²"
  // needs none at all and stays whole. A character without a spelling is dropped if something else
  // remains, as with § in "§ 4", but a field made of nothing else gets the Unicode names instead.
  // Catalog# counts as absent when "none" is the whole text, so "none-1" is stored.
  run_rows({
      {"a letter code page 437 lacks",
       {"", "Łucja Wrzosek", "Static Bloom", ""},
       false,
       "LUCJA WRZOSEK",
       "STATIC BLOOM",
       "",
       0,
       {"NAME: \"Łucja Wrzosek\" transliterated as \"LUCJA WRZOSEK\""}},
      {"letters and typographic punctuation",
       {"", "Velvet Pylon", "Dziś “Świt” – Łąka…", ""},
       false,
       "VELVET PYLON",
       "DZIS \"SWIT\" - LAKA...",
       "",
       0,
       {"ALBUM: \"Dziś “Świt” – Łąka…\" transliterated as \"DZIS \"SWIT\" - LAKA...\""}},
      {"Vietnamese letters, and one that code page 437 has",
       {"", "Đoàn Hưng", "Ca Đêm", ""},
       false,
       "DOàN HUNG",
       "CA DêM",
       "",
       0,
       {"NAME: \"Đoàn Hưng\" transliterated as \"DOàN HUNG\"",
        "ALBUM: \"Ca Đêm\" transliterated as \"CA DêM\""}},
      {"Latin Extended-B, kept as written",
       {"", "Ștefan Țara", "Pǐnyīn Gē", ""},
       true,
       "Stefan Tara",
       "Pinyin Ge",
       "",
       0,
       {"NAME: \"Ștefan Țara\" transliterated as \"Stefan Tara\"",
        "ALBUM: \"Pǐnyīn Gē\" transliterated as \"Pinyin Ge\""}},
      {"ligatures give two letters, then capitals",
       {"", "Œuvre Þing", "Static Bloom", ""},
       false,
       "OEUVRE THING",
       "STATIC BLOOM",
       "",
       0,
       {"NAME: \"Œuvre Þing\" transliterated as \"OEUVRE THING\""}},
      {"Cyrillic, Greek and Japanese names, the suffix left out first",
       {"КР-7", "Тихая Гавань (3)", "Νυχτερινό Λιμάνι", "2003"},
       false,
       "TIKHAYA GAVAN'",
       "NYCHTERINO LIMANI",
       "KR-7",
       2003,
       {"NAME: \" (3)\" left out of \"Тихая Гавань (3)\"",
        "NAME: \"Тихая Гавань\" transliterated as \"TIKHAYA GAVAN'\"",
        "ALBUM: \"Νυχτερινό Λιμάνι\" transliterated as \"NYCHTERINO LIMANI\"",
        "ORDERNUM: \"КР-7\" transliterated as \"KR-7\""}},
      {"a kanji after a Latin word",
       {"", "Velvet Pylon", "Lantern 灯 Songs", ""},
       false,
       "VELVET PYLON",
       "LANTERN DENG SONGS",
       "",
       0,
       {"ALBUM: \"Lantern 灯 Songs\" transliterated as \"LANTERN DENG SONGS\""}},
      {"a no-break space, a zero-width space and a thin space",
       {"", "Velvet\u00A0Pylon", "Sta\u200Btic\u2009Bloom", ""},
       false,
       "VELVET PYLON",
       "STATIC BLOOM",
       "",
       0,
       {"NAME: \"Velvet\u00A0Pylon\" transliterated as \"VELVET PYLON\"",
        "ALBUM: \"Sta\u200Btic\u2009Bloom\" transliterated as \"STATIC BLOOM\""}},
      {"a combining accent makes the letter code page 437 has",
       {"", "Cafe\u0301 Noir", "Static Bloom", ""},
       false,
       "CAFé NOIR",
       "STATIC BLOOM",
       "",
       0,
       {}},
      {"full-width letters",
       {"", "ＮＥＯＮ Ｐｙｌｏｎ", "Static Bloom", ""},
       true,
       "NEON Pylon",
       "Static Bloom",
       "",
       0,
       {"NAME: \"ＮＥＯＮ Ｐｙｌｏｎ\" transliterated as \"NEON Pylon\""}},
      {"ORDERNUM too",
       {"GRV–014", "Velvet Pylon", "Static Bloom", ""},
       false,
       "VELVET PYLON",
       "STATIC BLOOM",
       "GRV-014",
       0,
       {"ORDERNUM: \"GRV–014\" transliterated as \"GRV-014\""}},
      {"a spelling that makes the text too long: both noted, with what is kept",
       {"", "Velvet Pylon", "The Long Afternoon At Gravel…", ""},
       false,
       "VELVET PYLON",
       "THE LONG AFTERNOON AT GRAVEL..",
       "",
       0,
       {"ALBUM: \"The Long Afternoon At Gravel…\" transliterated as \"THE LONG AFTERNOON AT "
        "GRAVEL..\"",
        "ALBUM cut to 30 characters: kept \"THE LONG AFTERNOON AT GRAVEL..\""}},
      {"glyphs on bytes the printer takes as control codes, with a spelling",
       {"", "Velvet Pylon", "Up → Down ← • Again‼", ""},
       false,
       "VELVET PYLON",
       "UP -> DOWN <- * AGAIN!!",
       "",
       0,
       {"ALBUM: \"Up → Down ← • Again‼\" transliterated as \"UP -> DOWN <- * AGAIN!!\""}},
      {"of Original = Translation, the part that needs no spelling",
       {"", "Тихая Гавань = Quiet Harbour", "Ночной Трамвай = Night Tram = Трамвай", ""},
       false,
       "QUIET HARBOUR",
       "NIGHT TRAM",
       "",
       0,
       {"NAME: \"Quiet Harbour\" taken of \"Тихая Гавань = Quiet Harbour\", the part that needs "
        "no spelling",
        "ALBUM: \"Night Tram\" taken of \"Ночной Трамвай = Night Tram = Трамвай\", the part that "
        "needs no spelling"}},
      {"an = in a text that needs no spelling, and parts that all need one",
       {"", "E = MC²", "Ночной = Трамвай", ""},
       false,
       "E = MC²",
       "NOCHNOY = TRAMVAY",
       "",
       0,
       {"ALBUM: \"Ночной = Трамвай\" transliterated as \"NOCHNOY = TRAMVAY\""}},
      {"what has no spelling left out, a field of nothing else given its name, a star a star",
       {"§ 4", "Velvet Pylon \U0001F3B5", "★", ""},
       false,
       "VELVET PYLON",
       "*",
       "4",
       0,
       {"NAME: \"Velvet Pylon \U0001F3B5\" transliterated as \"VELVET PYLON\" (\U0001F3B5 left "
        "out: no spelling)",
        "ALBUM: \"★\" transliterated as \"*\"",
        "ORDERNUM: \"§ 4\" transliterated as \"4\" (§ left out: no spelling)"}},
      {"a script nothing spells, and a glyph the printer takes as a control code",
       {"", "ᎣᏍᏓ", "♪", ""},
       false,
       "CHEROKEE LETTER O CHEROKEE LET",
       "EIGHTH NOTE",
       "",
       0,
       {"NAME: \"ᎣᏍᏓ\" transliterated as \"CHEROKEE LETTER O CHEROKEE LET\" (ᎣᏍᏓ has no spelling: "
        "its Unicode name is stored)",
        "NAME cut to 30 characters: kept \"CHEROKEE LETTER O CHEROKEE LET\"",
        "ALBUM: \"♪\" transliterated as \"EIGHTH NOTE\" (♪ has no spelling: its Unicode name is "
        "stored)"}},
      {"Arabic and Hebrew names begin with no mark their spelling made",
       {"", "عبد الحليم", "אור הלבנה", ""},
       false,
       "BD ALHLYM",
       "WR HLBNH",
       "",
       0,
       {"NAME: \"عبد الحليم\" transliterated as \"BD ALHLYM\"",
        "ALBUM: \"אור הלבנה\" transliterated as \"WR HLBNH\""}},
      {"Catalog# none, in any case, is no catalogue number",
       {"NoNe", "Velvet Pylon", "Static Bloom", ""},
       false,
       "VELVET PYLON",
       "STATIC BLOOM",
       "",
       0,
       {}},
      {"a catalogue number that holds none is one",
       {"none-1", "Velvet Pylon", "Static Bloom", ""},
       false,
       "VELVET PYLON",
       "STATIC BLOOM",
       "NONE-1",
       0,
       {}},
  });
}

TEST(DiscogsAlbum, NoFieldHoldsAByteThePrinterTakesAsAControlCode) {
  // Every character of the first planes, in the text of every field: whatever is kept, no byte of
  // it is a control code, every character the field holds as it is is kept as it is, and no
  // character refuses the row.
  DiscogsColumns columns = export_columns();
  for (char32_t cp = 0x20; cp < 0x3000; ++cp) {
    // These would refuse the row: U+007F as a control character, the other three as line breaks.
    // The loop starts at 0x20 for the same reason. The remaining characters from U+0080 to U+009F
    // are not skipped, so they must not refuse a row.
    if (cp == 0x7F || cp == 0x85 || cp == 0x2028 || cp == 0x2029) continue;
    // The leading letter keeps the field from ending up empty when the character is a blank or is
    // left out, as U+200B is. An empty NAME or ALBUM would refuse the row.
    std::string text = "A";
    cp437::append_utf8(text, cp);
    // keep_case is on so that a letter such as "a" can be compared with itself below, and Released
    // is empty so that no note about the year gets into the list.
    ParseResult<DiscogsAlbum> made =
        album_from_discogs(columns, export_row({text, text, text, ""}), true);
    auto byte = cp437::from_unicode(cp);
    ASSERT_TRUE(made.ok()) << std::hex << static_cast<unsigned>(cp) << ": " << made.error().message;
    const DiscogsAlbum& album = made.value();
    for (std::string_view field :
         {album.record.NAME.view(), album.record.ALBUM.view(), album.record.ORDERNUM.view()}) {
      // This byte hides the optional of the same name outside the loop, which is used again after
      // it. It is unsigned so that values from 0x80 up don't turn negative.
      for (unsigned char byte : field) {
        ASSERT_FALSE(cp437::is_control(byte)) << std::hex << static_cast<unsigned>(cp);
      }
    }
    // The test for an exact copy applies to characters with a byte of their own that the printer
    // doesn't take as a control code. For é, U+00E9, the field must hold "A" and 0x82. Both blanks
    // are excluded: a plain one at the end is lost in trimmed(), and a no-break space is turned
    // into a plain one with a note.
    if (byte && !cp437::is_control(*byte) && cp != U' ' && cp != 0xA0) {
      std::string kept = {'A', static_cast<char>(*byte)};
      EXPECT_EQ(std::string(album.record.NAME.trimmed()), kept)
          << std::hex << static_cast<unsigned>(cp);
      EXPECT_TRUE(album.notes.empty()) << std::hex << static_cast<unsigned>(cp);
    }
  }
}

// Line breaks, control characters and bad UTF-8 refuse the row in any of the four columns,
// Released included, although a merely wrong date there does not. NAME and ALBUM are judged empty
// after cleaning: " (2)" loses its suffix and has nothing left, and a zero-width space with a soft
// hyphen leaves nothing either.
TEST(DiscogsAlbum, RowsThatCannotBeStoredAreRefused) {
  struct Case {
    Columns in;
    std::string problem;
  };
  // The malformed texts differ in kind: a lone Latin-1 byte, a lead byte without its continuation,
  // an encoded surrogate, and an overlong form of the digit 9. The text with U+0000 is built with
  // its length, 5, because a string made from the bare literal would end before that character.
  const Case cases[] = {
      {{"", "Velvet\nPylon", "Static Bloom", ""}, "Artist holds a line break"},
      {{"", "Velvet Pylon", "Static\r\nBloom", ""}, "Title holds a line break"},
      {{"", "Velvet Pylon", "Static\u2028Bloom", ""}, "Title holds a line break"},
      {{"", "Velvet Pylon", "Static\u0085Bloom", ""}, "Title holds a line break"},
      {{"GRV\t014", "Velvet Pylon", "Static Bloom", ""},
       "Catalog# holds the control character U+0009"},
      {{"", "Velvet Pylon\x7F", "Static Bloom", ""}, "Artist holds the control character U+007F"},
      {{"", "Velvet Pylon", "Static Bloom", std::string("1997\0", 5)},
       "Released holds the control character U+0000"},
      {{"", "Velvet Pylon", "Static Bloom", "1997\x1B"},
       "Released holds the control character U+001B"},
      {{"", "Caf\xE9 Noir", "Static Bloom", ""}, "Artist is not valid UTF-8 text"},
      {{"", "Velvet Pylon", "Static \xC3\x28", ""}, "Title is not valid UTF-8 text"},
      {{"\xED\xA0\x80", "Velvet Pylon", "Static Bloom", ""}, "Catalog# is not valid UTF-8 text"},
      {{"", "Velvet Pylon", "Static Bloom", "19\xC0\xB9"}, "Released is not valid UTF-8 text"},
      {{"GRV-014", "", "Static Bloom", "1997"},
       "Artist leaves NAME empty, and an album needs a group name"},
      {{"", "    ", "Static Bloom", ""},
       "Artist leaves NAME empty, and an album needs a group name"},
      {{"", " (2)", "Static Bloom", ""},
       "Artist leaves NAME empty, and an album needs a group name"},
      {{"", "\u200B\u00AD", "Static Bloom", ""},
       "Artist leaves NAME empty, and an album needs a group name"},
      {{"", "Velvet Pylon", "", ""}, "Title leaves ALBUM empty, and an album needs an album name"},
      {{"", "Velvet Pylon", "\u2003", ""},
       "Title leaves ALBUM empty, and an album needs an album name"},
  };
  DiscogsColumns columns = export_columns();
  for (const Case& c : cases) {
    // The refusal and its message must be the same with and without keep_case.
    for (bool keep_case : {false, true}) {
      ParseResult<DiscogsAlbum> album = album_from_discogs(columns, export_row(c.in), keep_case);
      ASSERT_FALSE(album.ok()) << c.problem;
      EXPECT_EQ(album.error().message, c.problem);
      // album_from_discogs is given the fields but no line number, so its error carries 0.
      EXPECT_EQ(album.error().line, 0) << c.problem;
    }
  }
}

TEST(DiscogsAlbum, ColumnsTheAlbumIsNotMadeFromAreNotLookedAt) {
  // A line break in the notes, bad UTF-8 and control characters in the label: the album is made.
  std::vector<std::string> row = export_row({"GRV-014", "Velvet Pylon", "Static Bloom", "1997"});
  // Index 3 is Label and index 12 Collection Notes in kHeader. The same bytes in Artist or Title
  // would refuse the row.
  row[3] = "Gravel \xFF Records\t";
  row[12] = "first line\r\nsecond line\x01";
  ParseResult<DiscogsAlbum> album = album_from_discogs(export_columns(), row, false);
  ASSERT_TRUE(album.ok()) << album.error().message;
  EXPECT_EQ(album.value().record.NAME, Text<30>("VELVET PYLON"));
  EXPECT_TRUE(album.value().notes.empty());
}

// A position past the end of a row, or -1, is read as an empty cell, so what happens depends on
// the column. Without Released the year is 0, without Catalog# the number is empty, and without
// Title the row is refused. Cells beyond the header are not looked at.
TEST(DiscogsAlbum, ShortRowsLongRowsAndOtherOrders) {
  // Another order, with Catalog# and Released not in the export at all.
  ParseResult<DiscogsColumns> title_first = discogs_columns({"Title", "Label", "Artist"});
  ASSERT_TRUE(title_first.ok()) << title_first.error().message;
  struct Case {
    const char* what;
    DiscogsColumns columns;
    std::vector<std::string> fields;
    std::string name, album, ordernum;
    int16_t year;
  };
  // In the last case the fourth cell holds "1997", yet the year stays 0: that header has no
  // Released column, and a value is not recognised by its look. The bad bytes in the fifth cell do
  // no harm there.
  const Case cases[] = {
      {"another order",
       title_first.value(),
       {"Static Bloom", "Tin Shed Sound", "Velvet Pylon (3)"},
       "VELVET PYLON",
       "STATIC BLOOM",
       "",
       0},
      {"a row cut short before Released",
       export_columns(),
       {"GRV-014", "Velvet Pylon", "Static Bloom", "Tin Shed Sound"},
       "VELVET PYLON",
       "STATIC BLOOM",
       "GRV-014",
       0},
      {"a row cut short before Title",
       export_columns(),
       {"GRV-014", "Velvet Pylon"},
       "",
       "",
       "",
       0},
      {"a row longer than the header",
       title_first.value(),
       {"Static Bloom", "Tin Shed Sound", "Velvet Pylon", "1997", "\xFF\n"},
       "VELVET PYLON",
       "STATIC BLOOM",
       "",
       0},
  };
  for (const Case& c : cases) {
    ParseResult<DiscogsAlbum> album = album_from_discogs(c.columns, c.fields, false);
    // An empty expected album marks a case that must be refused. It goes on to the next case
    // before value() is read, as there is no record to compare.
    if (c.album.empty()) {
      ASSERT_FALSE(album.ok()) << c.what;
      EXPECT_EQ(album.error().message, "Title leaves ALBUM empty, and an album needs an album name")
          << c.what;
      continue;
    }
    ASSERT_TRUE(album.ok()) << c.what << ": " << album.error().message;
    const AlbumRecord& r = album.value().record;
    // The expected texts here are plain ASCII, which is the same in code page 437, so they go into
    // Text without cp437_bytes.
    EXPECT_EQ(r.NAME, Text<30>(c.name)) << c.what;
    EXPECT_EQ(r.ALBUM, Text<30>(c.album)) << c.what;
    EXPECT_EQ(r.ORDERNUM, Text<12>(c.ordernum)) << c.what;
    EXPECT_EQ(r.YEARREL, c.year) << c.what;
  }
}

}  // namespace
}  // namespace kv::tool
