// The Latin spelling of release 1.0, frozen: catalogues imported with it hold its spellings, and
// the duplicate rule and find must still know them (tools/transliteration.h). Nothing here
// changes with the spelling of later releases (tools/latin_spelling.cpp), which share no code
// with it; a fault found here stays, as the stored names hold it.
#include "tools/latin_spelling.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>
#include <span>

#include "platform/cp437.h"

namespace kv::tool {
namespace {

// What ICU is asked to do with the characters a field cannot hold: drop the format characters
// (which would otherwise come out as hyphens or stay), spell every script in Latin, fold the
// Latin letters and signs code page 437 lacks into ASCII, drop the accents left over.
constexpr const char* kTransliteration = "[:Cf:] Remove; Any-Latin; Latin-ASCII; [:Mn:] Remove";

// Characters with a plain text of their own, which stands in for them.
struct StandIn {
  char32_t cp;
  const char* text;
};
using StandIns = std::span<const StandIn>;

// Signs that ICU spells less plainly than a reader of a title would (× as *, „ as ,,): put in
// before ICU is asked.
constexpr StandIn kPlainerSigns[] = {{U'×', "x"}, {U'¾', "3/4"}, {U'‚', "'"}, {U'„', "\""}};

// What ICU leaves as it is, or gives in letters code page 437 lacks: put in for what ICU gave.
constexpr StandIn kSigns[] = {
    {U'¦', "|"}, {U'´', "'"},   {U'¸', ","},  {U'ˊ', "'"},      {U'ˌ', ""},  {U'‗', "_"},
    {U'†', "+"}, {U'‡', "+"},   {U'‵', "`"},  {U'⁓', "~"},      {U'∗', "*"}, {U'∼', "~"},
    {U'•', "*"}, {U'€', "EUR"}, {U'™', "TM"}, {U'\u202F', " "},
};

// Code page 437 has ² only.
constexpr StandIn kSuperscriptDigits[] = {
    {U'¹', "1"}, {U'³', "3"}, {U'⁰', "0"}, {U'⁴', "4"}, {U'⁵', "5"},
    {U'⁶', "6"}, {U'⁷', "7"}, {U'⁸', "8"}, {U'⁹', "9"},
};

// Letters of African and Azerbaijani alphabets, and of the Latin spelling of other scripts: the
// schwa of Kazakh and Azerbaijani, the hamza and ayn of Arabic, the labial w of Ethiopic.
constexpr StandIn kLatinLetters[] = {
    {U'Ǝ', "E"}, {U'Ə', "E"}, {U'ǝ', "e"}, {U'ə', "e"}, {U'Ɵ', "O"}, {U'Ƞ', "N"}, {U'Ɋ', "Q"},
    {U'ɋ', "q"}, {U'ɐ', "a"}, {U'ɑ', "a"}, {U'ɔ', "o"}, {U'ʊ', "u"}, {U'Ʒ', "Z"}, {U'ʒ', "z"},
    {U'ǃ', "!"}, {U'ʔ', "'"}, {U'ʾ', "'"}, {U'ʿ', "'"}, {U'ʷ', "w"},
};

// Letters of Urdu and Uyghur that ICU's spelling of Arabic does not know, and the tatweel, which
// only stretches a word.
constexpr StandIn kArabicLetters[] = {
    {U'ٹ', "t"}, {U'ڈ', "d"}, {U'ڑ', "r"}, {U'ں', "n"}, {U'ھ', "h"},
    {U'ہ', "h"}, {U'ۃ', "t"}, {U'ے', "e"}, {U'ۓ', "e"}, {U'ۇ', "u"},
    {U'ۆ', "o"}, {U'ۈ', "u"}, {U'ې', "e"}, {U'ە', "e"}, {U'\u0640', ""},
};

// The Japanese mark of a long vowel, where no kana stands before it to lengthen: ICU spells it
// in context (スーパー gives supa), so it is only stood in for after ICU.
constexpr StandIn kKana[] = {{U'ー', "-"}};

const StandIns kBeforeIcu[] = {kPlainerSigns};
const StandIns kAfterIcu[] = {kSigns, kSuperscriptDigits, kLatinLetters, kArabicLetters, kKana};

const char* stand_in(char32_t cp, std::span<const StandIns> tables) {
  for (StandIns table : tables) {
    for (const StandIn& s : table) {
      if (s.cp == cp) return s.text;
    }
  }
  return nullptr;
}

// The byte a field stores for this character as it is, if there is one.
std::optional<unsigned char> field_byte(char32_t cp) {
  auto byte = cp437::from_unicode(cp);
  if (!byte || cp437::is_control(*byte)) return std::nullopt;
  return byte;
}

// The characters a field holds as they are: code page 437 without its control bytes; without
// its Greek letters, for a Greek text.
icu::UnicodeSet kept_characters(bool greek_text) {
  icu::UnicodeSet kept;
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (!cp437::is_control(static_cast<unsigned char>(byte))) {
      kept.add(static_cast<UChar32>(cp437::to_unicode(static_cast<unsigned char>(byte))));
    }
  }
  if (greek_text) {
    UErrorCode status = U_ZERO_ERROR;
    kept.removeAll(icu::UnicodeSet(u"[:Greek:]", status));
  }
  return kept;
}

// ICU's transliterator restricted to the characters a field cannot hold, made the first time a
// text needs it (it takes ICU some milliseconds); nothing when ICU cannot make it.
icu::Transliterator* transliterator(bool greek_text) {
  auto make = [](bool greek) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(kTransliteration, UTRANS_FORWARD, status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::Transliterator>();
    auto* filter = new icu::UnicodeSet(kept_characters(greek));
    filter->complement();
    t->adoptFilter(filter);
    return t;
  };
  if (greek_text) {
    static const std::unique_ptr<icu::Transliterator> greek = make(true);
    return greek.get();
  }
  static const std::unique_ptr<icu::Transliterator> other = make(false);
  return other.get();
}

// A text holds Greek when it holds a Greek letter that code page 437 lacks.
bool holds_greek_text(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  static const icu::UnicodeSet greek(u"[:Greek:]", status);
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 cp = text.char32At(i);
    if (greek.contains(cp) && !field_byte(static_cast<char32_t>(cp))) return true;
  }
  return false;
}

