#include "tools/find.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <vector>

#include "data/album_reader.h"
#include "platform/byte_lanes.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "platform/trim.h"
#include "tools/command_support.h"
#include "tools/find_match.h"
#include "tools/japanese_text.h"
#include "tools/transliteration.h"

namespace kv::tool {
namespace {

constexpr const char* kPrefix = "kvtrack-util: find: ";

// The fields whose text find looks in.
constexpr const AlbumField* kSearched[] = {&album_field("NAME"), &album_field("ALBUM"),
                                           &album_field("ORDERNUM")};

// The tape number a TEXT names when it is a whole number, in full or grouped by commas as the
// form shows it (1026 or 1,026), blanks around it allowed; nothing for any other TEXT.
std::optional<int16_t> tape_number_of(std::string_view text) {
  text = trim_around(text);
  if (text.empty() || text.front() == ',' || text.back() == ',') return std::nullopt;
  int value = 0, since_comma = 0;
  bool grouped = false;
  for (char c : text) {
    if (c == ',') {
      if (grouped ? since_comma != 3 : since_comma > 3) return std::nullopt;
      grouped = true;
      since_comma = 0;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    ++since_comma;
    if (value > kLastTapeNumber) return std::nullopt;
  }
  if (grouped && since_comma != 3) return std::nullopt;
  return static_cast<int16_t>(value);
}

// A stored text as the table shows it, in place: a control byte, which no field should hold,
// as a blank, so that a name cannot move the cursor or ring the bell of the terminal.
void shown_in_place(char* text, size_t size) {
  if (!lanes::any_control({text, size})) return;
  std::replace_if(
      text, text + size, [](char c) { return cp437::is_control(static_cast<unsigned char>(c)); },
      ' ');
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

// How many positions a value takes in the table.
size_t value_width(const AlbumField& field, const AlbumRecord& album) {
  if (field.kind == FieldKind::kText) return field.trimmed_in(album).size();
  char digits[8];
  return static_cast<size_t>(
      std::to_chars(digits, digits + sizeof digits, field.number_in(album)).ptr - digits);
}

constexpr size_t kColumnCount = std::size(kAlbumFields);
constexpr std::string_view kColumnGap = "  ";

using Widths = std::array<size_t, kColumnCount>;

// A value onto `text` as the table shows it, in a column `width` wide: a number in digits,
// right-aligned; a text as shown, left-aligned.
void append_value(std::string& text, const AlbumField& field, const AlbumRecord& album,
                  size_t width) {
  if (field.kind == FieldKind::kNumber) {
    char digits[8];
    char* end = std::to_chars(digits, digits + sizeof digits, field.number_in(album)).ptr;
    text.append(width - static_cast<size_t>(end - digits), ' ');
    text.append(digits, static_cast<size_t>(end - digits));
    return;
  }
  const std::string_view value = field.trimmed_in(album);
  const size_t from = text.size();
  text += value;
  shown_in_place(text.data() + from, value.size());
  text.append(width - value.size(), ' ');
}

// The line begun at `from` in `text` ended: its trailing blanks taken off, its code page 437
// bytes past ASCII spelled in UTF-8, a line feed.
void end_line(std::string& text, size_t from) {
  text.resize(from + trim(std::string_view(text).substr(from)).size());
  const std::string_view line(text.data() + from, text.size() - from);
  if (std::any_of(line.begin(), line.end(), [](char c) { return c & 0x80; })) {
    const std::string utf8 = cp437::to_utf8(line);
    text.resize(from);
    text += utf8;
  }
  text += '\n';
}

// The heading and one line per album, each column as wide as its widest value.
std::string table(const std::vector<AlbumRecord>& albums) {
  Widths widths{};
  for (size_t i = 0; i < kColumnCount; ++i) widths[i] = std::strlen(heading_of(kAlbumFields[i]));
  for (const AlbumRecord& album : albums) {
    for (size_t i = 0; i < kColumnCount; ++i) {
      widths[i] = std::max(widths[i], value_width(kAlbumFields[i], album));
    }
  }
  size_t line_width = 1;
  for (size_t width : widths) line_width += width + kColumnGap.size();
  std::string text;
  text.reserve(line_width * (albums.size() + 1));  // as much as every line takes in ASCII
  for (size_t i = 0; i < kColumnCount; ++i) {
    const std::string_view heading = heading_of(kAlbumFields[i]);
    if (i > 0) text += kColumnGap;
    const std::string pad(widths[i] - heading.size(), ' ');
    text += kAlbumFields[i].kind == FieldKind::kNumber ? pad + std::string(heading)
                                                       : std::string(heading) + pad;
  }
  end_line(text, 0);
  for (const AlbumRecord& album : albums) {
    const size_t from = text.size();
    for (size_t i = 0; i < kColumnCount; ++i) {
      if (i > 0) text += kColumnGap;
      append_value(text, kAlbumFields[i], album, widths[i]);
    }
    end_line(text, from);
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

// The spellings under which an import may have stored the TEXT: this release's (its Han read
// both as Chinese and as Japanese, where it has no kana to tell) and release 1.0's, which
// catalogues imported then hold (tools/transliteration.h); each one once.
std::vector<Spelling> spellings_of(const std::u32string& code_points) {
  std::vector<Spelling> spellings = {Spelling{}};
  const bool kana = std::any_of(code_points.begin(), code_points.end(), is_kana);
  const bool han = std::any_of(code_points.begin(), code_points.end(), is_han);
  if (han && !kana) spellings.push_back(Spelling{.han = HanReading::kJapanese});
  spellings.push_back(Spelling{.previous_release = true});
  return spellings;
}

// The TEXT as import would store it, in every spelling it may have been stored in (those that
// differ from the TEXT said on `s.err`); nothing, with the reason on `s.err`, when no album can
// hold it.
std::optional<std::vector<std::string>> stored_texts(const std::string& utf8,
                                                     const std::u32string& code_points,
                                                     Streams& s) {
  std::string problem = control_character(code_points);
  if (!problem.empty()) {
    s.err << kPrefix << problem << "\n";
    return std::nullopt;
  }
  std::vector<std::string> texts;
  std::optional<ParseError> failure;
  bool transliterated = false;
  for (const Spelling& spelling : spellings_of(code_points)) {
    ParseResult<FieldText> text = field_text(utf8, spelling);
    if (!text.ok()) {
      if (!failure) failure = text.error();
      continue;
    }
    transliterated = transliterated || text.value().transliterated;
    if (std::find(texts.begin(), texts.end(), text.value().bytes) == texts.end()) {
      texts.push_back(std::move(text).value().bytes);
    }
  }
  if (texts.empty()) {
    s.err << kPrefix << "TEXT " << failure->message << ": no album can hold it\n";
    return std::nullopt;
  }
  if (transliterated) {
    s.err << kPrefix << "TEXT \"" << utf8 << "\" is looked for as ";
    for (size_t i = 0; i < texts.size(); ++i) {
      s.err << (i == 0 ? "\"" : " or \"") << cp437::to_utf8(texts[i]) << "\"";
    }
    s.err << "\n";
  }
  return texts;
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
  std::optional<std::vector<std::string>> texts = stored_texts(utf8, code_points, s);
  if (!texts) return exit_status::kFailed;
  std::vector<std::string> folded;
  for (const std::string& text : *texts) {
    // A text of blanks alone would be found in every name.
    if (std::string f = find_fold(text); !f.empty()) folded.push_back(std::move(f));
  }
  if (folded.empty()) return usage_error("find needs a TEXT that is not only blanks", s);
  const std::optional<int16_t> tape = tape_number_of(utf8);
  const AlbumMatcher matcher(std::move(folded), kSearched, tape);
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
  if (found.empty()) {
    s.err << kPrefix;
    if (tape) s.err << "no album has tape number " << *tape << ", and ";
    s.err << "no group name, album name or order number holds \"" << utf8 << "\"\n";
  }
  report_damage(*damage, s);
  return found.empty() ? exit_status::kFailed : exit_status::kDone;
}

int find_albums_by_line(FileIo& io, const std::string& directory, Streams& s) {
  int status = exit_status::kDone;
  for (std::string line; std::getline(s.in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const int answered = find_albums(line, io, directory, s);
    s.out << std::flush;
    s.err << std::flush;
    if (answered == exit_status::kInUse || answered == exit_status::kFatalStop) return answered;
    if (answered != exit_status::kDone) status = exit_status::kFailed;
  }
  return status;
}

}  // namespace kv::tool
