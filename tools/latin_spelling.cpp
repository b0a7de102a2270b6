#include "tools/latin_spelling.h"

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

#include "platform/cp437.h"
#include "platform/trim.h"
#include "tools/japanese_text.h"

namespace kv::tool {
namespace {

// The BGN romanisation of a Cyrillic language, and the letters that tell it: letters that only
// that language writes (among those with a BGN romanisation in ICU), checked in this order. A
// text that none of them tells is Russian.
struct CyrillicLanguage {
  const char* transform;
  bool (*told)(const icu::UnicodeString& text);
};

bool holds_any(const icu::UnicodeString& text, const char16_t* letters) {
  for (const char16_t* c = letters; *c; ++c) {
    if (text.indexOf(*c) >= 0) return true;
  }
  return false;
}

// ѓ ќ ѕ are Macedonian alone; ђ ћ Serbian alone; ј љ њ џ they share.
bool macedonian(const icu::UnicodeString& t) {
  return holds_any(t, u"ЃѓЌќЅѕ");
}
bool serbian(const icu::UnicodeString& t) {
  return holds_any(t, u"ЂђЋћЈјЉљЊњЏџ");
}
// є ї ґ are Ukrainian alone; і it shares with Belarusian, which writes ы э ё as well.
bool ukrainian(const icu::UnicodeString& t) {
  return holds_any(t, u"ЄєЇїҐґ") || (holds_any(t, u"Іі") && !holds_any(t, u"ЫыЭэЁё"));
}
bool belarusian(const icu::UnicodeString& t) {
  return holds_any(t, u"Ўў") || holds_any(t, u"Іі");
}
// Bulgarian has no letter of its own, but writes ъ as a vowel before a consonant (България,
// път), where Russian writes it only before е, ё, ю, я; and it writes no ы, э, ё.
bool bulgarian(const icu::UnicodeString& t) {
  if (holds_any(t, u"ЫыЭэЁё")) return false;
  static const icu::UnicodeString vowels_after_hard_sign(u"ЕеЁёЮюЯя");
  for (int32_t i = 0; i + 1 < t.length(); ++i) {
    const char16_t c = t[i], next = t[i + 1];
    if ((c == u'ъ' || c == u'Ъ') && u_hasBinaryProperty(next, UCHAR_ALPHABETIC) &&
        ublock_getCode(next) == UBLOCK_CYRILLIC && vowels_after_hard_sign.indexOf(next) < 0) {
      return true;
    }
  }
  return false;
}

constexpr CyrillicLanguage kCyrillicLanguages[] = {
    {"Macedonian-Latin/BGN", macedonian}, {"Serbian-Latin/BGN", serbian},
    {"Ukrainian-Latin/BGN", ukrainian},   {"Belarusian-Latin/BGN", belarusian},
    {"Bulgarian-Latin/BGN", bulgarian},   {"Russian-Latin/BGN", nullptr},
};
constexpr size_t kLanguages = std::size(kCyrillicLanguages);

size_t cyrillic_language(const icu::UnicodeString& text) {
  for (size_t i = 0; i + 1 < kLanguages; ++i) {
    if (kCyrillicLanguages[i].told(text)) return i;
  }
  return kLanguages - 1;
}

// What ICU is asked to do with the characters a field cannot hold, the Cyrillic romanisation
// put in at %s: drop the format characters; Greek by UNGEGN's romanisation and Cyrillic by
// BGN's, without the middle dot BGN puts between letters that could be read as one (т·с); every
// other script as Any-Latin spells it, which is also the spelling of whatever letters of other
// languages a romanisation leaves, without the tilde it marks a small kana with that it does not
// join to the kana before (ァ alone as ~a); the Latin letters and signs code page 437 lacks
// folded into ASCII; the accents and marks left over (the macrons of long vowels among them)
// dropped. The NFC in front keeps the filters on the steps (a filter on the first step would be
// taken for the whole chain's). A character the field holds is outside the chain's filter, so
// that a middle dot or a tilde written in the text stays.
constexpr const char* kTransliteration =
    "NFC; [:Cf:] Remove; [:Greek:] Greek-Latin/UNGEGN; [:Cyrillic:] %s; [\\u00B7] Remove; "
    "Any-Latin; [\\~] Remove; Latin-ASCII; [:Mn:] Remove";

// Characters with a plain text of their own, which stands in for them. A blank at either end of
// a text is put in only where the text has none already.
struct StandIn {
  char32_t cp;
  const char* text;
};
using StandIns = std::span<const StandIn>;

// Signs that ICU spells less plainly than a reader of a title would (× as *, „ as ,,, the
// Japanese comma and full stop without the blank after them that Latin letters need): put in
// before ICU is asked.
constexpr StandIn kPlainerSigns[] = {{U'×', "x"},  {U'¾', "3/4"}, {U'‚', "'"},
                                     {U'„', "\""}, {U'、', ", "}, {U'。', ". "}};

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

// The symbols that collections hold in titles and names and that nothing spells: a look-alike
// a field can hold. The heart is a glyph of code page 437, but on a byte the printer takes as a
// control code.
constexpr StandIn kLookAlikes[] = {
    {U'♯', "#"},  {U'♭', "b"},   {U'★', "*"},   {U'☆', "*"},   {U'♥', "<3"},  {U'♡', "<3"},
    {U'・', " "}, {U'「', "\""}, {U'」', "\""}, {U'『', "\""}, {U'』', "\""}, {U'〟', "\""},
    {U'【', "["}, {U'】', "]"},  {U'〜', "~"},  {U'〰', "~"},  {U'⁃', "-"},
};

// The katakana of sounds that Japanese took from other languages, which ICU spells as two (ヴァ
// as vu~a): put in the reading before ICU.
struct KanaPair {
  char16_t kana, small;
  const char* romaji;
};
constexpr KanaPair kKanaPairs[] = {
    {u'ヴ', u'ァ', "va"},  {u'ヴ', u'ィ', "vi"},  {u'ヴ', u'ェ', "ve"},  {u'ヴ', u'ォ', "vo"},
    {u'ヴ', u'ュ', "vyu"}, {u'ト', u'ゥ', "tu"},  {u'ド', u'ゥ', "du"},  {u'ウ', u'ィ', "wi"},
    {u'ウ', u'ェ', "we"},  {u'ウ', u'ォ', "wo"},  {u'ツ', u'ァ', "tsa"}, {u'ツ', u'ィ', "tsi"},
    {u'ツ', u'ェ', "tse"}, {u'ツ', u'ォ', "tso"}, {u'イ', u'ェ', "ye"},  {u'ク', u'ァ', "kwa"},
    {u'グ', u'ァ', "gwa"}, {u'デ', u'ュ', "dyu"}, {u'テ', u'ュ', "tyu"}, {u'フ', u'ュ', "fyu"},
};

void put_kana_pairs(icu::UnicodeString& text) {
  for (const KanaPair& pair : kKanaPairs) {
    const char16_t both[] = {pair.kana, pair.small, 0};
    text.findAndReplace(icu::UnicodeString(both), icu::UnicodeString(pair.romaji, -1, US_INV));
  }
}

// The Japanese mark of a long vowel, where no kana stands before it to lengthen: within a
// reading ICU gives the vowel's length (スーパー gives supa), so it is only stood in for after
// ICU.
constexpr StandIn kKana[] = {{U'ー', "-"}};

const StandIns kBeforeIcu[] = {kPlainerSigns};
const StandIns kAfterIcu[] = {kSigns,         kSuperscriptDigits, kLatinLetters,
                              kArabicLetters, kLookAlikes,        kKana};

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

const icu::UnicodeSet& kept(bool greek_text) {
  static const icu::UnicodeSet other = kept_characters(false), greek = kept_characters(true);
  return greek_text ? greek : other;
}

const icu::UnicodeSet& not_kept(bool greek_text) {
  auto complement = [](bool greek) {
    icu::UnicodeSet set(kept(greek));
    set.complement();
    set.freeze();
    return set;
  };
  static const icu::UnicodeSet other = complement(false), greek = complement(true);
  return greek_text ? greek : other;
}

// The characters whose compatibility form is taken: those a field cannot hold, but for the
// spacing accents (´ ¨ ˜), whose compatibility form is a blank and the accent, which would be
// dropped.
const icu::UnicodeSet& compatible(bool greek_text) {
  auto without_accents = [](bool greek) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(kept(greek));  // kept() is not frozen: a frozen set's copy is frozen too
    set.complement();
    set.removeAll(icu::UnicodeSet(u"[:Sk:]", status));
    set.freeze();
    return set;
  };
  static const icu::UnicodeSet other = without_accents(false), greek = without_accents(true);
  return greek_text ? greek : other;
}

// ICU's transliterator for a Cyrillic language, restricted to the characters a field cannot
// hold, made the first time a text needs it (it takes ICU some milliseconds); nothing when ICU
// cannot make it.
icu::Transliterator* transliterator(bool greek_text, size_t language) {
  static std::array<std::unique_ptr<icu::Transliterator>, 2 * kLanguages> made;
  std::unique_ptr<icu::Transliterator>& t = made[(greek_text ? kLanguages : 0) + language];
  if (t) return t.get();
  char id[256];
  std::snprintf(id, sizeof id, kTransliteration, kCyrillicLanguages[language].transform);
  UErrorCode status = U_ZERO_ERROR;
  t.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD,
                                              status));
  if (U_FAILURE(status)) {
    t.reset();
    return nullptr;
  }
  t->adoptFilter(new icu::UnicodeSet(not_kept(greek_text)));
  return t.get();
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
    if (!plain) {
      out.append(cp);
      continue;
    }
    std::string_view put(plain);
    const int32_t next = text.moveIndex32(i, 1);
    if (put.starts_with(' ') && (out.isEmpty() || out.endsWith(u" "))) put.remove_prefix(1);
    if (put.ends_with(' ') && (next >= text.length() || text[next] == u' ')) put.remove_suffix(1);
    out.append(icu::UnicodeString::fromUTF8(icu::StringPiece(put.data(), put.size())));
    changed = true;
  }
  if (changed) text = out;
  return changed;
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

