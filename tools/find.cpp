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

namespace kv::tool {
namespace {

constexpr const char* kPrefix = "kvtrack-util: find: ";

// The letters code page 437 has in both cases. Every other byte is its own fold: the accented
// lower-case letters without a capital (à, ê, ÿ, ...) only match themselves.
struct CasePair {
  unsigned char lower, upper;
};
constexpr CasePair kCasePairs[] = {
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x91, 0x92},  // æ Æ
    {0x87, 0x80},  // ç Ç
    {0x94, 0x99},  // ö Ö
    {0x81, 0x9A},  // ü Ü
    {0xA4, 0xA5},  // ñ Ñ
};

constexpr std::array<unsigned char, 256> make_fold() {
  std::array<unsigned char, 256> fold{};
  for (int b = 0; b < 256; ++b) fold[b] = static_cast<unsigned char>(b);
  for (int b = 'a'; b <= 'z'; ++b) fold[b] = static_cast<unsigned char>(b - 'a' + 'A');
  for (const CasePair& pair : kCasePairs) fold[pair.lower] = pair.upper;
  return fold;
}
constexpr std::array<unsigned char, 256> kFold = make_fold();

bool same_letter(char a, char b) {
  return kFold[static_cast<unsigned char>(a)] == kFold[static_cast<unsigned char>(b)];
}

// Whether the field, as shown (without its trailing blanks), holds `text` in any case.
template <size_t N>
bool holds(const Text<N>& field, const std::string& text) {
  std::string_view shown = field.trimmed();
  return std::search(shown.begin(), shown.end(), text.begin(), text.end(), same_letter) !=
         shown.end();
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

// The columns of the table, left to right. Values are code page 437, one byte a position.
struct Column {
  const char* heading;
  bool right_aligned;
  std::string (*value)(const AlbumRecord&);
};
const Column kColumns[] = {
    {"TAPE#", true, [](const AlbumRecord& a) { return std::to_string(a.TAPENUM); }},
    {"GROUP NAME", false, [](const AlbumRecord& a) { return shown(a.NAME.trimmed()); }},
    {"ALBUM NAME", false, [](const AlbumRecord& a) { return shown(a.ALBUM.trimmed()); }},
    {"ORDER#", false, [](const AlbumRecord& a) { return shown(a.ORDERNUM.trimmed()); }},
    {"YEAR", true, [](const AlbumRecord& a) { return std::to_string(a.YEARREL); }},
    {"R", false, [](const AlbumRecord& a) { return shown(a.REORDER.trimmed()); }},
};
constexpr size_t kColumnCount = std::size(kColumns);
constexpr const char* kColumnGap = "  ";

using Row = std::array<std::string, kColumnCount>;

std::string table_line(const Row& row, const std::array<size_t, kColumnCount>& widths) {
  std::string line;
  for (size_t i = 0; i < kColumnCount; ++i) {
    if (i > 0) line += kColumnGap;
    std::string pad(widths[i] - row[i].size(), ' ');
    line += kColumns[i].right_aligned ? pad + row[i] : row[i] + pad;
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return cp437::to_utf8(line) + "\n";
}

// The heading and one line per album, each column as wide as its widest value.
std::string table(const std::vector<AlbumRecord>& albums) {
  std::vector<Row> rows(1);
  for (size_t i = 0; i < kColumnCount; ++i) rows[0][i] = kColumns[i].heading;
  for (const AlbumRecord& album : albums) {
    Row& row = rows.emplace_back();
    for (size_t i = 0; i < kColumnCount; ++i) row[i] = kColumns[i].value(album);
  }
  std::array<size_t, kColumnCount> widths{};
  for (const Row& row : rows) {
    for (size_t i = 0; i < kColumnCount; ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string text;
  for (const Row& row : rows) text += table_line(row, widths);
  return text;
}

// The TEXT of `find [--] TEXT`, or a usage error in `error`. Words that begin with "-" are kept
// for options, so that a TEXT taken from elsewhere is safe behind "--".
std::optional<std::string> parse(const std::vector<std::string>& args, std::string& error) {
  size_t first = 0;
  if (!args.empty() && args[0] == "--") {
    first = 1;
  } else if (!args.empty() && args[0].size() > 1 && args[0][0] == '-') {
    error = "find has no option " + args[0] + " (put -- before a TEXT that begins with -)";
    return std::nullopt;
  }
  if (args.size() == first) {
    error = "find needs the TEXT to look for";
  } else if (args.size() > first + 1) {
    error = "find takes one TEXT (quote a TEXT with blanks in it)";
  } else if (args[first].empty()) {
    error = "find needs a TEXT that is not empty";
  } else {
    return args[first];
  }
  return std::nullopt;
}

// Why a TEXT that is valid UTF-8 has no code page 437 bytes: its first character without one.
std::string why_not_cp437(const std::u32string& code_points) {
  for (char32_t cp : code_points) {
    if (cp437::from_unicode(cp)) continue;
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
      return std::string("TEXT holds the control character ") + name + ", which no album holds";
    }
    std::string glyph;
    cp437::append_utf8(glyph, cp);
    return "TEXT holds " + glyph + ", which code page 437 does not have: no album can hold it";
  }
  return "TEXT cannot be written in code page 437";
}

void report_damage(const ReadDamage& damage, Streams& s) {
  if (!damage.any()) return;
  for (const auto& line : damage.lines) s.err << kPrefix << line << "\n";
  s.err << kPrefix << "the catalogue is damaged; the albums found may not be all there are\n";
}

}  // namespace

int find_albums(const std::vector<std::string>& args, FileIo& io, const std::string& directory,
                Streams& s) {
  std::string error;
  std::optional<std::string> utf8 = parse(args, error);
  if (!utf8) return usage_error(error, s);
  std::u32string code_points;
  if (!cp437::decode_utf8(*utf8, code_points)) {
    return usage_error("find: TEXT is not valid UTF-8 text", s);
  }
  std::optional<std::string> text = cp437::from_utf8(*utf8);
  if (!text) {
    s.err << kPrefix << why_not_cp437(code_points) << "\n";
    return exit_status::kFailed;
  }
  std::vector<AlbumRecord> found;
  int stop_status = exit_status::kDone;
  std::optional<ReadDamage> damage = read_every_album(
      io, directory, AlbumOrder::kName, s,
      [&](const AlbumRecord& album) {
        if (holds(album.NAME, *text) || holds(album.ALBUM, *text)) found.push_back(album);
      },
      stop_status);
  if (!damage) return stop_status;
  if (!found.empty()) s.out << table(found) << std::flush;
  if (!s.out) {
    s.err << kPrefix << "the table could not be written on standard output\n";
    return exit_status::kFatalStop;
  }
  if (found.empty()) s.err << kPrefix << "no group or album name holds \"" << *utf8 << "\"\n";
  report_damage(*damage, s);
  return found.empty() ? exit_status::kFailed : exit_status::kDone;
}

}  // namespace kv::tool
