#include "tools/discogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "platform/cp437.h"
#include "platform/trim.h"
#include "tools/transliteration.h"

namespace kv::tool {
namespace {

std::string code_point(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

std::string_view field_at(const std::vector<std::string>& fields, int index) {
  if (index < 0 || static_cast<size_t>(index) >= fields.size()) return {};
  return fields[static_cast<size_t>(index)];
}

bool is_line_break(char32_t cp) {
  return cp == U'\n' || cp == U'\r' || cp == U'\u0085' || cp == U'\u2028' || cp == U'\u2029';
}

// Why a column that the album is made from cannot be read, or empty when it can.
std::string unreadable(std::string_view utf8, const char* column) {
  std::u32string cps;
  if (!cp437::decode_utf8(utf8, cps)) return std::string(column) + " is not valid UTF-8 text";
  for (char32_t cp : cps) {
    if (is_line_break(cp)) return std::string(column) + " holds a line break";
    if (cp < 0x20 || cp == 0x7F) {
      return std::string(column) + " holds the control character " + code_point(cp);
    }
  }
  return "";
}

// As the form's upper-case fields store text: a to z become A to Z, nothing else changes.
void to_capitals(std::string& bytes) {
  for (char& c : bytes) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// A no-break space is stored as a blank: code page 437 has it (0xFF), but no one can type it into
// the form, and a name holding it would match neither the same name typed with a blank nor sort
// beside it.
std::string with_blanks(std::string_view utf8, bool& changed) {
  std::string text;
  for (size_t at = 0; at < utf8.size();) {
    if (utf8.compare(at, 2, "\xC2\xA0") == 0) {
      text += ' ';
      changed = true;
      at += 2;
    } else {
      text += utf8[at++];
    }
  }
  return text;
}

// Fits a text to a field, what code page 437 lacks spelled in Latin (tools/transliteration.h),
// noting each change made to fit it; `utf8` was found readable. The error names the export's
// column when the text cannot be spelled.
ParseResult<void> fit(std::string_view utf8, const char* column, const char* field, bool capitals,
                      const Spelling& spelling, std::span<char> out,
                      std::vector<std::string>& notes) {
  bool changed = false;
  const std::string written = with_blanks(utf8, changed);
  ParseResult<FieldText> spelt = field_text(written, spelling);
  if (!spelt.ok()) return ParseError{0, std::string(column) + " " + spelt.error().message};
  FieldText& text = spelt.value();
  if (capitals) to_capitals(text.bytes);
  const std::string_view bytes = trim(text.bytes);
  const size_t width = out.size();
  std::fill(out.begin(), out.end(), ' ');
  std::memcpy(out.data(), bytes.data(), std::min(bytes.size(), width));  // cuts to the field
  const std::string_view kept = trim(std::string_view(out.data(), width));
  if (changed || text.transliterated) {
    notes.push_back(transliteration_note(field, utf8, kept, text));
  }
  if (bytes.size() > width) {
    notes.push_back(std::string(field) + " cut to " + std::to_string(width) +
                    " characters: kept \"" + cp437::to_utf8(kept) + "\"");
  }
  return {};
}

// The database gives a title or a name in another script with its translation or its Latin
// spelling after it, "Original = Translation": the first part that needs no spelling, when the
// whole does; else the whole.
std::string_view needing_no_spelling(std::string_view text, const Spelling& spelling) {
  constexpr std::string_view kBetween = " = ";
  if (text.find(kBetween) == std::string_view::npos) return text;
  auto as_written = [&](std::string_view part) {
    ParseResult<FieldText> spelt = field_text(part, spelling);
    return spelt.ok() && !spelt.value().transliterated;
  };
  if (as_written(text)) return text;
  for (size_t from = 0;;) {
    const size_t to = text.find(kBetween, from);
    const std::string_view part = text.substr(from, to == std::string_view::npos ? to : to - from);
    if (!part.empty() && as_written(part)) return part;
    if (to == std::string_view::npos) return text;
    from = to + kBetween.size();
  }
}

// The database tells apart artists of the same name by a number in brackets: "The Band (2)".
std::string_view without_disambiguation(std::string_view artist) {
  if (!artist.ends_with(')')) return artist;
  size_t open = artist.rfind('(');
  if (open == std::string_view::npos || open == 0 || artist[open - 1] != ' ') return artist;
  std::string_view number = artist.substr(open + 1, artist.size() - open - 2);
  if (number.empty()) return artist;
  for (char c : number) {
    if (c < '0' || c > '9') return artist;
  }
  return artist.substr(0, open - 1);
}

bool digits(std::string_view text, size_t count) {
  if (text.size() != count) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// The year of YYYY, YYYY-MM or YYYY-MM-DD; a month or day of 00 stands for one not known.
std::optional<int16_t> year_of_date(std::string_view date) {
  std::string_view year = date.substr(0, 4), rest = date.size() > 4 ? date.substr(4) : "";
  if (!digits(year, 4)) return std::nullopt;
  if (rest.empty()) return static_cast<int16_t>(number(year));
  if (rest[0] != '-' || rest.size() < 3 || !digits(rest.substr(1, 2), 2)) return std::nullopt;
  if (number(rest.substr(1, 2)) > 12) return std::nullopt;
  rest.remove_prefix(3);
  if (!rest.empty()) {
    if (rest.size() != 3 || rest[0] != '-' || !digits(rest.substr(1), 2)) return std::nullopt;
    if (number(rest.substr(1)) > 31) return std::nullopt;
  }
  return static_cast<int16_t>(number(year));
}

int16_t year_released(std::string_view released, const char* field,
                      std::vector<std::string>& notes) {
  const std::string_view date = trim_around(released);
  if (date.empty() || date == "0") return 0;  // the database's two ways of a year not known
  if (auto year = year_of_date(date)) return *year;
  notes.push_back("Released \"" + std::string(released) + "\" is not a year or a date: " + field +
                  " left 0");
  return 0;
}

// The database's word for an album without a catalogue number, in any case.
bool no_catalogue_number(std::string_view catalog) {
  catalog = trim_around(catalog);
  if (catalog.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if ((catalog[i] | 0x20) != "none"[i]) return false;
  }
  return true;
}

// How a column of the export becomes the value of a field.
enum class Reading : uint8_t {
  kText,
  kArtist,           // without the database's number that tells apart artists of one name
  kCatalogueNumber,  // blank for the database's "none"
  kYear,             // the year of a date
};

// Which column fills which field of the album record; a field no column fills is left blank (a
// number 0), or given what the form stores for none (REORDER's N, kAlbumFields' `when_none`).
struct Mapping {
  const AlbumField* field;
  const char* column;
  int DiscogsColumns::*index;
  Reading reading;
};
constexpr Mapping kMappings[] = {
    {&album_field("NAME"), "Artist", &DiscogsColumns::artist, Reading::kArtist},
    {&album_field("ALBUM"), "Title", &DiscogsColumns::title, Reading::kText},
    {&album_field("ORDERNUM"), "Catalog#", &DiscogsColumns::catalog, Reading::kCatalogueNumber},
    {&album_field("YEARREL"), "Released", &DiscogsColumns::released, Reading::kYear},
};

const Mapping* mapping_of(const AlbumField& field) {
  for (const Mapping& m : kMappings) {
    if (m.field == &field) return &m;
  }
  return nullptr;
}

// Of "Original = Translation", the part that needs no spelling, noted; release 1.0 spelled the
// whole.
std::string_view untranslated(std::string_view text, const AlbumField& field,
                              const Spelling& spelling, std::vector<std::string>& notes) {
  if (spelling.previous_release) return text;
  const std::string_view part = needing_no_spelling(text, spelling);
  if (part.size() < text.size()) {
    notes.push_back(std::string(field.name) + ": \"" + std::string(part) + "\" taken of \"" +
                    std::string(text) + "\", the part that needs no spelling");
  }
  return part;
}

// The field's value from its column, each change noted, or why the text cannot be held.
ParseResult<void> fill(const AlbumField& field, const Mapping& from, std::string_view text,
                       bool capitals, const Spelling& spelling, DiscogsAlbum& album) {
  switch (from.reading) {
    case Reading::kYear:
      field.number_in(album.record) = year_released(text, field.name, album.notes);
      return {};
    case Reading::kArtist: {
      const std::string_view name = without_disambiguation(text);
      if (name.size() < text.size()) {
        album.notes.push_back(std::string(field.name) + ": \"" +
                              std::string(text.substr(name.size())) + "\" left out of \"" +
                              std::string(text) + "\"");
      }
      text = untranslated(name, field, spelling, album.notes);
      break;
    }
    case Reading::kCatalogueNumber:
      if (no_catalogue_number(text)) text = {};
      break;
    case Reading::kText:
      text = untranslated(text, field, spelling, album.notes);
      break;
  }
  return fit(text, from.column, field.name, capitals, spelling, field.text_in(album.record),
             album.notes);
}

// The release a row's album is a copy of: release_id, a whole number from 1 to 4294967295
// (blanks around it allowed); 0, with a note, for anything else but nothing.
uint32_t release_of(std::string_view text, std::vector<std::string>& notes) {
  const std::string_view digits = trim_around(text);
  if (digits.empty()) return 0;
  uint64_t release = 0;
  for (char c : digits) {
    const bool digit = c >= '0' && c <= '9';
    release = digit ? release * 10 + static_cast<uint64_t>(c - '0') : 0;
    if (!digit || release > UINT32_MAX) {
      release = 0;
      break;
    }
  }
  if (release == 0) {
    notes.push_back("release_id \"" + std::string(text) +
                    "\" is no release number: a later import does not know the album by it");
  }
  return static_cast<uint32_t>(release);
}

}  // namespace

ParseResult<DiscogsColumns> discogs_columns(const std::vector<std::string>& header) {
  DiscogsColumns columns;
  auto find = [&header](std::string_view name) {
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return static_cast<int>(i);
    }
    return -1;
  };
  for (const Mapping& m : kMappings) columns.*m.index = find(m.column);
  columns.release = find("release_id");
  if (columns.artist >= 0 && columns.title >= 0) return columns;
  std::string missing = columns.artist < 0 && columns.title < 0 ? "no Artist and no Title column"
                        : columns.artist < 0                    ? "no Artist column"
                                                                : "no Title column";
  return ParseError{0, "the header has " + missing + ": this is not a Discogs collection export"};
}

bool is_collection_export(const std::vector<std::string>& header) {
  for (std::string_view column : kCollectionExportColumns) {
    if (std::find(header.begin(), header.end(), column) == header.end()) return false;
  }
  return true;
}

ParseResult<DiscogsAlbum> album_from_discogs(const DiscogsColumns& columns,
                                             const std::vector<std::string>& fields, bool keep_case,
                                             const Spelling& spelling) {
  for (const Mapping& m : kMappings) {
    std::string problem = unreadable(field_at(fields, columns.*m.index), m.column);
    if (!problem.empty()) return ParseError{0, std::move(problem)};
  }
  DiscogsAlbum album;
  const bool capitals = !keep_case;
  for (const AlbumField& f : kAlbumFields) {
    const Mapping* from = mapping_of(f);
    if (!from) continue;
    ParseResult<void> filled =
        fill(f, *from, field_at(fields, columns.*from->index), capitals, spelling, album);
    if (!filled.ok()) return filled.error();
  }
  fill_when_none(album.record);
  album.release = release_of(field_at(fields, columns.release), album.notes);
  for (const AlbumField& f : kAlbumFields) {  // the form requires a group name and an album name
    if (!f.required || !f.trimmed_in(album.record).empty()) continue;
    const Mapping* from = mapping_of(f);
    return ParseError{
        0, (from ? std::string(from->column) + " leaves " : "no column of the export fills ") +
               f.name + " empty, and an album needs " + f.noun};
  }
  return album;
}

}  // namespace kv::tool
