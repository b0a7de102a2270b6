// Text of any script as a text field can hold it, for every door through which text comes in
// from outside (both import formats, find's TEXT). A field holds code page 437: what that lacks
// is spelled in Latin letters with ICU's `Any-Latin; Latin-ASCII`, and every letter it has is
// kept as it stands (é, ö, Å, ß). It goes word by word: a word whose letters code page 437 has
// stays as it is, and in the others each run of letters it lacks, which in a script other than
// Latin is the whole word, is spelled as one piece (Кино gives Kino, 東京 gives dong jing, Łódź
// gives Lódz). The form's own input never needs this: its keys give code page 437 bytes.
//
// Greek is spelled in Latin as a whole: code page 437 has a dozen Greek letters (α Γ π Σ σ τ Φ
// Θ Ω δ φ ε) as mathematical signs, and a Greek name kept half in them and half in Latin would
// be neither. A text that holds a Greek letter code page 437 lacks is Greek text, and all of its
// Greek letters are spelled in Latin; a text whose Greek letters code page 437 all has (a sign
// such as π, or a name as export wrote it) keeps them.
//
// Before that, the text is put in its composed form (e and a combining acute accent is é), and a
// few characters that ICU leaves as they are get a stand-in of their own (€ gives EUR, ™ gives
// TM, • gives *); format characters (a zero-width space, a soft hyphen, direction marks) and
// accents left over are dropped. A character that still has no byte a field can hold (a
// pictograph, a glyph that only the printer's control codes have) is not stored at all: the text
// is refused.
#pragma once

#include <string>
#include <string_view>

#include "platform/parse_result.h"

namespace kv::tool {

struct FieldText {
  std::string bytes;            // code page 437, never a byte the printer takes as a control code
  bool transliterated = false;  // a character was spelled otherwise than it was written
};

// `utf8` is valid UTF-8 without control characters (the callers check that first, to name the
// column it came from). When a character is left that no field can hold, the error says what is
// held ("holds 🎵 (U+1F3B5), which code page 437 does not have and which has no Latin
// spelling"), for the caller to put after the column's name; its line is 0.
ParseResult<FieldText> field_text(std::string_view utf8);

// What the import tells of a field spelled in Latin: both spellings, the one written (UTF-8)
// and the one stored (code page 437): NAME: "Кино" transliterated as "KINO".
std::string transliteration_note(std::string_view field, std::string_view written,
                                 std::string_view stored);

}  // namespace kv::tool
