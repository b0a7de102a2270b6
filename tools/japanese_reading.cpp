#include "tools/japanese_reading.h"

#include <mecab.h>

#include <memory>
#include <string_view>
#include <vector>

namespace kv::tool {
namespace {

// MeCab with the IPA dictionary in UTF-8, and no resource file but the dictionary's own: a
// user's ~/.mecabrc (another dictionary, a dictionary of their own) would change what import
// stores, and the system's default dictionary may be one in another encoding.
const std::string kArguments = std::string("-r /dev/null -d ") + KV_MECAB_DICTIONARY;

struct Tagger {
  void operator()(mecab_t* tagger) const { mecab_destroy(tagger); }
};

// The tagger, made the first time a text needs it (it maps the dictionary); null when the
// dictionary cannot be opened.
mecab_t* tagger() {
  static const std::unique_ptr<mecab_t, Tagger> made(mecab_new2(kArguments.c_str()));
  return made.get();
}

// A word's features as the IPA dictionary gives them: part of speech, three finer divisions,
// conjugation type and form, base form, reading, pronunciation (the last three only for a word
// it knows).
std::vector<std::string_view> features(const char* feature) {
  std::vector<std::string_view> fields;
  std::string_view rest(feature);
  for (;;) {
    const size_t comma = rest.find(',');
    fields.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    rest.remove_prefix(comma + 1);
  }
}

constexpr size_t kPartOfSpeech = 0, kDivision = 1, kPronunciation = 8;

// How a word is said: its pronunciation, or as it is written where the dictionary does not know
// it (a name in katakana, mostly).
std::string_view said(const mecab_node_t& node, const std::vector<std::string_view>& f) {
  if (f.size() > kPronunciation && f[kPronunciation] != "*") return f[kPronunciation];
  return {node.surface, node.length};
}

// The words that are written on to the word before them, as romaji writes them: the endings of
// a verb or an adjective (auxiliary verbs, suffixes, dependent verbs, the conjunctive particles
// て and ば), and whatever follows the mark ッ that doubles the next consonant.
bool written_on(const std::vector<std::string_view>& f, std::string_view before) {
  const std::string_view part = f[kPartOfSpeech];
  const std::string_view division = f.size() > kDivision ? f[kDivision] : "";
  return part == "助動詞" || division == "接尾" ||
         (division == "非自立" && (part == "動詞" || part == "形容詞")) ||
         (part == "助詞" && division == "接続助詞") || before.ends_with("ッ");
}

}  // namespace

ParseResult<std::string> read_japanese(std::string_view utf8) {
  mecab_t* m = tagger();
  if (!m) {
    return ParseError{0, std::string("cannot open the Japanese dictionary ") + KV_MECAB_DICTIONARY};
  }
  const mecab_node_t* node = mecab_sparse_tonode2(m, utf8.data(), utf8.size());
  if (!node) return std::string(utf8);  // the text as it is, for the Latin module to spell
  std::string reading;
  std::string_view last;
  for (; node; node = node->next) {
    if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
    const std::vector<std::string_view> f = features(node->feature);
    const std::string_view word = said(*node, f);
    if (!reading.empty() && !written_on(f, last)) reading += ' ';
    reading += word;
    last = word;
  }
  return reading;
}

}  // namespace kv::tool

extern "C" const KvtrackJapaneseReading kvtrack_japanese_reading = &kv::tool::read_japanese;
