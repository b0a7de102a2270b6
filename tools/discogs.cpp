#include "tools/discogs.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/cp437.h"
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
// noting each change made to fit it; `utf8` was found readable. False, with `problem` naming the
// export's column, when a character is left that no field can hold.
template <size_t N>
bool fit(std::string_view utf8, const char* column, const char* field, bool capitals, Text<N>& out,
         std::vector<std::string>& notes, std::string& problem) {
  bool changed = false;
  const std::string written = with_blanks(utf8, changed);
  std::optional<FieldText> text = field_text(written, problem);
  if (!text) {
    problem = std::string(column) + " " + problem;
    return false;
  }
  if (capitals) to_capitals(text->bytes);
  std::string_view bytes(text->bytes);
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  out.assign(bytes);  // cuts to the field
  if (changed || text->transliterated) {
    notes.push_back(transliteration_note(field, utf8, out.trimmed()));
  }
  if (bytes.size() > N) {
    notes.push_back(std::string(field) + " cut to " + std::to_string(N) + " characters: kept \"" +
                    cp437::to_utf8(out.trimmed()) + "\"");
  }
  return true;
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

int16_t year_released(std::string_view released, std::vector<std::string>& notes) {
  std::string_view date = released;
  while (!date.empty() && date.front() == ' ') date.remove_prefix(1);
  while (!date.empty() && date.back() == ' ') date.remove_suffix(1);
  if (date.empty() || date == "0") return 0;  // the database's two ways of a year not known
  if (auto year = year_of_date(date)) return *year;
  notes.push_back("Released \"" + std::string(released) +
                  "\" is not a year or a date: YEARREL left 0");
  return 0;
}

// The database's word for an album without a catalogue number, in any case.
bool no_catalogue_number(std::string_view catalog) {
  while (!catalog.empty() && catalog.front() == ' ') catalog.remove_prefix(1);
  while (!catalog.empty() && catalog.back() == ' ') catalog.remove_suffix(1);
  if (catalog.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if ((catalog[i] | 0x20) != "none"[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<DiscogsColumns> discogs_columns(const std::vector<std::string>& header,
                                              std::string& problem) {
  DiscogsColumns columns;
  auto find = [&header](std::string_view name) {
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return static_cast<int>(i);
    }
    return -1;
  };
  columns.catalog = find("Catalog#");
  columns.artist = find("Artist");
  columns.title = find("Title");
  columns.released = find("Released");
  if (columns.artist >= 0 && columns.title >= 0) return columns;
  std::string missing = columns.artist < 0 && columns.title < 0 ? "no Artist and no Title column"
                        : columns.artist < 0                    ? "no Artist column"
                                                                : "no Title column";
  problem = "the header has " + missing + ": this is not a Discogs collection export";
  return std::nullopt;
}

bool is_collection_export(const std::vector<std::string>& header) {
  for (std::string_view column : kCollectionExportColumns) {
    if (std::find(header.begin(), header.end(), column) == header.end()) return false;
  }
  return true;
}

std::optional<DiscogsAlbum> album_from_discogs(const DiscogsColumns& columns,
                                               const std::vector<std::string>& fields,
                                               bool keep_case, std::string& problem) {
  std::string_view artist = field_at(fields, columns.artist),
                   title = field_at(fields, columns.title),
                   catalog = field_at(fields, columns.catalog),
                   released = field_at(fields, columns.released);
  for (auto [text, column] : {std::pair{artist, "Artist"}, std::pair{title, "Title"},
                              std::pair{catalog, "Catalog#"}, std::pair{released, "Released"}}) {
    problem = unreadable(text, column);
    if (!problem.empty()) return std::nullopt;
  }
  DiscogsAlbum album;
  const std::string_view name = without_disambiguation(artist);
  if (name.size() < artist.size()) {
    album.notes.push_back("NAME: \"" + std::string(artist.substr(name.size())) +
                          "\" left out of \"" + std::string(artist) + "\"");
  }
  if (no_catalogue_number(catalog)) catalog = {};
  const bool capitals = !keep_case;
  if (!fit(name, "Artist", "NAME", capitals, album.record.NAME, album.notes, problem) ||
      !fit(title, "Title", "ALBUM", capitals, album.record.ALBUM, album.notes, problem) ||
      !fit(catalog, "Catalog#", "ORDERNUM", capitals, album.record.ORDERNUM, album.notes,
           problem)) {
    return std::nullopt;
  }
  album.record.YEARREL = year_released(released, album.notes);
  if (album.record.NAME.blank()) {
    problem = "Artist leaves NAME empty, and an album needs a group name";
    return std::nullopt;
  }
  if (album.record.ALBUM.blank()) {
    problem = "Title leaves ALBUM empty, and an album needs an album name";
    return std::nullopt;
  }
  return album;
}

}  // namespace kv::tool
