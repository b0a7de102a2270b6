// The part of tools/transliteration.h that needs ICU: a text with characters a field cannot hold
// as they are, spelled as that header tells, in this release's spelling and in release 1.0's. It
// is built into a module of its own, libkvtrack-latin.so, which kvtrack-util loads the first time
// a text needs it: ICU (1.6 MB of libraries to map and relocate) is not touched by a command
// whose text code page 437 holds, as nearly every catalogue's. The module is the tool's own,
// built with it from the same sources; its one entry point, kvtrack_latin_module, gives both
// spellings.
#pragma once

#include <string_view>

#include "platform/parse_result.h"
#include "tools/japanese_reading.h"
#include "tools/transliteration.h"

namespace kv::tool {

struct LatinRequest {
  std::string_view utf8;
  // The Japanese reading, loaded by the tool, when the text is read as Japanese (it holds kana,
  // or Han that is read so): its runs of kana and Han are read by it. Null otherwise: Han is
  // then read in Mandarin.
  KvtrackJapaneseReading japanese = nullptr;
};

// The text in the field's bytes, or why it cannot be read (the Japanese reading's error).
ParseResult<FieldText> spell_with_icu(const LatinRequest& request);

// Release 1.0's spelling, frozen (tools/previous_spelling.cpp): its bytes, or what is held that
// it could not spell.
ParseResult<FieldText> spell_as_release_1_0(std::string_view utf8);

}  // namespace kv::tool

// The module's entry point, found by name. (A module of an earlier build, whose entry was a
// single function of another name, is told to have none.)
struct KvtrackLatinModule {
  kv::ParseResult<kv::tool::FieldText> (*spell)(const kv::tool::LatinRequest&);
  kv::ParseResult<kv::tool::FieldText> (*release_1_0)(std::string_view);
};
extern "C" __attribute__((visibility("default"))) const KvtrackLatinModule kvtrack_latin_module;
inline constexpr const char* kLatinModuleName = "libkvtrack-latin.so";
inline constexpr const char* kLatinModuleEntry = "kvtrack_latin_module";
