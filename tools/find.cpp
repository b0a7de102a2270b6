#include "tools/find.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <ostream>

#include "data/album_reader.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "tools/command_support.h"
#include "tools/search_folding.h"
#include "tools/transliteration.h"

namespace kv::tool {
namespace {

constexpr const char* kPrefix = "kvtrack-util: find: ";

// Whether the field, as shown (without its trailing blanks), holds the folded text.
template <size_t N>
bool holds(const Text<N>& field, const std::string& folded_text, std::string& buffer) {
  fold_into(buffer, field.trimmed());
  return buffer.find(folded_text) != std::string::npos;
}

// A stored text as the table shows it: a control byte, which no field should hold, as a blank,
// so that a name cannot move the cursor or ring the bell of the terminal.
std::string shown(std::string_view cp437) {
  std::string text(cp437);
  std::replace_if(
      text.begin(), text.end(),
      [](char c) { return cp437::is_control(static_cast<unsigned char>(c)); }, ' ');
  return text;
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

std::string value_of(const AlbumField& field, const AlbumRecord& album) {
  if (field.kind == FieldKind::kNumber) return std::to_string(field.number_in(album));
  return shown(field.trimmed_in(album));
}

constexpr size_t kColumnCount = std::size(kAlbumFields);
constexpr const char* kColumnGap = "  ";

using Row = std::array<std::string, kColumnCount>;

std::string table_line(const Row& row, const std::array<size_t, kColumnCount>& widths) {
  std::string line;
  for (size_t i = 0; i < kColumnCount; ++i) {
    if (i > 0) line += kColumnGap;
    std::string pad(widths[i] - row[i].size(), ' ');
    line += kAlbumFields[i].kind == FieldKind::kNumber ? pad + row[i] : row[i] + pad;
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return cp437::to_utf8(line) + "\n";
}

// The heading and one line per album, each column as wide as its widest value.
std::string table(const std::vector<AlbumRecord>& albums) {
  std::vector<Row> rows(1);
  for (size_t i = 0; i < kColumnCount; ++i) rows[0][i] = heading_of(kAlbumFields[i]);
  for (const AlbumRecord& album : albums) {
    Row& row = rows.emplace_back();
    for (size_t i = 0; i < kColumnCount; ++i) row[i] = value_of(kAlbumFields[i], album);
  }
  std::array<size_t, kColumnCount> widths{};
  for (const Row& row : rows) {
    for (size_t i = 0; i < kColumnCount; ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string text;
  for (const Row& row : rows) text += table_line(row, widths);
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
  std::string folded_text, buffer;
  fold_into(folded_text, *text);
  std::vector<AlbumRecord> found;
  int stop_status = exit_status::kDone;
  std::optional<ReadDamage> damage = read_every_album(
      io, directory, AlbumOrder::kName, s,
      [&](const AlbumRecord& album) {
        if (holds(album.NAME, folded_text, buffer) || holds(album.ALBUM, folded_text, buffer)) {
          found.push_back(album);
        }
      },
      stop_status);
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
