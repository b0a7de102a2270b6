// The headless driver's script: keys and `snap` commands, parsed from text.
//
//   tokens separated by white space; `#` starts a comment to the end of the line
//   Enter Esc Tab Shift-Tab Up Down Left Right Home End PageUp PageDown Backspace Delete Insert
//   Space F1..F10 Shift-F1..Shift-F10 Ctrl-Enter Ctrl-Esc Ctrl-A..Ctrl-Z   one key each
//   snap                       the screen, taken when the program next asks for a key
//   any other single character that character's key (UTF-8, taken to code page 437)
//   "a quoted string"          its characters typed one by one; \" is a quote, \\ a backslash
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/parse_result.h"

namespace kv {

struct ScriptStep {
  bool snap = false;
  int key = 0;  // a code of platform/keys.h, when not a snap
};

// A script file's text (`-` is standard input), read in chunks up to `limit` bytes; an error (on
// line 0, the file being no text at all) for a directory, a file that cannot be read, or one
// larger than the limit (an endless file such as /dev/zero among them).
inline constexpr size_t kScriptSizeLimit = 16 << 20;
ParseResult<std::string> read_key_script_file(const std::string& path,
                                              size_t limit = kScriptSizeLimit);

// The steps of a script, or the first error in it.
ParseResult<std::vector<ScriptStep>> parse_key_script(std::string_view text);

// The key code a key name stands for (exactly as written in scripts), if it is one.
std::optional<int> key_by_name(std::string_view name);

// The key a typed character (one UTF-8 sequence) gives: its CP437 byte's key, or kUnusable.
int key_of_typed(char32_t cp);

}  // namespace kv
