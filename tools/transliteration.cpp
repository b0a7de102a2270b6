#include "tools/transliteration.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <optional>

#include "platform/cp437.h"
#include "tools/latin_spelling.h"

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
std::optional<std::string> held_as_it_is(std::string_view utf8) {
  std::u32string code_points;
  if (!cp437::decode_utf8(utf8, code_points)) return std::nullopt;
  std::string bytes;
  bytes.reserve(code_points.size());
  for (char32_t cp : code_points) {
    auto byte = field_byte(cp);
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

// The directory of the running program.
std::string program_directory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string dir(path, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/'));
}

// The module, loaded the first time a text needs it: beside the program (the build tree), else
// where it is installed, found from the program's own place (BINDIR/../LIBDIR/kivotrack). Its
// entry point, or why there is none.
ParseResult<KvtrackLatinFieldText> load_latin_module() {
  const std::string here = program_directory();
  std::string failure;
  for (const std::string& path :
       {here + "/" + kLatinModuleName, here + "/" + KV_LATIN_MODULE_DIR + "/" + kLatinModuleName}) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      if (failure.empty()) failure = dlerror();
      continue;
    }
    const auto* entry = static_cast<const KvtrackLatinFieldText*>(dlsym(module, kLatinModuleEntry));
    if (entry && *entry) return *entry;
    failure = path + " has no " + kLatinModuleEntry;
  }
  return ParseError{0, failure};
}

}  // namespace

ParseResult<FieldText> field_text(std::string_view utf8) {
  if (auto bytes = held_as_it_is(utf8)) return FieldText{std::move(*bytes), false};
  static const ParseResult<KvtrackLatinFieldText> module = load_latin_module();
  if (!module.ok()) {
    return ParseError{0, "cannot be spelled in Latin letters: " + module.error().message};
  }
  return module.value()(utf8);
}

std::string transliteration_note(std::string_view field, std::string_view written,
                                 std::string_view stored) {
  return std::string(field) + ": \"" + std::string(written) + "\" transliterated as \"" +
         cp437::to_utf8(stored) + "\"";
}

}  // namespace kv::tool
