#include "tools/transliteration.h"

#include <optional>

#include "platform/cp437.h"
#include "tools/japanese_reading.h"
#include "tools/japanese_text.h"
#include "tools/latin_spelling.h"
#include "tools/tool_module.h"

namespace kv::tool {
namespace {

// The byte a field stores for this character as it is, if there is one.
std::optional<unsigned char> field_byte(char32_t cp) {
  auto byte = cp437::from_unicode(cp);
  if (!byte || cp437::is_control(*byte)) return std::nullopt;
  return byte;
}

// Text whose every character a field holds as it is: its code page 437 bytes, as ICU's way would
// give them (a character of code page 437 is in composed form and none of them composes with
// another; one that is Greek is kept), without loading ICU. Nothing when any other character is
// there, or the text is not UTF-8.
std::optional<std::string> held_as_it_is(const std::u32string& code_points) {
  std::string bytes;
  bytes.reserve(code_points.size());
  for (char32_t cp : code_points) {
    auto byte = field_byte(cp);
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

// A module's entry point (tools/tool_module.h), or why there is none.
template <class Entry>
ParseResult<Entry> load_module(const char* name, const char* entry_name) {
  ParseResult<const void*> found = tool_module_entry(name, entry_name);
  if (!found.ok()) return found.error();
  return *static_cast<const Entry*>(found.value());
}

const ParseResult<KvtrackLatinModule>& latin_module() {
  static const ParseResult<KvtrackLatinModule> module =
      load_module<KvtrackLatinModule>(kLatinModuleName, kLatinModuleEntry);
  return module;
}

const ParseResult<KvtrackJapaneseReading>& japanese_module() {
  static const ParseResult<KvtrackJapaneseReading> module =
      load_module<KvtrackJapaneseReading>(kJapaneseModuleName, kJapaneseModuleEntry);
  return module;
}

struct Scripts {
  bool kana = false, han = false;
};
Scripts scripts_of(const std::u32string& code_points) {
  Scripts s;
  for (char32_t cp : code_points) {
    s.kana = s.kana || is_kana(cp);
    s.han = s.han || is_han(cp);
  }
  return s;
}

ParseResult<FieldText> spelled(std::string_view utf8, const std::u32string& code_points,
                               const Spelling& spelling) {
  const ParseResult<KvtrackLatinModule>& module = latin_module();
  if (!module.ok()) {
    return ParseError{0, "cannot be spelled in Latin letters: " + module.error().message};
  }
  if (spelling.previous_release) return module.value().release_1_0(utf8);
  const Scripts scripts = scripts_of(code_points);
  const bool japanese = scripts.kana || (scripts.han && spelling.han == HanReading::kJapanese);
  LatinRequest request{.utf8 = utf8};
  if (japanese) {
    const ParseResult<KvtrackJapaneseReading>& reading = japanese_module();
    if (!reading.ok()) {
      return ParseError{0, "cannot be read in Japanese: " + reading.error().message};
    }
    request.japanese = reading.value();
  }
  ParseResult<FieldText> text = module.value().spell(request);
  if (text.ok() && scripts.han && !scripts.kana) text.value().han_guess = spelling.han_guess;
  return text;
}

}  // namespace

ParseResult<FieldText> field_text(std::string_view utf8, const Spelling& spelling) {
  std::u32string code_points;
  if (cp437::decode_utf8(utf8, code_points)) {
    if (auto bytes = held_as_it_is(code_points)) return FieldText{.bytes = std::move(*bytes)};
  }
  return spelled(utf8, code_points, spelling);
}

std::string transliteration_note(std::string_view field, std::string_view written,
                                 std::string_view stored, const FieldText& text) {
  std::string note = std::string(field) + ": \"" + std::string(written) +
                     "\" transliterated as \"" + cp437::to_utf8(stored) + "\"";
  std::string why;
  if (!text.han_guess.empty()) why = text.han_guess;
  if (!text.left_out.empty()) {
    if (!why.empty()) why += "; ";
    why += text.left_out +
           (text.named ? " has no spelling: its Unicode name is stored" : " left out: no spelling");
  }
  return why.empty() ? note : note + " (" + why + ")";
}

}  // namespace kv::tool
