#include "tools/album_csv.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/byte_lanes.h"
#include "platform/counted.h"
#include "platform/cp437.h"
#include "platform/trim.h"
#include "tools/csv.h"
#include "tools/transliteration.h"

namespace kv {
namespace {

bool parse_number(const std::string& text, int lowest, int highest, int16_t& value) {
  int v = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end || begin == end || v < lowest || v > highest) return false;
  value = static_cast<int16_t>(v);
  return true;
}

std::string code_point(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

// Why a UTF-8 value cannot be a text field at all, or empty when it may be one.
std::string unreadable(const std::string& utf8, const char* name) {
  std::u32string cps;
  if (!cp437::decode_utf8(utf8, cps)) return std::string(name) + " is not valid UTF-8 text";
  for (char32_t cp : cps) {
    if (cp == '\r' || cp == '\n') return std::string(name) + " holds a line break";
    if (cp < 0x20 || cp == 0x7F) {
      return std::string(name) + " holds the control character " + code_point(cp);
    }
  }
  return "";
}

// Printable ASCII is the same bytes in UTF-8 and in code page 437: most text of an import file.
bool plain_ascii(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Printable ASCII is the same bytes in UTF-8 and code page 437: a value of it that fits its field
// is copied in one step over the bytes it holds (in capitals when asked), then blanks. False,
// with `out` to be written again, for any other value.
bool copy_plain_ascii(const std::string& text, bool capitals, std::span<char> out) {
  const size_t held = text.size();
  char* to = out.data();
  bool plain = true;
  for (size_t i = 0; i < held; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    plain &= c >= 0x20 && c <= 0x7E;
    to[i] = static_cast<char>(c - ((capitals && c >= 'a' && c <= 'z') ? 'a' - 'A' : 0));
  }
  std::memset(to + held, ' ', out.size() - held);
  return plain;
}

// Done when the text, without its trailing blanks, fits the field's width; else why not.
ParseResult<void> fit(std::string_view text, const char* name, size_t width, bool transliterated) {
  text = trim(text);
  if (text.size() <= width) return {};
  return ParseError{0, std::string(name) + " is too long (" + std::to_string(text.size()) +
                           " characters" + (transliterated ? " in Latin letters" : "") +
                           ", at most " + std::to_string(width) + ")"};
}

// `bytes` in the field, blank-filled, in capitals when asked.
void assign(std::span<char> out, std::string_view bytes, bool capitals) {
  std::fill(out.begin(), out.end(), ' ');
  std::memcpy(out.data(), bytes.data(), std::min(bytes.size(), out.size()));
  if (capitals) to_form_capitals(out);
}

std::string_view trimmed(std::span<const char> text) {
  return trim(std::string_view(text.data(), text.size()));
}

// The number of characters of a UTF-8 text.
size_t characters(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The code page 437 bytes of a UTF-8 value, what code page 437 lacks spelled in Latin
// (tools/transliteration.h), in capitals as the form's upper-case fields store them when
// `capitals`, fitted to the field's width; a note when it was spelled in Latin. A value whose
// spelling makes it longer than its field (as written, it fits) is cut, with a note. Else why
// the value cannot be the field.
ParseResult<void> convert(const std::string& utf8, const char* name, bool capitals,
                          const tool::Spelling& spelling, std::span<char> out,
                          std::vector<std::string>& notes) {
  const size_t width = out.size();
  if (utf8.size() <= width && copy_plain_ascii(utf8, capitals, out)) return {};
  if (plain_ascii(utf8)) {  // too long, unless for trailing blanks
    ParseResult<void> fitted = fit(utf8, name, width, false);
    if (fitted.ok()) assign(out, utf8, capitals);
    return fitted;
  }
  std::string problem = unreadable(utf8, name);
  if (!problem.empty()) return ParseError{0, std::move(problem)};
  ParseResult<tool::FieldText> text = tool::field_text(utf8, spelling);
  if (!text.ok()) return ParseError{0, std::string(name) + " " + text.error().message};
  const tool::FieldText& spelt = text.value();
  ParseResult<void> fitted = fit(spelt.bytes, name, width, spelt.transliterated);
  const bool cut = !fitted.ok() && spelt.transliterated && characters(utf8) <= width;
  if (!fitted.ok() && !cut) return fitted;
  assign(out, spelt.bytes, capitals);
  if (spelt.transliterated) {
    notes.push_back(tool::transliteration_note(name, utf8, trimmed(out), spelt));
  }
  if (cut) {
    notes.push_back(std::string(name) + " cut to " + std::to_string(width) +
                    " characters: kept \"" + cp437::to_utf8(trimmed(out)) + "\"");
  }
  return {};
}

bool takes_capitals(const AlbumField& field, bool keep_case) {
  return field.capitals == Capitals::kAlways ||
         (field.capitals == Capitals::kUnlessKept && !keep_case);
}

std::string range_problem(const AlbumField& field) {
  return std::string(field.name) + " is not " + field.noun + " from " +
         std::to_string(field.lowest) + " to " + std::to_string(field.highest);
}

// "Y, N or blank"
std::string choices_text(std::string_view choices) {
  std::string text;
  for (char c : choices) {
    if (!text.empty()) text += ", ";
    text += c;
  }
  return text + " or blank";
}

// The row's values in the record, or the first thing wrong with them: the tape number, each
// text as code page 437 in its field, the texts the form requires and those with choices, then
// the other numbers.
ParseResult<void> read_fields(const std::vector<std::string>& fields, bool keep_case,
                              const tool::Spelling& spelling, AlbumRow& row) {
  const AlbumField& tape = album_field("TAPENUM");
  const std::string& tape_text = fields[static_cast<size_t>(&tape - kAlbumFields)];
  row.tape_given = !tape_text.empty();
  int16_t& tape_number = tape.number_in(row.record);
  if (row.tape_given && !parse_number(tape_text, tape.lowest, tape.highest, tape_number)) {
    return ParseError{0, range_problem(tape)};
  }
  for (size_t i = 0; i < std::size(kAlbumFields); ++i) {
    const AlbumField& f = kAlbumFields[i];
    if (f.kind != FieldKind::kText) continue;
    ParseResult<void> converted = convert(fields[i], f.name, takes_capitals(f, keep_case), spelling,
                                          f.text_in(row.record), row.notes);
    if (!converted.ok()) return converted;
  }
  fill_when_none(row.record);
  for (const AlbumField& f : kAlbumFields) {  // the form requires a group name and an album name
    if (f.required && f.trimmed_in(row.record).empty()) {
      return ParseError{0, std::string(f.name) + " is empty, and an album needs " + f.noun};
    }
  }
  for (size_t i = 0; i < std::size(kAlbumFields); ++i) {
    const AlbumField& f = kAlbumFields[i];
    const std::string_view value = f.kind == FieldKind::kText ? f.trimmed_in(row.record) : "";
    if (!f.choices.empty() && !value.empty() && f.choices.find(value) == std::string_view::npos) {
      return ParseError{
          0, std::string(f.name) + " is " + choices_text(f.choices) + ", not " + fields[i]};
    }
  }
  for (size_t i = 0; i < std::size(kAlbumFields); ++i) {
    const AlbumField& f = kAlbumFields[i];
    if (f.kind != FieldKind::kNumber || &f == &tape || fields[i].empty()) continue;
    if (!parse_number(fields[i], f.lowest, f.highest, f.number_in(row.record))) {
      return ParseError{0, range_problem(f)};
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> album_csv_header_fields() {
  std::vector<std::string> names;
  for (const AlbumField& f : kAlbumFields) names.emplace_back(f.name);
  return names;
}

std::string album_csv_header() {
  std::string header;
  for (const AlbumField& f : kAlbumFields) {
    if (!header.empty()) header += ',';
    header += f.name;
  }
  return header;
}

std::optional<AlbumColumns> album_csv_columns(const std::vector<std::string>& header,
                                              std::span<const RecordLayout> earlier) {
  if (header == album_csv_header_fields()) {
    AlbumColumns columns{{}, header.size(), true};
    for (size_t i = 0; i < header.size(); ++i) columns.of_field.emplace_back(i);
    return columns;
  }
  for (const RecordLayout& layout : earlier) {
    const bool names_it =
        std::equal(header.begin(), header.end(), layout.fields.begin(), layout.fields.end(),
                   [](const std::string& h, const auto& f) { return h == f.name; });
    if (!names_it) continue;
    AlbumColumns columns{{}, header.size(), false};
    for (const AlbumField& f : kAlbumFields) {
      const auto at = std::find(header.begin(), header.end(), f.name);
      columns.of_field.push_back(
          at == header.end() ? std::nullopt
                             : std::optional<size_t>(static_cast<size_t>(at - header.begin())));
    }
    return columns;
  }
  return std::nullopt;
}

std::vector<std::string> in_record_columns(const AlbumColumns& columns,
                                           const std::vector<std::string>& row) {
  std::vector<std::string> fields;
  for (const std::optional<size_t>& at : columns.of_field) {
    fields.push_back(at && *at < row.size() ? row[*at] : std::string());
  }
  return fields;
}

ParseResult<AlbumRow> album_from_csv(const std::vector<std::string>& fields, bool keep_case,
                                     const tool::Spelling& spelling) {
  constexpr size_t kCount = std::size(kAlbumFields);
  if (fields.size() != kCount) {
    return ParseError{
        0, "has " + counted(fields.size(), "field", "fields") + ", not " + std::to_string(kCount)};
  }
  AlbumRow row;
  ParseResult<void> read = read_fields(fields, keep_case, spelling, row);
  if (!read.ok()) return read.error();
  return row;
}

namespace {

// A text field trimmed of its trailing blanks, as CSV: printable ASCII that needs no quotes is
// the same bytes; anything else goes the long way.
void append_text(std::string& out, std::string_view text) {
  const bool plain =
      text.empty() || (text.front() != ' ' && !lanes::any_but_printable_ascii(text, ',', '"'));
  if (plain) {
    out.append(text);
  } else {
    std::string row = csv::format_row({cp437::to_utf8(text)});
    out.append(row, 0, row.size() - 2);  // without its line end
  }
}

bool read_as_a_formula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void append_number(std::string& out, int16_t value) {
  char digits[8];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void blank_control_codes(std::span<char> text, const char* name,
                         std::vector<const char*>& blanked) {
  if (!lanes::any_control({text.data(), text.size()})) return;  // as nearly every field
  for (char& c : text) {
    if (cp437::is_control(static_cast<unsigned char>(c))) c = ' ';
  }
  blanked.push_back(name);
}

}  // namespace

AlbumRecord as_exported(const AlbumRecord& record, std::vector<const char*>& blanked) {
  AlbumRecord r = record;
  for (const AlbumField& f : kAlbumFields) {
    if (f.kind == FieldKind::kText) blank_control_codes(f.text_in(r), f.name, blanked);
  }
  return r;
}

void append_album_row(std::string& out, const AlbumRecord& r, CsvCells cells) {
  bool first = true;
  for (const AlbumField& f : kAlbumFields) {
    if (!first) out.push_back(',');
    first = false;
    if (f.kind == FieldKind::kNumber) {
      append_number(out, f.number_in(r));
    } else if (cells == CsvCells::kForSpreadsheet && read_as_a_formula(f.trimmed_in(r))) {
      std::string cell(1, '\'');
      cell += f.trimmed_in(r);
      append_text(out, cell);
    } else {
      append_text(out, f.trimmed_in(r));
    }
  }
  out.append("\r\n");
}

std::vector<std::string> album_to_csv(const AlbumRecord& r) {
  std::vector<std::string> row;
  for (const AlbumField& f : kAlbumFields) {
    row.push_back(f.kind == FieldKind::kNumber ? std::to_string(f.number_in(r))
                                               : cp437::to_utf8(f.trimmed_in(r)));
  }
  return row;
}

}  // namespace kv
