// The characters that tell Japanese text: kana, which only Japanese writes, and the Han
// characters that Japanese and Chinese share. Import decides by them how a row's Han is read
// (tools/han_reading.h), the tool whether a text needs its Japanese reading module, and the Latin
// module which runs of a text that module reads (tools/latin_spelling.h).
#pragma once

namespace kv::tool {

// Hiragana and katakana (the half-width ones too, and the small ones of Ainu), their iteration
// marks and the long-vowel mark ー, and the marks that only Japanese writes among Han (々 repeats
// the character before it, 〆 is read as a word); not the middle dot ・, which Chinese text
// writes as well.
constexpr bool is_kana(char32_t cp) {
  return (cp >= 0x3041 && cp <= 0x3096) || (cp >= 0x309D && cp <= 0x309F) ||
         (cp >= 0x30A1 && cp <= 0x30FA) || (cp >= 0x30FC && cp <= 0x30FF) ||
         (cp >= 0x31F0 && cp <= 0x31FF) || (cp >= 0xFF66 && cp <= 0xFF9F) || cp == U'々' ||
         cp == U'〆';
}

// Han characters: the unified ideographs, their extensions and the compatibility ones.
constexpr bool is_han(char32_t cp) {
  return (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0x20000 && cp <= 0x323AF);
}

// What a run of text that the Japanese reading takes may hold.
constexpr bool is_read_as_japanese(char32_t cp) {
  return is_kana(cp) || is_han(cp);
}

}  // namespace kv::tool