// The characters a field cannot hold in their compatibility form (NFKC: ｶ as カ, ﬁ as fi, ① as
// 1, a full-width Ａ as A); the others as they are. True when one changed.
bool compatibility_forms(icu::UnicodeString& text, bool greek_text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return false;
  const icu::FilteredNormalizer2 filtered(*nfkc, compatible(greek_text));
  icu::UnicodeString normal;
  filtered.normalize(text, normal, status);
  if (U_FAILURE(status) || normal == text) return false;
  text = normal;
  return true;
}

bool all_kept(const icu::UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    if (!field_byte(static_cast<char32_t>(text.char32At(i)))) return false;
  }
  return true;
}

// A reading wholly in katakana: a word the dictionary does not know is given as written, and
// ICU spells a run of one script at a time, so that the ッ of ハッぴいえんど would be spelled
// apart from the consonant it doubles.
icu::UnicodeString in_katakana(icu::UnicodeString reading) {
  for (int32_t i = 0; i < reading.length(); ++i) {
    const char16_t c = reading[i];
    if ((c >= u'ぁ' && c <= u'ゖ') || c == u'ゝ' || c == u'ゞ') {
      reading.setCharAt(i, static_cast<char16_t>(c + (u'ァ' - u'ぁ')));
    }
  }
  return reading;
}

