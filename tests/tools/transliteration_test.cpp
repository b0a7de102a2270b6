// Text of any script as a field holds it: what code page 437 has kept, the rest spelled in Latin,
// a look-alike or left out, and no text refused for its characters; and release 1.0's spelling,
// frozen, which refused what it could not spell. The names are invented, but for a few that
// collectors look for.
#include "tools/transliteration.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/cp437.h"

namespace kv::tool {
namespace {

const Spelling kRelease10{.previous_release = true};

struct Case {
  const char* what;
  const char* in;
  const char* stored;  // as UTF-8; nullptr: refused
  bool transliterated;
  const char* problem = "";
};

// Release 1.0's spelling, as it was: catalogues imported then hold it.
const Case kRelease10Cases[] = {
    // What code page 437 has stays as it is.
    {"Latin letters code page 437 has", "Café Résonance", "Café Résonance", false},
    {"Icelandic letters code page 437 has", "Hvítá Dúfa", "Hvítá Dúfa", false},
    {"a combining accent on a letter code page 437 has", "Cafe\u0301 Noir", "Café Noir", false},
    {"a Greek letter as a sign", "Life of π", "Life of π", false},
    {"Greek letters as export writes them", "αß Σ", "αß Σ", false},
    {"a no-break space", "Velvet\u00A0Pylon", "Velvet\u00A0Pylon", false},
    // Other scripts in Latin letters, word by word.
    {"Cyrillic", "Тихая Гавань", "Tihaa Gavan'", true},
    {"Cyrillic with ё", "Сёстры Ветра", "Sestry Vetra", true},
    {"Ukrainian", "Їжак і Ґава", "Izak i Gava", true},
    {"Cyrillic beside a word code page 437 has", "Sölvi Кот", "Sölvi Kot", true},
    {"Greek", "Νυχτερινό Λιμάνι", "Nychterino Limani", true},
    {"Greek with the letters code page 437 has", "Θα σε δω", "Tha se do", true},
    {"Greek with breathings", "ὈΔΥΣΣΕΎΣ", "ODYSSEUS", true},
    {"Hiragana and a kanji", "ひかりの森", "hikarino sen", true},
    {"Katakana", "カゼノオト", "kazenooto", true},
    {"Katakana with long vowels", "スーパー", "supa", true},
    {"Chinese", "青山乐队", "qing shan le dui", true},
    {"Korean", "푸른 바다", "puleun bada", true},
    {"Arabic", "فرقة القمر", "frqt alqmr", true},
    {"Arabic with a hamza", "نجمة الصحراء", "njmt alshra'", true},
    {"Urdu", "چاند ٹاور", "chand tawr", true},
    {"Hebrew", "אור הלבנה", "'wr hlbnh", true},
    {"Icelandic letters code page 437 lacks", "Ásdís Ýr Þórðardóttir", "Asdís Yr THórdardóttir",
     true},
    {"Norwegian", "Blåfjell og Østvind", "Blåfjell og Ostvind", true},
    {"Polish", "Łucja Wrzosek", "Lucja Wrzosek", true},
    {"Vietnamese", "Đoàn Hưng", "Doàn Hung", true},
    {"ligatures and thorns", "Œuvre Þing", "OEuvre THing", true},
    {"typographic punctuation", "Dziś “Świt” – Łąka…", "Dzis \"Swit\" - Laka...", true},
    {"signs with stand-ins", "Brand™ €5 • dot", "BrandTM EUR5 * dot", true},
    {"glyphs of printer control bytes with a spelling", "Up → Down ← Again‼",
     "Up -> Down <- Again!!", true},
    {"invisible characters and thin spaces", "Sta\u200Btic\u2009Bloom", "Static Bloom", true},
    {"full-width letters", "ＮＥＯＮ Ｐｙｌｏｎ", "NEON Pylon", true},
    // Nothing to spell it with: refused.
    {"a pictograph", "Lantern 🎵 Songs", nullptr, false,
     "holds 🎵 (U+1F3B5), which code page 437 does not have and which has no Latin spelling"},
    {"a script ICU cannot spell", "ᎣᏍᏓ", nullptr, false,
     "holds Ꭳ (U+13A3), which code page 437 does not have and which has no Latin spelling"},
    {"a glyph only a printer control byte has", "Songs ♪ For Rain", nullptr, false,
     "holds ♪, which the printer takes as a control code"},
    {"the pilcrow", "Songs ¶", nullptr, false,
     "holds ¶, which the printer takes as a control code"},
};

TEST(Transliteration, Release10SpellingIsKeptAsItWas) {
  for (const Case& c : kRelease10Cases) {
    ParseResult<FieldText> text = field_text(c.in, kRelease10);
    if (!c.stored) {
      ASSERT_FALSE(text.ok()) << c.what;
      EXPECT_EQ(text.error().message, c.problem) << c.what;
      EXPECT_EQ(text.error().line, 0) << c.what;
      continue;
    }
    ASSERT_TRUE(text.ok()) << c.what << ": " << text.error().message;
    EXPECT_EQ(cp437::to_utf8(text.value().bytes), c.stored) << c.what;
    EXPECT_EQ(text.value().transliterated, c.transliterated) << c.what;
  }
}

// This release's spelling.
const Case kCases[] = {
    // What code page 437 has stays as it is.
    {"Latin letters code page 437 has", "Café Résonance", "Café Résonance", false},
    {"a combining accent on a letter code page 437 has", "Cafe\u0301 Noir", "Café Noir", false},
    {"a Greek letter as a sign", "Life of π", "Life of π", false},
    {"Greek letters as export writes them", "αß Σ", "αß Σ", false},
    {"a no-break space", "Velvet\u00A0Pylon", "Velvet\u00A0Pylon", false},
    {"the infinity sign", "F ∞", "F ∞", false},
    // Cyrillic in BGN's romanisation of the language its letters tell.
    {"Russian", "Тихая Гавань", "Tikhaya Gavan'", true},
    {"Russian with ё", "Чёрный Пугачёва Высоцкий", "Chernyy Pugacheva Vysotskiy", true},
    {"Russian beside a word code page 437 has", "Sölvi Кот", "Sölvi Kot", true},
    {"Ukrainian, by є ї ґ", "Їжак і Ґава", "Yizhak i Gava", true},
    {"Belarusian, by і with ы э ё or by ў", "Лявон Вольскі", "Lyavon Vol'ski", true},
    {"Serbian, by ђ ћ", "Ђорђе Балашевић", "Dorde Balasevic", true},
    {"Macedonian, by ѓ ќ ѕ", "Ѓорѓи", "Gorgi", true},
    {"Bulgarian, by ъ before a consonant", "Път към България", "Put kum Bulgariya", true},
    {"Russian with the middle dot of BGN dropped", "Тсар", "Tsar", true},
    {"Russian with a letter only Kazakh writes, in the spelling of old", "Қала", "Kala", true},
    // Greek in UNGEGN's romanisation, its marks dropped.
    {"Greek", "Μίκης Θεοδωράκης", "Mikis Theodorakis", true},
    {"Greek with the letters code page 437 has", "Θα σε δω", "Tha se do", true},
    {"Greek with breathings", "ὈΔΥΣΣΕΎΣ", "ODYSSEUS", true},
    // Japanese in romaji, words apart, long vowels without macrons.
    {"hiragana and a kanji", "ひかりの森", "hikari no mori", true},
    {"katakana", "カゼノオト", "kaze no oto", true},
    {"katakana with long vowels", "スーパー", "supa", true},
    {"katakana with the middle dot", "コバルト・アワー", "kobaruto awa", true},
    {"a doubled consonant across the dictionary's words", "はっぴいえんど", "happiiendo", true},
    {"katakana of foreign sounds", "ヴァラエティ", "varaeti", true},
    {"the Japanese comma and full stop", "君に、胸キュン。", "kimi ni, mune kyun.", true},
    {"half-width katakana", "ｶｾﾞﾉｵﾄ", "kaze no oto", true},
    {"the iteration mark", "佐々木", "sasaki", true},
    // Other scripts as ICU's Any-Latin spells them; Han without kana in Mandarin.
    {"Chinese", "青山乐队", "qing shan le dui", true},
    {"Korean", "푸른 바다", "puleun bada", true},
    {"Arabic", "فرقة القمر", "frqt alqmr", true},
    {"Arabic ending in a hamza", "نجمة الصحراء", "njmt alshra'", true},
    {"Arabic beginning with an ayin", "عبد الحليم", "bd alhlym", true},
    {"Urdu", "چاند ٹاور", "chand tawr", true},
    {"Hebrew beginning with an aleph", "אור הלבנה", "wr hlbnh", true},
    {"a mark written at the start stays", "'Кино'", "'Kino'", true},
    // Latin letters and signs code page 437 lacks.
    {"Icelandic letters code page 437 lacks", "Ásdís Ýr Þórðardóttir", "Asdís Yr THórdardóttir",
     true},
    {"Polish", "Łucja Wrzosek", "Lucja Wrzosek", true},
    {"typographic punctuation", "Dziś “Świt” – Łąka…", "Dzis \"Swit\" - Laka...", true},
    {"signs with stand-ins", "Brand™ €5 • dot", "BrandTM EUR5 * dot", true},
    {"full-width letters", "ＮＥＯＮ Ｐｙｌｏｎ", "NEON Pylon", true},
    {"a ligature and a circled digit", "ﬁre ①", "fire 1", true},
    // Look-alikes of the symbols collections hold.
    {"a star alone", "★", "*", true},
    {"sharps and infinity", "F♯ A♯ ∞", "F# A# ∞", true},
    {"a flat and a white star", "B♭ ☆", "Bb *", true},
    {"a heart, a glyph on a control byte", "I ♥ NY", "I <3 NY", true},
    {"Japanese quotes and brackets", "「夢」【特別】", "\"meng\"[te bie]", true},
};

TEST(Transliteration, KeepsWhatCodePage437HasAndSpellsTheRestInLatin) {
  for (const Case& c : kCases) {
    ParseResult<FieldText> text = field_text(c.in);
    ASSERT_TRUE(text.ok()) << c.what << ": " << text.error().message;
    EXPECT_EQ(cp437::to_utf8(text.value().bytes), c.stored) << c.what;
    EXPECT_EQ(text.value().transliterated, c.transliterated) << c.what;
    EXPECT_EQ(text.value().left_out, "") << c.what;
  }
}

// What has no spelling and no look-alike is left out (a blank it would double with it), and a
// text that would be left with nothing that shows holds the Unicode names of what it showed.
TEST(Transliteration, NoTextIsRefusedForItsCharacters) {
  struct LeftOut {
    const char* in;
    const char* stored;
    const char* left_out;
    bool named;
  };
  const LeftOut cases[] = {
      {"Lantern 🎵 Songs", "Lantern Songs", "🎵", false},
      {"Songs ♪ For Rain ♫", "Songs For Rain", "♪♫", false},
      {"♀ Songs ¶", "Songs", "♀¶", false},
      {"(🎵)", "()", "🎵", false},
      {"🎵", "MUSICAL NOTE", "🎵", true},
      {" ♪ ", "EIGHTH NOTE", "♪", true},
      {"ᎣᏍᏓ", "CHEROKEE LETTER O CHEROKEE LETTER S CHEROKEE LETTER DA", "ᎣᏍᏓ", true},
      {"¨", "DIAERESIS", "¨", true},
      {"\u200B", "", "", false},
  };
  for (const LeftOut& c : cases) {
    ParseResult<FieldText> text = field_text(c.in);
    ASSERT_TRUE(text.ok()) << c.in << ": " << text.error().message;
    EXPECT_EQ(cp437::to_utf8(text.value().bytes), c.stored) << c.in;
    EXPECT_EQ(text.value().left_out, c.left_out) << c.in;
    EXPECT_EQ(text.value().named, c.named) << c.in;
    EXPECT_TRUE(text.value().transliterated) << c.in;
  }
  // In the import's note: both spellings, and what was left out or named.
  ParseResult<FieldText> left = field_text("Songs ♪ For Rain");
  ASSERT_TRUE(left.ok());
  EXPECT_EQ(transliteration_note("ALBUM", "Songs ♪ For Rain", "SONGS FOR RAIN", left.value()),
            "ALBUM: \"Songs ♪ For Rain\" transliterated as \"SONGS FOR RAIN\" (♪ left out: no "
            "spelling)");
  ParseResult<FieldText> named = field_text("🎵");
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(transliteration_note("ALBUM", "🎵", "MUSICAL NOTE", named.value()),
            "ALBUM: \"🎵\" transliterated as \"MUSICAL NOTE\" (🎵 has no spelling: its Unicode "
            "name is stored)");
}

// Han without kana is read as the caller says, and the reason of a guess goes into the note of
// a text that holds Han without kana, and of no other.
TEST(Transliteration, HanIsReadAsTheSpellingSaysAndAGuessIsTold) {
  const Spelling guessed{.han = HanReading::kJapanese, .han_guess = "its Han read as Japanese"};
  struct Reading {
    const char* in;
    Spelling spelling;
    const char* stored;
    const char* guess;
  };
  const Reading cases[] = {
      {"坂本龍一", {}, "ban ben long yi", ""},
      {"坂本龍一", {.han = HanReading::kJapanese}, "sakamoto ryuichi", ""},
      {"坂本龍一", guessed, "sakamoto ryuichi", "its Han read as Japanese"},
      {"竹内まりや", {}, "takeuchi mariya", ""},
      {"竹内まりや", guessed, "takeuchi mariya", ""},
      {"Кино", guessed, "Kino", ""},
      {"坂本龍一", kRelease10, "ban ben long yi", ""},
  };
  for (const Reading& c : cases) {
    ParseResult<FieldText> text = field_text(c.in, c.spelling);
    ASSERT_TRUE(text.ok()) << c.in << ": " << text.error().message;
    EXPECT_EQ(cp437::to_utf8(text.value().bytes), c.stored) << c.in;
    EXPECT_EQ(text.value().han_guess, c.guess) << c.in;
  }
  ParseResult<FieldText> text = field_text("音楽図鑑", guessed);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(transliteration_note("ALBUM", "音楽図鑑", "ONGAKU ZUKAN", text.value()),
            "ALBUM: \"音楽図鑑\" transliterated as \"ONGAKU ZUKAN\" (its Han read as Japanese)");
}

// The readings of the names of well-known musicians, family name first as Japanese writes it:
// what a collector types to find them. (山下達郎 is read Tatsuo by the dictionary, not Tatsurō:
// one of the names it has wrong.)
TEST(Transliteration, JapaneseNamesInTheirReadings) {
  const std::pair<const char*, const char*> names[] = {
      {"坂本龍一", "sakamoto ryuichi"}, {"竹内まりや", "takeuchi mariya"},
      {"細野晴臣", "hosono haruomi"},   {"宇多田ヒカル", "utada hikaru"},
      {"大滝詠一", "otaki eiichi"},     {"中島みゆき", "nakajima miyuki"},
      {"山下達郎", "yamashita tatsuo"},
  };
  for (const auto& [name, reading] : names) {
    ParseResult<FieldText> text = field_text(name, {.han = HanReading::kJapanese});
    ASSERT_TRUE(text.ok()) << name << ": " << text.error().message;
    EXPECT_EQ(cp437::to_utf8(text.value().bytes), reading) << name;
  }
}

// What was stored reads again as itself: an export imported again, or a name found by what it
// was stored as, is the same text.
TEST(Transliteration, WhatItGivesIsKeptAsItIs) {
  auto kept = [](const Case& c, const Spelling& spelling) {
    if (!c.stored) return;
    ParseResult<FieldText> again = field_text(c.stored, spelling);
    ASSERT_TRUE(again.ok()) << c.what << ": " << again.error().message;
    EXPECT_EQ(cp437::to_utf8(again.value().bytes), c.stored) << c.what;
    EXPECT_FALSE(again.value().transliterated) << c.what;
  };
  for (const Case& c : kCases) kept(c, {});
  for (const Case& c : kRelease10Cases) kept(c, kRelease10);
}

// Letters of every Latin alphabet and the signs of typography, one at a time: ICU's spelling, or
// the stand-in of the few it leaves; a character with neither was refused by release 1.0, and is
// now stored as its Unicode name (a text of it alone holds nothing else).
TEST(Transliteration, SpellsTheLettersAndSignsOfLatinTypography) {
  const std::map<char32_t, std::optional<std::string>> cases = {
      // Latin-1 Supplement
      {U'Ø', "O"},
      {U'ø', "o"},
      {U'Ã', "A"},
      {U'õ', "o"},
      {U'Ý', "Y"},
      {U'Þ', "TH"},
      {U'ð', "d"},
      {U'×', "x"},
      {U'©', "(C)"},
      {U'®', "(R)"},
      {U'´', "'"},
      {U'¾', "3/4"},
      {U'\u00A0', "\u00A0"},
      {U'\u00AD', ""},
      {U'¤', std::nullopt},
      {U'¨', std::nullopt},
      // Latin Extended-A
      {U'ł', "l"},
      {U'Ł', "L"},
      {U'ő', "o"},
      {U'Ű', "U"},
      {U'č', "c"},
      {U'ğ', "g"},
      {U'ı', "i"},
      {U'İ', "I"},
      {U'ħ', "h"},
      {U'Œ', "OE"},
      {U'ĳ', "ij"},
      {U'ŉ', "'n"},
      {U'ſ', "s"},
      // Latin Extended-B
      {U'ș', "s"},
      {U'Ț', "T"},
      {U'ǎ', "a"},
      {U'ǐ', "i"},
      {U'ǒ', "o"},
      {U'ǔ', "u"},
      {U'ǜ', "u"},
      {U'ơ', "o"},
      {U'Ư', "U"},
      {U'ǆ', "dz"},
      {U'ǈ', "Lj"},
      {U'Ə', "E"},
      {U'ə', "e"},
      {U'Ɗ', "D"},
      {U'ǿ', "o"},
      {U'ȷ', "j"},
      // Latin Extended Additional
      {U'ạ', "a"},
      {U'Ầ', "A"},
      {U'ễ', "e"},
      {U'ị', "i"},
      {U'Ở', "O"},
      {U'ự', "u"},
      {U'ỹ', "y"},
      {U'ṣ', "s"},
      {U'ẞ', "SS"},
      {U'ẟ', std::nullopt},
      // punctuation and spaces
      {U'‘', "'"},
      {U'’', "'"},
      {U'‚', "'"},
      {U'“', "\""},
      {U'”', "\""},
      {U'„', "\""},
      {U'‹', "<"},
      {U'›', ">"},
      {U'‐', "-"},
      {U'–', "-"},
      {U'—', "-"},
      {U'―', "-"},
      {U'−', "-"},
      {U'…', "..."},
      {U'′', "'"},
      {U'ʼ', "'"},
      {U'\u2002', " "},
      {U'\u2009', " "},
      {U'\u202F', " "},
      {U'\u3000', " "},
      {U'\u200B', ""},
      {U'\u200D', ""},
      {U'\uFEFF', ""},
      {U'\u2066', ""},
      // signs, combining marks, full-width forms
      {U'™', "TM"},
      {U'℗', "(P)"},
      {U'€', "EUR"},
      {U'\u0301', ""},
      {U'\u0328', ""},
      {U'\uFE0F', ""},
      {U'！', "!"},
      {U'Ａ', "A"},
      {U'ｚ', "z"},
      {U'～', "~"},
      // glyphs on printer control bytes
      {U'•', "*"},
      {U'‼', "!!"},
      {U'→', "->"},
      {U'←', "<-"},
      {U'↔', "<->"},
      {U'♪', std::nullopt},
      {U'♀', std::nullopt},
      {U'◙', std::nullopt},
      {U'↑', std::nullopt},
      {U'§', std::nullopt},
      {U'¶', std::nullopt},
      // other scripts, and nothing to spell with
      {U'灯', "deng"},
      {U'Ж', "Z"},
      {U'\U0001F3B5', std::nullopt},
      {U'\uFFFD', std::nullopt},
      {U'\u0092', std::nullopt},
  };
  // Where this release spells otherwise: Cyrillic by BGN.
  const std::map<char32_t, std::string> spelled_otherwise = {{U'Ж', "ZH"}};
  for (const auto& [cp, expected] : cases) {
    std::string utf8;
    cp437::append_utf8(utf8, cp);
    ParseResult<FieldText> then = field_text(utf8, kRelease10);
    std::optional<std::string> stored;
    if (then.ok()) stored = cp437::to_utf8(then.value().bytes);
    EXPECT_EQ(stored, expected) << std::hex << static_cast<unsigned>(cp) << ": "
                                << (then.ok() ? "" : then.error().message);
    ParseResult<FieldText> now = field_text(utf8);
    ASSERT_TRUE(now.ok()) << std::hex << static_cast<unsigned>(cp) << ": " << now.error().message;
    if (auto differs = spelled_otherwise.find(cp); differs != spelled_otherwise.end()) {
      EXPECT_EQ(cp437::to_utf8(now.value().bytes), differs->second)
          << std::hex << static_cast<unsigned>(cp);
    } else if (expected) {
      EXPECT_EQ(cp437::to_utf8(now.value().bytes), *expected)
          << std::hex << static_cast<unsigned>(cp);
    } else {
      EXPECT_TRUE(now.value().named) << std::hex << static_cast<unsigned>(cp);
    }
  }
}

TEST(Transliteration, EveryLetterOfTheLatinBlocksThatCodePage437LacksIsSpelledInAscii) {
  struct Block {
    char32_t first, last;
  };
  // The letters of Latin-1 Supplement, Latin Extended-A, Romanian and Pinyin in Latin
  // Extended-B, and the Vietnamese letters of Latin Extended Additional.
  const Block blocks[] = {
      {0xC0, 0xFF}, {0x100, 0x17F}, {0x1CD, 0x1DC}, {0x218, 0x21B}, {0x1EA0, 0x1EF9}};
  for (const Spelling& spelling : {Spelling{}, kRelease10}) {
    for (const Block& b : blocks) {
      for (char32_t cp = b.first; cp <= b.last; ++cp) {
        auto byte = cp437::from_unicode(cp);
        if (byte && !cp437::is_control(*byte)) continue;
        std::string utf8;
        cp437::append_utf8(utf8, cp);
        ParseResult<FieldText> text = field_text(utf8, spelling);
        ASSERT_TRUE(text.ok()) << std::hex << static_cast<unsigned>(cp) << ": "
                               << text.error().message;
        EXPECT_TRUE(text.value().transliterated) << std::hex << static_cast<unsigned>(cp);
        EXPECT_FALSE(text.value().bytes.empty()) << std::hex << static_cast<unsigned>(cp);
        EXPECT_FALSE(text.value().named) << std::hex << static_cast<unsigned>(cp);
        for (char c : text.value().bytes) {
          // Catalan's Ŀ and ŀ have a compatibility form, L· and l·, that code page 437 holds,
          // which this release takes before a spelling.
          if (c == '\xFA' && (cp == U'Ŀ' || cp == U'ŀ') && !spelling.previous_release) continue;
          EXPECT_TRUE(c >= 0x20 && c < 0x7F) << std::hex << static_cast<unsigned>(cp);
        }
      }
    }
  }
}

// Whatever comes in, what is stored holds no byte the printer takes as a control code; in this
// release's spelling, every text is stored.
TEST(Transliteration, NoTextGivesAPrinterControlByte) {
  for (const Spelling& spelling : {Spelling{}, kRelease10}) {
    for (char32_t cp = 0x20; cp < 0x3100; ++cp) {
      if (cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
      std::string utf8 = "A";
      cp437::append_utf8(utf8, cp);
      ParseResult<FieldText> text = field_text(utf8, spelling);
      if (!text.ok()) {
        EXPECT_TRUE(spelling.previous_release) << std::hex << static_cast<unsigned>(cp);
        EXPECT_FALSE(text.error().message.empty()) << std::hex << static_cast<unsigned>(cp);
        continue;
      }
      for (unsigned char byte : text.value().bytes) {
        ASSERT_FALSE(cp437::is_control(byte)) << std::hex << static_cast<unsigned>(cp);
      }
    }
  }
}

}  // namespace
}  // namespace kv::tool
