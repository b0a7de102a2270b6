// The help file: a plain text file whose first line is the signature below, followed by entries,
// each a line "[NAME]" (up to 8 characters) and the entry's lines of text. Text is UTF-8 and is
// shown in code page 437. Lines before the first entry and blank lines at an entry's end are
// not shown.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/parse_result.h"

namespace kv {

inline constexpr std::string_view kHelpSignature = "KIVOTRACK HELP FILE";

struct HelpFile {
  std::map<std::string, std::vector<std::string>> entries;  // name -> CP437 lines
};

// Parses a help file's contents; an error on line 1 when the signature is missing.
ParseResult<HelpFile> parse_help_file(std::string_view contents);

// Reads and parses a help file; an error (on line 0) when no file is named, or it is not a
// regular file, cannot be read or is larger than 1 MiB, or the error of parse_help_file when it
// is not a help file.
ParseResult<HelpFile> load_help_file(const std::string& path);

}  // namespace kv
