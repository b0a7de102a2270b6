// Japanese text read aloud, for its spelling in Latin letters (tools/transliteration.h): a run of
// kana and Han characters as its reading in katakana, as the words are pronounced (long vowels
// with the mark ー, the particle は as ワ), words apart by a blank. The Latin module then spells
// the katakana in romaji (ICU's Katakana-Latin) and drops the macrons of the long vowels:
// 坂本龍一 gives サカモト リューイチ, then SAKAMOTO RYUICHI.
//
// The reading is MeCab's, with the IPA dictionary: it cuts the text into words and gives each
// its reading, telling a family name from a given name. It is built into a module of its own,
// libkvtrack-japanese.so, loaded the first time a text needs it: MeCab and its 50 MB
// dictionary are not touched by a command whose text holds no Japanese.
#pragma once

#include <string>
#include <string_view>

#include "platform/parse_result.h"

namespace kv::tool {

// The reading of a run of Japanese (UTF-8 kana and Han), or why there is none (the dictionary
// cannot be opened). A word the dictionary does not know is given as it is written.
ParseResult<std::string> read_japanese(std::string_view utf8);

}  // namespace kv::tool

// The module's entry point, found by name: a pointer to its read_japanese.
using KvtrackJapaneseReading = kv::ParseResult<std::string> (*)(std::string_view);
extern "C" __attribute__((visibility("default")))
const KvtrackJapaneseReading kvtrack_japanese_reading;
inline constexpr const char* kJapaneseModuleName = "libkvtrack-japanese.so";
inline constexpr const char* kJapaneseModuleEntry = "kvtrack_japanese_reading";