// Each run of kana and Han in its Japanese reading (katakana, which ICU then spells in romaji);
// true when there was one. Or why a run cannot be read.
ParseResult<bool> read_japanese_runs(icu::UnicodeString& text, KvtrackJapaneseReading reading) {
  icu::UnicodeString out;
  bool changed = false;
  int32_t i = 0;
  while (i < text.length()) {
    int32_t end = i;
    while (end < text.length() && is_read_as_japanese(static_cast<char32_t>(text.char32At(end)))) {
      end = text.moveIndex32(end, 1);
    }
    if (end == i) {
      out.append(text.char32At(i));
      i = text.moveIndex32(i, 1);
      continue;
    }
    std::string run;
    text.tempSubStringBetween(i, end).toUTF8String(run);
    ParseResult<std::string> read = reading(run);
    if (!read.ok()) return read.error();
    out.append(in_katakana(icu::UnicodeString::fromUTF8(read.value())));
    changed = true;
    i = end;
  }
  put_kana_pairs(out);
  text = out;
  return changed;
}

// The marks a spelling begins a word with where the letter spelled has no Latin sound of its
// own: the apostrophe of an aleph or an ayin, a soft sign, the quote of a hard sign.
bool is_spelled_mark(char c) {
  return c == '\'' || c == '"' || c == '`';
}