// The stand-ins of the tables put in; true when there was one to put.
bool put_stand_ins(icu::UnicodeString& text, std::span<const StandIns> tables) {
  icu::UnicodeString out;
  bool changed = false;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 cp = text.char32At(i);
    const char* plain = field_byte(static_cast<char32_t>(cp))
                            ? nullptr
                            : stand_in(static_cast<char32_t>(cp), tables);
    if (plain) {
      out.append(icu::UnicodeString::fromUTF8(plain));
      changed = true;
    } else {
      out.append(cp);
    }
  }
  if (changed) text = out;
  return changed;
}

std::string unstorable(char32_t cp) {
  std::string glyph;
  cp437::append_utf8(glyph, cp);
  if (cp437::from_unicode(cp)) {
    return "holds " + glyph + ", which the printer takes as a control code";
  }
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  return "holds " + glyph + " (" + name +
         "), which code page 437 does not have and which has no Latin spelling";
}

// The text in its composed form: a letter followed by combining accents as the one character.
icu::UnicodeString composed(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return text;
  icu::UnicodeString normal = nfc->normalize(text, status);
  return U_SUCCESS(status) ? normal : text;
}

bool all_kept(const icu::UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    if (!field_byte(static_cast<char32_t>(text.char32At(i)))) return false;
  }
  return true;
}

// What a field cannot hold spelled in Latin by ICU, then the stand-ins for what ICU left; true
// when anything was spelled otherwise.
bool spell_in_latin(icu::UnicodeString& text, bool greek_text) {
  bool changed = false;
  if (icu::Transliterator* latin = transliterator(greek_text)) {
    const icu::UnicodeString before = text;
    latin->transliterate(text);
    changed = text != before;
  }
  return put_stand_ins(text, kAfterIcu) || changed;
}

}  // namespace

ParseResult<FieldText> spell_as_release_1_0(std::string_view utf8) {
  icu::UnicodeString text = composed(utf8);
  FieldText out;
  out.transliterated = put_stand_ins(text, kBeforeIcu);
  const bool greek_text = holds_greek_text(text);
  if (greek_text || !all_kept(text)) {
    out.transliterated = spell_in_latin(text, greek_text) || out.transliterated;
  }
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const auto cp = static_cast<char32_t>(text.char32At(i));
    auto byte = field_byte(cp);
    if (!byte) return ParseError{0, unstorable(cp)};
    out.bytes += static_cast<char>(*byte);
  }
  return out;
}

}  // namespace kv::tool
