#include "tools/album_csv.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/byte_lanes.h"
#include "platform/counted.h"
#include "platform/cp437.h"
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
template <size_t N>
bool copy_plain_ascii(const std::string& text, bool capitals, Text<N>& out) {
  const size_t held = text.size();
  char* to = out.data();
  bool plain = true;
  for (size_t i = 0; i < held; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    plain &= c >= 0x20 && c <= 0x7E;
    to[i] = static_cast<char>(c - ((capitals && c >= 'a' && c <= 'z') ? 'a' - 'A' : 0));
  }
  std::memset(to + held, ' ', N - held);
  return plain;
}

bool fit(std::string_view text, const char* name, size_t width, bool transliterated,
         std::string& problem) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() <= width) return true;
  problem = std::string(name) + " is too long (" + std::to_string(text.size()) + " characters" +
            (transliterated ? " in Latin letters" : "") + ", at most " + std::to_string(width) +
            ")";
  return false;
}

// The code page 437 bytes of a UTF-8 value, what code page 437 lacks spelled in Latin
// (tools/transliteration.h), in capitals as the form's upper-case fields store them when
// `capitals`, fitted to the field's width; a note when it was spelled in Latin.
template <size_t N>
bool convert(const std::string& utf8, const char* name, bool capitals, Text<N>& out,
             std::vector<std::string>& notes, std::string& problem) {
  if (utf8.size() <= N && copy_plain_ascii(utf8, capitals, out)) return true;
  if (plain_ascii(utf8)) {  // too long, unless for trailing blanks
    if (!fit(utf8, name, N, false, problem)) return false;
    out.assign(utf8);
    if (capitals) to_form_capitals(out);
    return true;
  }
  problem = unreadable(utf8, name);
  if (!problem.empty()) return false;
  std::optional<tool::FieldText> text = tool::field_text(utf8, problem);
  if (!text) {
    problem = std::string(name) + " " + problem;
    return false;
  }
  if (!fit(text->bytes, name, N, text->transliterated, problem)) return false;
  out.assign(text->bytes);
  if (capitals) to_form_capitals(out);
  if (text->transliterated) notes.push_back(tool::transliteration_note(name, utf8, out.trimmed()));
  return true;
}

}  // namespace

std::vector<std::string> album_csv_header_fields() {
  return {"TAPENUM", "NAME", "ALBUM", "ORDERNUM", "YEARREL", "REORDER"};
}

std::optional<AlbumRow> album_from_csv(const std::vector<std::string>& fields, bool keep_case,
                                       std::string& problem) {
  if (fields.size() != 6) {
    problem = "has " + counted(fields.size(), "field", "fields") + ", not 6";
    return std::nullopt;
  }
  AlbumRow row;
  row.tape_given = !fields[0].empty();
  if (row.tape_given &&
      !parse_number(fields[0], kFirstTapeNumber, kLastTapeNumber, row.record.TAPENUM)) {
    problem = "TAPENUM is not a tape number from 1 to 32767";
    return std::nullopt;
  }
  const bool capitals = !keep_case;
  if (!convert(fields[1], "NAME", capitals, row.record.NAME, row.notes, problem) ||
      !convert(fields[2], "ALBUM", capitals, row.record.ALBUM, row.notes, problem) ||
      !convert(fields[3], "ORDERNUM", capitals, row.record.ORDERNUM, row.notes, problem) ||
      !convert(fields[5], "REORDER", true, row.record.REORDER, row.notes, problem)) {
    return std::nullopt;
  }
  // The form requires a group name and an album name.
  if (row.record.NAME.blank() || row.record.ALBUM.blank()) {
    problem = row.record.NAME.blank() ? "NAME is empty, and an album needs a group name"
                                      : "ALBUM is empty, and an album needs an album name";
    return std::nullopt;
  }
  if (!row.record.REORDER.blank() && row.record.REORDER != Text<1>("Y") &&
      row.record.REORDER != Text<1>("N")) {
    problem = "REORDER is Y, N or blank, not " + fields[5];
    return std::nullopt;
  }
  if (!fields[4].empty() && !parse_number(fields[4], -32768, 32767, row.record.YEARREL)) {
    problem = "YEARREL is not a number from -32768 to 32767";
    return std::nullopt;
  }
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

void append_number(std::string& out, int16_t value) {
  char digits[8];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

template <size_t N>
void blank_control_codes(Text<N>& text, const char* name, std::vector<const char*>& blanked) {
  if (!lanes::any_control(text.view())) return;  // as nearly every field
  for (char& c : text.bytes) {
    if (cp437::is_control(static_cast<unsigned char>(c))) c = ' ';
  }
  blanked.push_back(name);
}

}  // namespace

AlbumRecord as_exported(const AlbumRecord& record, std::vector<const char*>& blanked) {
  AlbumRecord r = record;
  blank_control_codes(r.NAME, "NAME", blanked);
  blank_control_codes(r.ALBUM, "ALBUM", blanked);
  blank_control_codes(r.ORDERNUM, "ORDERNUM", blanked);
  blank_control_codes(r.REORDER, "REORDER", blanked);
  return r;
}

void append_album_row(std::string& out, const AlbumRecord& r) {
  append_number(out, r.TAPENUM);
  out.push_back(',');
  append_text(out, r.NAME.trimmed());
  out.push_back(',');
  append_text(out, r.ALBUM.trimmed());
  out.push_back(',');
  append_text(out, r.ORDERNUM.trimmed());
  out.push_back(',');
  append_number(out, r.YEARREL);
  out.push_back(',');
  append_text(out, r.REORDER.trimmed());
  out.append("\r\n");
}

std::vector<std::string> album_to_csv(const AlbumRecord& r) {
  return {std::to_string(r.TAPENUM),         cp437::to_utf8(r.NAME.trimmed()),
          cp437::to_utf8(r.ALBUM.trimmed()), cp437::to_utf8(r.ORDERNUM.trimmed()),
          std::to_string(r.YEARREL),         cp437::to_utf8(r.REORDER.trimmed())};
}

}  // namespace kv
