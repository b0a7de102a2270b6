// Text of any script as a text field can hold it, for every door through which text comes in
// from outside (both import formats, find's TEXT). A field holds code page 437; the form's own
// input never needs this, since its keys give code page 437 bytes.
//
// No text is refused for its characters. Each character a field cannot hold as it is (one that
// code page 437 lacks, or one of the glyphs that code page 437 draws at the bytes a printer takes
// as control codes, ♥ ♪ ☺ ►, which no field stores) is given, in this order:
//   1. its compatibility form (NFKC): full-width letters, ligatures, ① as 1;
//   2. its Latin spelling, run by run of its script (tools/latin_spelling.h): Japanese in its
//      reading (romaji, tools/japanese_reading.h), Greek by UNGEGN's romanisation, Cyrillic by
//      BGN's romanisation of the language its letters tell, every other script (Chinese in
//      Mandarin, Korean, Arabic, Hebrew, ...) and the Latin letters code page 437 lacks as ICU's
//      `Any-Latin; Latin-ASCII` spells them; the accents and marks a spelling adds are dropped;
//   3. a look-alike, from a table of the symbols collections hold (♯ as #, ★ as *, ・ as a blank);
//   4. and only then is it left out, said in the note.
// Every letter code page 437 has is kept as it is (é, ö, Å, ß), in a text that needs spelling
// too. A text that holds a Greek letter code page 437 lacks is Greek text and all its Greek is
// spelled; code page 437's dozen Greek letters (α Γ π Σ ...) are otherwise kept as the
// mathematical signs they are there. No text begins with a mark its spelling made (the
// apostrophe of an aleph or an ayin, a soft sign), and a text that would be left empty holds the
// Unicode names of the characters left out instead (🎵 gives MUSICAL NOTE).
//
// Han characters are read as Japanese in a text with kana, and otherwise as the caller's
// `Spelling` says (import decides it from the row and the artist's other rows, or --han).
//
// The previous release (1.0) spelled differently: one `Any-Latin; Latin-ASCII` pass for every
// script, and a text with a character it could not spell was refused. Catalogues imported then
// hold its spellings, so it is kept, frozen, as `Spelling::previous_release`: the duplicate rule
// matches a row under either spelling, and find looks for either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/parse_result.h"

namespace kv::tool {

enum class HanReading : uint8_t { kChinese, kJapanese };

struct Spelling {
  bool previous_release = false;  // release 1.0's spelling, as it was
  // How the Han of a text without kana is read.
  HanReading han = HanReading::kChinese;
  // Why `han` is what it is, when that is a guess (told in the note of a text whose Han it
  // read); empty when the user said it, or no guess was made.
  std::string_view han_guess = {};
};

struct FieldText {
  std::string bytes = {};       // code page 437, never a byte the printer takes as a control code
  bool transliterated = false;  // a character was spelled otherwise than it was written
  std::string left_out = {};    // the characters left out for want of any spelling (UTF-8)
  bool named = false;           // nothing else was left: `bytes` are their Unicode names
  std::string han_guess = {};   // the text's Han was read on a guess: why
};

// `utf8` is valid UTF-8 without control characters (the callers check that first, to name the
// column it came from). An error (its line 0, for the caller to put after the column's name)
// only when a module the spelling needs cannot be loaded, or, in the previous release's
// spelling, when a character is left that no field can hold ("holds 🎵 (U+1F3B5), which code
// page 437 does not have and which has no Latin spelling").
ParseResult<FieldText> field_text(std::string_view utf8, const Spelling& spelling = {});

// What the import tells of a field spelled otherwise than written: both spellings, the one
// written (UTF-8) and the one stored (code page 437), and what was guessed or left out:
//   NAME: "Кино" transliterated as "KINO"
//   ALBUM: "Songs ♪ For Rain" transliterated as "SONGS FOR RAIN" (♪ left out: no spelling)
std::string transliteration_note(std::string_view field, std::string_view written,
                                 std::string_view stored, const FieldText& text);

}  // namespace kv::tool
