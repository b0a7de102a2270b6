#include "tools/find.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>

#include "data/album_reader.h"
#include "platform/byte_lanes.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "tools/command_support.h"
#include "tools/find_match.h"
#include "tools/transliteration.h"

namespace kv::tool {
namespace {

constexpr const char* kPrefix = "kvtrack-util: find: ";

// The fields whose text find looks in.
constexpr const AlbumField* kSearched[] = {&album_field("NAME"), &album_field("ALBUM")};

// A stored text as the table shows it, into `out`: a control byte, which no field should hold,
// as a blank, so that a name cannot move the cursor or ring the bell of the terminal.
void shown_into(std::string& out, std::string_view cp437) {
  out.assign(cp437);
  if (!lanes::any_control(cp437)) return;
  std::replace_if(
      out.begin(), out.end(),
      [](char c) { return cp437::is_control(static_cast<unsigned char>(c)); }, ' ');
}

// The columns of the table, left to right: the record's fields in the order of its bytes, under
// the headings below (a field without one under its own name). Values are code page 437, one
// byte a position; numbers stand right-aligned.
struct Heading {
  const AlbumField* field;
  const char* heading;
};
constexpr Heading kHeadings[] = {
    {&album_field("TAPENUM"), "TAPE#"},    {&album_field("NAME"), "GROUP NAME"},
    {&album_field("ALBUM"), "ALBUM NAME"}, {&album_field("ORDERNUM"), "ORDER#"},
    {&album_field("YEARREL"), "YEAR"},     {&album_field("REORDER"), "R"}};

const char* heading_of(const AlbumField& field) {
  for (const Heading& h : kHeadings) {
    if (h.field == &field) return h.heading;
  }
  return field.name;
}

// A value as the table shows it, into `out`: a number in digits, a text as shown.
void value_into(std::string& out, const AlbumField& field, const AlbumRecord& album) {
  out.clear();
  if (field.kind == FieldKind::kNumber) {
    char digits[8];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, field.number_in(album)).ptr);
    return;
  }
  shown_into(out, field.trimmed_in(album));
}

constexpr size_t kColumnCount = std::size(kAlbumFields);
constexpr const char* kColumnGap = "  ";

using Widths = std::array<size_t, kColumnCount>;

// One line of the table onto `text`: `value(i, out)` puts column i's value into `out`; the line's
// trailing blanks left out, in UTF-8. `line` and `cell` are buffers used again from line to line.
template <typename Value>
void append_line(std::string& text, const Widths& widths, std::string& line, std::string& cell,
                 const Value& value) {
  line.clear();
  for (size_t i = 0; i < kColumnCount; ++i) {
    if (i > 0) line += kColumnGap;
    value(i, cell);
    const size_t pad = widths[i] - cell.size();
    if (kAlbumFields[i].kind == FieldKind::kNumber) line.append(pad, ' ');
    line += cell;
    if (kAlbumFields[i].kind != FieldKind::kNumber) line.append(pad, ' ');
  }
  line.erase(line.find_last_not_of(' ') + 1);
  const bool ascii = std::none_of(line.begin(), line.end(), [](char c) { return c & 0x80; });
  text += ascii ? line : cp437::to_utf8(line);
  text += '\n';
}

// The heading and one line per album, each column as wide as its widest value.
std::string table(const std::vector<AlbumRecord>& albums) {
  Widths widths{};
  std::string line, cell;
  for (size_t i = 0; i < kColumnCount; ++i) widths[i] = std::strlen(heading_of(kAlbumFields[i]));
  for (const AlbumRecord& album : albums) {
    for (size_t i = 0; i < kColumnCount; ++i) {
      value_into(cell, kAlbumFields[i], album);
      widths[i] = std::max(widths[i], cell.size());
    }
  }
  std::string text;
  append_line(text, widths, line, cell,
              [](size_t i, std::string& out) { out = heading_of(kAlbumFields[i]); });
  for (const AlbumRecord& album : albums) {
    append_line(text, widths, line, cell,
                [&](size_t i, std::string& out) { value_into(out, kAlbumFields[i], album); });
  }
  return text;
}

// A TEXT's control character, which no album holds, named; empty when it has none.
std::string control_character(const std::u32string& code_points) {
  for (char32_t cp : code_points) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
      return std::string("TEXT holds the control character ") + name + ", which no album holds";
    }
  }
  return "";
}

// The TEXT as import would store it, what code page 437 lacks spelled in Latin (said on
// `s.err`); nothing, with the reason on `s.err`, when no album can hold it.
std::optional<std::string> stored_text(const std::string& utf8, const std::u32string& code_points,
                                       Streams& s) {
  std::string problem = control_character(code_points);
  if (!problem.empty()) {
    s.err << kPrefix << problem << "\n";
    return std::nullopt;
  }
  ParseResult<FieldText> text = field_text(utf8);
  if (!text.ok()) {
    s.err << kPrefix << "TEXT " << text.error().message << ": no album can hold it\n";
    return std::nullopt;
  }
  if (text.value().transliterated) {
    s.err << kPrefix << "TEXT \"" << utf8 << "\" is looked for as \""
          << cp437::to_utf8(text.value().bytes) << "\"\n";
  }
  return std::move(text).value().bytes;
}

void report_damage(const ReadDamage& damage, Streams& s) {
  if (!damage.any()) return;
  for (const auto& line : damage.lines) s.err << kPrefix << line << "\n";
  s.err << kPrefix << "the catalogue is damaged; the albums found may not be all there are\n";
}

}  // namespace

int find_albums(const std::string& utf8, FileIo& io, const std::string& directory, Streams& s) {
  if (utf8.empty()) return usage_error("find needs a TEXT that is not empty", s);
  std::u32string code_points;
  if (!cp437::decode_utf8(utf8, code_points)) {
    return usage_error("find: TEXT is not valid UTF-8 text", s);
  }
  std::optional<std::string> text = stored_text(utf8, code_points, s);
  if (!text) return exit_status::kFailed;
  const AlbumMatcher matcher({find_fold(*text)}, kSearched);
  std::vector<AlbumRecord> found;
  int stop_status = exit_status::kDone;
  std::optional<ReadDamage> damage = read_every_album(
      io, directory, AlbumOrder::kName, s,
      [&](const AlbumRecord& album) { found.push_back(album); }, stop_status,
      [&](const uint8_t* record) { return matcher.matches(record); });
  if (!damage) return stop_status;
  if (!found.empty()) s.out << table(found) << std::flush;
  if (!s.out) {
    s.err << kPrefix << "the table could not be written on standard output\n";
    return exit_status::kFatalStop;
  }
  if (found.empty()) s.err << kPrefix << "no group or album name holds \"" << utf8 << "\"\n";
  report_damage(*damage, s);
  return found.empty() ? exit_status::kFailed : exit_status::kDone;
}

}  // namespace kv::tool
