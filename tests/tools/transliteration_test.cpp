// Text of any script as a field holds it: what code page 437 has kept, the rest spelled in Latin,
// and what has no spelling refused. The names are invented.
#include "tools/transliteration.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/cp437.h"

namespace kv::tool {
namespace {

struct Case {
  const char* what;
  const char* in;
  const char* stored;  // as UTF-8; nullptr: refused
  bool transliterated;
  const char* problem = "";
};

const Case kCases[] = {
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

TEST(Transliteration, KeepsWhatCodePage437HasAndSpellsTheRestInLatin) {
  for (const Case& c : kCases) {
    ParseResult<FieldText> text = field_text(c.in);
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

// What was stored reads again as itself: an export imported again, or a name found by what it
// was stored as, is the same text.
TEST(Transliteration, WhatItGivesIsKeptAsItIs) {
  for (const Case& c : kCases) {
    if (!c.stored) continue;
    ParseResult<FieldText> again = field_text(c.stored);
    ASSERT_TRUE(again.ok()) << c.what << ": " << again.error().message;
    EXPECT_EQ(cp437::to_utf8(again.value().bytes), c.stored) << c.what;
    EXPECT_FALSE(again.value().transliterated) << c.what;
  }
}

// Letters of every Latin alphabet and the signs of typography, one at a time: ICU's spelling, or
// the stand-in of the few it leaves; a character with neither is refused.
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
  for (const auto& [cp, expected] : cases) {
    std::string utf8;
    cp437::append_utf8(utf8, cp);
    ParseResult<FieldText> text = field_text(utf8);
    std::optional<std::string> stored;
    if (text.ok()) stored = cp437::to_utf8(text.value().bytes);
    EXPECT_EQ(stored, expected) << std::hex << static_cast<unsigned>(cp) << ": "
                                << (text.ok() ? "" : text.error().message);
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
  for (const Block& b : blocks) {
    for (char32_t cp = b.first; cp <= b.last; ++cp) {
      auto byte = cp437::from_unicode(cp);
      if (byte && !cp437::is_control(*byte)) continue;
      std::string utf8;
      cp437::append_utf8(utf8, cp);
      ParseResult<FieldText> text = field_text(utf8);
      ASSERT_TRUE(text.ok()) << std::hex << static_cast<unsigned>(cp) << ": "
                             << text.error().message;
      EXPECT_TRUE(text.value().transliterated) << std::hex << static_cast<unsigned>(cp);
      EXPECT_FALSE(text.value().bytes.empty()) << std::hex << static_cast<unsigned>(cp);
      for (char c : text.value().bytes) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << std::hex << static_cast<unsigned>(cp);
      }
    }
  }
}

// Whatever comes in, what is stored holds no byte the printer takes as a control code.
TEST(Transliteration, NoTextGivesAPrinterControlByte) {
  for (char32_t cp = 0x20; cp < 0x3100; ++cp) {
    if (cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    std::string utf8 = "A";
    cp437::append_utf8(utf8, cp);
    ParseResult<FieldText> text = field_text(utf8);
    if (!text.ok()) {
      EXPECT_FALSE(text.error().message.empty()) << std::hex << static_cast<unsigned>(cp);
      continue;
    }
    for (unsigned char byte : text.value().bytes) {
      ASSERT_FALSE(cp437::is_control(byte)) << std::hex << static_cast<unsigned>(cp);
    }
  }
}

}  // namespace
}  // namespace kv::tool