// Release 1.0 spelled an aleph or ayin at the start of a name as an apostrophe, and so sorted
// it before every Latin name: a text that begins with a letter of another script than Latin
// does not begin with a mark.
void drop_leading_marks(std::string& bytes, const icu::UnicodeString& written) {
  int32_t first = 0;
  while (first < written.length() && written[first] == u' ') ++first;
  if (first == written.length()) return;
  const UChar32 letter = written.char32At(first);
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(letter, &status);
  if (!u_isalpha(letter) || script == USCRIPT_LATIN || script == USCRIPT_COMMON ||
      script == USCRIPT_INHERITED) {
    return;
  }
  size_t at = bytes.find_first_not_of(' '), marks = 0;
  if (at == std::string::npos) return;
  while (at + marks < bytes.size() && is_spelled_mark(bytes[at + marks])) ++marks;
  bytes.erase(at, marks);
}

// The Unicode names of the characters left out, for a text that holds nothing else.
std::string names_of(std::u32string_view left_out) {
  std::string names;
  for (char32_t cp : left_out) {
    char name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        u_charName(static_cast<UChar32>(cp), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    if (U_FAILURE(status) || n <= 0) {
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
    }
    if (!names.empty()) names += ' ';
    names += name;
  }
  return names;
}

// The characters of the text as written that a field cannot hold and that show: none of the
// blanks, format characters and combining marks that a text left blank may be made of.
std::u32string shown_unheld(const icu::UnicodeString& written) {
  std::u32string shown;
  for (int32_t i = 0; i < written.length(); i = written.moveIndex32(i, 1)) {
    const UChar32 cp = written.char32At(i);
    const int8_t type = u_charType(cp);
    if (field_byte(static_cast<char32_t>(cp)) || !u_isgraph(cp) || type == U_NON_SPACING_MARK ||
        type == U_ENCLOSING_MARK) {
      continue;
    }
    shown += static_cast<char32_t>(cp);
  }
  return shown;
}

// The text's bytes: each character a field holds as its byte, the others left out (a blank a
// character left out would have doubled is left out with it). A text that would be left blank,
// though the text written showed something, holds the names of what it showed instead.
void store(const icu::UnicodeString& text, const icu::UnicodeString& written, FieldText& out) {
  std::u32string left_out;
  bool gap = false;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const auto cp = static_cast<char32_t>(text.char32At(i));
    auto byte = field_byte(cp);
    if (!byte) {
      left_out += cp;
      cp437::append_utf8(out.left_out, cp);
      gap = true;
      continue;
    }
    if (*byte == ' ' && gap && (out.bytes.empty() || out.bytes.back() == ' ')) continue;
    gap = *byte == ' ' && gap;
    out.bytes += static_cast<char>(*byte);
  }
  if (gap) out.bytes.resize(trim(out.bytes).size());
  out.transliterated = out.transliterated || !left_out.empty();
  if (out.transliterated) drop_leading_marks(out.bytes, written);
  if (out.bytes.find_first_not_of(' ') != std::string::npos) return;
  const std::u32string shown = left_out.empty() ? shown_unheld(written) : left_out;
  if (shown.empty()) return;
  out.bytes = names_of(shown);
  out.left_out.clear();
  for (char32_t cp : shown) cp437::append_utf8(out.left_out, cp);
  out.named = true;
}

// What a field cannot hold spelled in Latin by ICU, then the stand-ins for what ICU left; true
// when anything was spelled otherwise.
bool spell_in_latin(icu::UnicodeString& text, bool greek_text) {
  bool changed = false;
  if (icu::Transliterator* latin = transliterator(greek_text, cyrillic_language(text))) {
    const icu::UnicodeString before = text;
    latin->transliterate(text);
    changed = text != before;
  }
  return put_stand_ins(text, kAfterIcu) || changed;
}

}  // namespace

ParseResult<FieldText> spell_with_icu(const LatinRequest& request) {
  const icu::UnicodeString written = composed(request.utf8);
  icu::UnicodeString text = written;
  FieldText out;
  out.transliterated = put_stand_ins(text, kBeforeIcu);
  const bool greek_text = holds_greek_text(text);
  out.transliterated = compatibility_forms(text, greek_text) || out.transliterated;
  if (request.japanese) {
    ParseResult<bool> read = read_japanese_runs(text, request.japanese);
    if (!read.ok()) return ParseError{0, "cannot be read in Japanese: " + read.error().message};
    out.transliterated = read.value() || out.transliterated;
  }
  if (greek_text || !all_kept(text)) {
    out.transliterated = spell_in_latin(text, greek_text) || out.transliterated;
  }
  store(text, written, out);
  return out;
}

}  // namespace kv::tool

extern "C" const KvtrackLatinModule kvtrack_latin_module = {&kv::tool::spell_with_icu,
                                                            &kv::tool::spell_as_release_1_0};
