#include "tools/album_csv.h"

#include <charconv>

#include "platform/counted.h"
#include "platform/cp437.h"

namespace kv {
namespace {

struct TextField {
  const char* name;
  size_t index;
  size_t width;
};

bool parse_number(const std::string& text, int16_t& value) {
  int v = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end || begin == end || v < -32768 || v > 32767) return false;
  value = static_cast<int16_t>(v);
  return true;
}

// The CP437 bytes of a UTF-8 value, fitted to the field's width.
template <size_t N>
bool convert(const std::string& utf8, const char* name, Text<N>& out, std::string& problem) {
  auto bytes = cp437::from_utf8(utf8);
  if (!bytes) {
    problem = std::string(name) + " holds a character that code page 437 does not have";
    return false;
  }
  std::string_view trimmed(*bytes);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  if (trimmed.size() > N) {
    problem = std::string(name) + " is too long (" + std::to_string(trimmed.size()) +
              " characters, at most " + std::to_string(N) + ")";
    return false;
  }
  out.assign(trimmed);
  return true;
}

}  // namespace

std::vector<std::string> album_csv_header_fields() {
  return {"TAPENUM", "NAME", "ALBUM", "ORDERNUM", "YEARREL", "REORDER"};
}

std::optional<AlbumRow> album_from_csv(const std::vector<std::string>& fields,
                                       std::string& problem) {
  if (fields.size() != 6) {
    problem = "has " + counted(fields.size(), "field", "fields") + ", not 6";
    return std::nullopt;
  }
  AlbumRow row;
  row.tape_given = !fields[0].empty();
  if (row.tape_given && !parse_number(fields[0], row.record.TAPENUM)) {
    problem = "TAPENUM is not a number from -32768 to 32767";
    return std::nullopt;
  }
  if (!convert(fields[1], "NAME", row.record.NAME, problem) ||
      !convert(fields[2], "ALBUM", row.record.ALBUM, problem) ||
      !convert(fields[3], "ORDERNUM", row.record.ORDERNUM, problem) ||
      !convert(fields[5], "REORDER", row.record.REORDER, problem)) {
    return std::nullopt;
  }
  if (!fields[4].empty() && !parse_number(fields[4], row.record.YEARREL)) {
    problem = "YEARREL is not a number from -32768 to 32767";
    return std::nullopt;
  }
  return row;
}

std::vector<std::string> album_to_csv(const AlbumRecord& r) {
  return {std::to_string(r.TAPENUM),         cp437::to_utf8(r.NAME.trimmed()),
          cp437::to_utf8(r.ALBUM.trimmed()), cp437::to_utf8(r.ORDERNUM.trimmed()),
          std::to_string(r.YEARREL),         cp437::to_utf8(r.REORDER.trimmed())};
}

}  // namespace kv
