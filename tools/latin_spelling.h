// The part of tools/transliteration.h that needs ICU: a text with characters code page 437 lacks,
// put in its composed form and spelled in Latin as that header tells. It is built into a module
// of its own, libkvtrack-latin.so, which kvtrack-util loads the first time a text needs it: ICU
// (1.6 MB of libraries to map and relocate) is not touched by a command whose text code page 437
// holds, as nearly every catalogue's. The module is the tool's own, built with it from the same
// sources; its one entry point, kvtrack_latin_field_text, gives what spell_with_icu gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/transliteration.h"

namespace kv::tool {

std::optional<FieldText> spell_with_icu(std::string_view utf8, std::string& problem);

}  // namespace kv::tool

// The module's entry point: true with the text in `out`, or false with `problem` told.
extern "C" __attribute__((visibility("default"))) bool kvtrack_latin_field_text(
    std::string_view utf8, kv::tool::FieldText* out, std::string* problem);
using KvtrackLatinFieldText = bool (*)(std::string_view, kv::tool::FieldText*, std::string*);
inline constexpr const char* kLatinModuleName = "libkvtrack-latin.so";
inline constexpr const char* kLatinModuleEntry = "kvtrack_latin_field_text";
