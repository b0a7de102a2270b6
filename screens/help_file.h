// The help file: a plain text file whose first line is the signature below, followed by entries,
// each a line "[NAME]" (up to 8 characters) and the entry's lines of text. Text is UTF-8 and is
// shown in code page 437. Lines before the first entry and blank lines at an entry's end are
// not shown.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr std::string_view kHelpSignature = "KIVOTRACK HELP FILE";

struct HelpFile {
  std::map<std::string, std::vector<std::string>> entries;  // name -> CP437 lines
};

// Parses a help file's contents; nothing when the signature is missing.
std::optional<HelpFile> parse_help_file(std::string_view contents);

// Reads and parses a help file; nothing when it cannot be read or is not a help file.
std::optional<HelpFile> load_help_file(const std::string& path);

}  // namespace kv
