#include "tools/find.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <istream>
#include <optional>
#include <ostream>
#include <vector>

#include "data/album_reader.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "tools/command_support.h"
#include "tools/japanese_text.h"
#include "tools/transliteration.h"

namespace kv::tool {
namespace {

constexpr const char* kPrefix = "kvtrack-util: find: ";

// The letters of code page 437 as find compares them: in capitals and without their accents, so
// that e, E, é and É are one letter, æ and Æ are AE and ß is SS. Every other byte is itself.
struct Fold {
  unsigned char byte;
  const char* letters;
};
constexpr Fold kAccentedLetters[] = {
    {0x80, "C"}, {0x81, "U"}, {0x82, "E"}, {0x83, "A"},  {0x84, "A"},  {0x85, "A"}, {0x86, "A"},
    {0x87, "C"}, {0x88, "E"}, {0x89, "E"}, {0x8A, "E"},  {0x8B, "I"},  {0x8C, "I"}, {0x8D, "I"},
    {0x8E, "A"}, {0x8F, "A"}, {0x90, "E"}, {0x91, "AE"}, {0x92, "AE"}, {0x93, "O"}, {0x94, "O"},
    {0x95, "O"}, {0x96, "U"}, {0x97, "U"}, {0x98, "Y"},  {0x99, "O"},  {0x9A, "U"}, {0x9F, "F"},
    {0xA0, "A"}, {0xA1, "I"}, {0xA2, "O"}, {0xA3, "U"},  {0xA4, "N"},  {0xA5, "N"}, {0xE1, "SS"},
};

std::array<std::string, 256> make_folds() {
  std::array<std::string, 256> folds;
  for (int b = 0; b < 256; ++b) folds[b] = std::string(1, static_cast<char>(b));
  for (int b = 'a'; b <= 'z'; ++b) folds[b] = std::string(1, static_cast<char>(b - 'a' + 'A'));
  for (const Fold& f : kAccentedLetters) folds[f.byte] = f.letters;
  return folds;
}

// `cp437` as find compares it, into `out`.
void fold_into(std::string& out, std::string_view cp437) {
  static const std::array<std::string, 256> folds = make_folds();
  out.clear();
  for (unsigned char c : cp437) out += folds[c];
}

// Whether the field, as shown (without its trailing blanks), holds one of the folded texts.
template <size_t N>
bool holds(const Text<N>& field, const std::vector<std::string>& folded_texts,
           std::string& buffer) {
  fold_into(buffer, field.trimmed());
  return std::any_of(folded_texts.begin(), folded_texts.end(), [&](const std::string& text) {
    return buffer.find(text) != std::string::npos;
  });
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
  std::vector<std::string> folded_texts(texts->size());
  for (size_t i = 0; i < texts->size(); ++i) fold_into(folded_texts[i], (*texts)[i]);
  std::string buffer;
  std::vector<AlbumRecord> found;
  int stop_status = exit_status::kDone;
  std::optional<ReadDamage> damage = read_every_album(
      io, directory, AlbumOrder::kName, s,
      [&](const AlbumRecord& album) {
        if (holds(album.NAME, folded_texts, buffer) || holds(album.ALBUM, folded_texts, buffer)) {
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
