// The part of tools/transliteration.h that needs ICU: a text with characters code page 437 lacks,
// put in its composed form and spelled in Latin as that header tells. It is built into a module
// of its own, libkvtrack-latin.so, which kvtrack-util loads the first time a text needs it: ICU
// (1.6 MB of libraries to map and relocate) is not touched by a command whose text code page 437
// holds, as nearly every catalogue's. The module is the tool's own, built with it from the same
// sources; its one entry point, kvtrack_latin_spelling, is spell_with_icu.
#pragma once

#include <string_view>

#include "platform/parse_result.h"
#include "tools/transliteration.h"

namespace kv::tool {

// The text in the field's bytes, or what is held that no field can hold (as field_text says).
ParseResult<FieldText> spell_with_icu(std::string_view utf8);

}  // namespace kv::tool

// The module's entry point, found by name: a pointer to its spell_with_icu. (A module of an
// earlier build, whose entry was a function of another name, is told to have none.)
using KvtrackLatinFieldText = kv::ParseResult<kv::tool::FieldText> (*)(std::string_view);
extern "C" __attribute__((visibility("default")))
const KvtrackLatinFieldText kvtrack_latin_spelling;
inline constexpr const char* kLatinModuleName = "libkvtrack-latin.so";
inline constexpr const char* kLatinModuleEntry = "kvtrack_latin_spelling";
