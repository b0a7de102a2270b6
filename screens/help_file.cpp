/*
 * Turns a help file into a map from upper-case entry names to lines ready for display.
 * load_help_file() reads the file whole within a size limit and hands the bytes to
 * parse_help_file(), which checks the signature and then goes line by line, each heading switching
 * the entry that takes the text after it. Failures come back as a ParseError, not as a partly
 * filled HelpFile.
 */
#include "screens/help_file.h"

#include <cctype>
#include <cerrno>
#include <optional>

#include "platform/cp437.h"
#include "platform/file_io.h"

namespace kv {
namespace {

constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxNameLength = 8;

// A tab becomes four blanks wherever it stands, and a character without a CP437 code becomes '?'.
std::string to_display(std::string_view utf8_line) {
  std::u32string cps;
  cp437::decode_utf8(utf8_line, cps);
  std::string out;
  for (char32_t cp : cps) {
    if (cp == U'\t') {
      out += "    ";
      continue;
    }
    auto b = cp437::from_unicode(cp);
    out += b ? static_cast<char>(*b) : '?';
  }
  return out;
}

std::string_view strip_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// "[NAME]" lines open an entry.
std::optional<std::string> entry_name(std::string_view line) {
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return std::nullopt;
  std::string name(line.substr(1, line.size() - 2));
  // A name of more than 8 bytes makes the line ordinary text, not a heading.
  if (name.empty() || name.size() > kMaxNameLength) return std::nullopt;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

ParseResult<HelpFile> parse_help_file(std::string_view contents) {
  size_t eol = contents.find('\n');
  if (strip_cr(contents.substr(0, eol)) != kHelpSignature) {
    return ParseError{1, "the first line is not " + std::string(kHelpSignature)};
  }
  HelpFile file;
  std::vector<std::string>* entry = nullptr;
  size_t pos = eol == std::string_view::npos ? contents.size() : eol + 1;
  while (pos < contents.size()) {
    size_t end = contents.find('\n', pos);
    if (end == std::string_view::npos) end = contents.size();
    std::string_view line = strip_cr(contents.substr(pos, end - pos));
    pos = end + 1;
    if (auto name = entry_name(line)) {
      // A repeated name drops the earlier lines, so the last entry of a name wins. The pointer
      // stays good as the map grows, because std::map does not move its elements.
      entry = &file.entries[*name];
      entry->clear();
    } else if (entry) {
      entry->push_back(to_display(line));
    }
  }
  for (auto& [name, lines] : file.entries)
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
      lines.pop_back();
  return file;
}

// Read as the catalogue's files are: a FIFO, a device or a directory under the name is refused at
// once, never waited on.
ParseResult<HelpFile> load_help_file(const std::string& path) {
  if (path.empty()) return ParseError{0, "no help file is named"};
  FileIo& io = system_file_io();
  int handle = -1;
  if (int error = io.open(path, OpenMode::kReadOnly, handle)) {
    return ParseError{
        0, error == EISDIR || error == ENXIO ? "is not a regular file" : "cannot be read"};
  }
  // One byte more than the limit is asked for, so a file that is too large shows as such instead
  // of being cut unnoticed.
  std::string contents(kMaxFileBytes + 1, '\0');
  const IoResult got = io.read_at(handle, 0, contents.data(), contents.size());
  io.close(handle);
  if (got.error) return ParseError{0, "cannot be read"};
  contents.resize(got.bytes);
  if (contents.size() > kMaxFileBytes) {
    return ParseError{0, "is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB"};
  }
  return parse_help_file(contents);
}

}  // namespace kv
