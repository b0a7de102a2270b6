#include "tools/html_export.h"

#include <cstdio>
#include <iterator>
#include <ostream>
#include <vector>

#include "data/album_reader.h"
#include "platform/cp437.h"
#include "platform/program_end.h"
#include "tools/html_page_text.h"
#include "tools/search_folding.h"
#include "tools/transliteration.h"

namespace kv::tool {
namespace {

constexpr const char* kPrefix = "kvtrack-util: export: ";

// `utf8` as HTML text, or as the value of an attribute in double quotes: a name holding <, & or "
// shows as it is written, never as markup.
void append_escaped(std::string& out, std::string_view utf8) {
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

// A stored text as the page shows it: its glyphs, a control byte (which no field should hold) as
// U+FFFD, a character no search can type, so that the page finds such a name as find does.
std::string shown(std::string_view cp437) {
  std::string utf8;
  for (unsigned char byte : cp437) {
    if (cp437::is_control(byte)) {
      cp437::append_utf8(utf8, 0xFFFD);
    } else {
      cp437::append_utf8(utf8, cp437::to_unicode(byte));
    }
  }
  return utf8;
}

// The columns, left to right: the record's fields in the order of their bytes, under the
// listing's headings (a field without one under its own name). The marks tell the page's script
// which column is which: the tape number, the texts a search looks in, the reorder mark.
struct Column {
  const AlbumField* field;
  const char* heading;  // HTML
  const char* marks;
};
constexpr Column kColumns[] = {
    {&album_field("TAPENUM"), "TAPE #", " data-tape"},
    {&album_field("NAME"), "GROUP NAME", " data-searched"},
    {&album_field("ALBUM"), "ALBUM NAME", " data-searched"},
    {&album_field("ORDERNUM"), "ORDER #", " data-searched"},
    {&album_field("YEARREL"), "YEAR", ""},
    {&album_field("REORDER"), "R", " data-reorder title=\"REORDER\" aria-label=\"REORDER\""},
};

const Column* column_of(const AlbumField& field) {
  for (const Column& c : kColumns) {
    if (c.field == &field) return &c;
  }
  return nullptr;
}

std::string heading_row() {
  std::string row = "<thead><tr>";
  for (const AlbumField& field : kAlbumFields) {
    const Column* column = column_of(field);
    row += "<th scope=\"col\"";
    if (column) {
      row += column->marks;
      row += ">";
      row += column->heading;
    } else {
      row += ">";
      row += field.name;
    }
  }
  return row + "</tr></thead>\n";
}

// One row: the cells without their end tags, which HTML does not need (a fifth of the page). The
// row's own end tag keeps the line end out of its last cell.
void append_row(std::string& out, const AlbumRecord& album) {
  out += "<tr>";
  for (const AlbumField& field : kAlbumFields) {
    out += "<td>";
    if (field.kind == FieldKind::kNumber) {
      out += std::to_string(field.number_in(album));
    } else {
      append_escaped(out, shown(field.trimmed_in(album)));
    }
  }
  out += "</tr>\n";
}

// JSON text of a string, for the page's data: < > & escaped as well, so that nothing in it can
// end the script element it stands in.
std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Latin letters code page 437 lacks, which a phone's keyboard gives (Ø, ł, ř): Latin-1, Latin
// Extended-A and -B, Latin Extended Additional.
struct Range {
  char32_t first, last;
};
constexpr Range kLatinLetters[] = {{0xC0, 0x24F}, {0x1E00, 0x1EFF}};

// The letters of kLatinLetters that code page 437 lacks, each as import and find spell it in a
// field (tools/transliteration.h), as JSON members "Ø":"O". None when nothing can spell them.
std::string latin_spellings() {
  std::string members;
  for (const Range& range : kLatinLetters) {
    for (char32_t cp = range.first; cp <= range.last; ++cp) {
      if (cp437::from_unicode(cp)) continue;
      std::string letter;
      cp437::append_utf8(letter, cp);
      ParseResult<FieldText> spelled = field_text(letter);
      if (!spelled.ok()) continue;
      if (!members.empty()) members += ",";
      members += json_string(letter) + ":" + json_string(cp437::to_utf8(spelled.value().bytes));
    }
  }
  return members;
}

// What the page's script compares as find does: the glyph of every byte whose search letters are
// not the byte itself with those letters (search_folding.h), every glyph a field holds beyond
// plain ASCII, and the Latin letters code page 437 lacks as find spells them.
std::string folding_data() {
  std::string folds, held;
  for (int byte = 0x20; byte < 0x100; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    if (cp437::is_control(b)) continue;
    const std::string glyph = cp437::glyph_utf8(b);
    if (byte >= 0x80) held += glyph;
    std::string_view letters = folded_letters(b);
    if (letters == std::string_view(reinterpret_cast<const char*>(&b), 1)) continue;
    if (!folds.empty()) folds += ",";
    folds += json_string(glyph) + ":" + json_string(cp437::to_utf8(letters));
  }
  return "{\"folds\":{" + folds + "},\"held\":" + json_string(held) + ",\"spelled\":{" +
         latin_spellings() + "}}";
}

// 32,767 as "32,767".
std::string grouped(size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string local_time(std::time_t when, const char* format) {
  std::tm local{};
  char text[32] = "";
  if (localtime_r(&when, &local)) std::strftime(text, sizeof text, format, &local);
  return text;
}

std::string page_head(size_t albums, std::time_t written, bool damaged) {
  const std::string size = grouped(albums) + (albums == 1 ? " album" : " albums");
  std::string head =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>KIVOTRACK albums (" +
      size +
      ")</title>\n"
      "<link rel=\"icon\" href=\"data:,\">\n"
      "<style>\n" +
      std::string(kHtmlPageStyle) +
      "</style>\n"
      // Where scripts run, the whole body is never laid out: the page's script shows a view of
      // its own (an error before it is ready shows the whole body after all).
      "<script>\n"
      "document.documentElement.classList.add(\"kv-script\");\n"
      "addEventListener(\"error\", () => {\n"
      "  const page = document.documentElement.classList;\n"
      "  if (!page.contains(\"kv-ready\")) page.remove(\"kv-script\");\n"
      "});\n"
      "</script>\n"
      "</head>\n"
      "<body>\n"
      "<header>\n"
      "<h1>KIVOTRACK albums</h1>\n"
      "<p id=\"kv-about\">" +
      size + ", written <time datetime=\"" + local_time(written, "%Y-%m-%dT%H:%M") + "\">" +
      local_time(written, "%Y-%m-%d %H:%M") + "</time></p>\n";
  if (damaged) {
    head +=
        "<p class=\"kv-damaged\">The catalogue is damaged: the albums that could not be read are "
        "not on this page (kvtrack-util check tells which).</p>\n";
  }
  head +=
      "<noscript><p>The whole table in name order: search it with the browser's find in "
      "page.</p></noscript>\n"
      "</header>\n"
      "<form id=\"kv-search\" role=\"search\" hidden>\n"
      "<input id=\"kv-q\" type=\"search\" aria-label=\"Search the albums\" "
      "placeholder=\"Group, album, tape or order number\" autocomplete=\"off\" "
      "spellcheck=\"false\">\n"
      "<label><input id=\"kv-reorder\" type=\"checkbox\"> Reorder only</label>\n"
      "<label>Order by <select id=\"kv-sort\"><option value=\"name\">name</option>"
      "<option value=\"tape\">tape #</option></select></label>\n"
      "<p id=\"kv-count\" role=\"status\"></p>\n"
      "</form>\n"
      "<p id=\"kv-note\" class=\"kv-note\" hidden>Any case, with or without accents. Names in "
      "other scripts are stored in Latin letters, which this page does not spell for you: type "
      "them so (\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE as KINO).</p>\n"
      "<table id=\"kv-albums\">\n" +
      heading_row() + "<tbody class=\"kv-whole\">\n";
  return head;
}

std::string page_tail() {
  return "</tbody>\n"
         "</table>\n"
         "<p id=\"kv-more\" hidden><button type=\"button\"></button></p>\n"
         "<script type=\"application/json\" id=\"kv-folding\">" +
         folding_data() +
         "</script>\n"
         "<script>\n" +
         std::string(kHtmlPageScript) +
         "</script>\n"
         "</body>\n"
         "</html>\n";
}

}  // namespace

int export_html(FileIo& io, const std::string& directory, std::time_t written, Streams& s) {
  // The rows wait for the heading, which counts them, in blocks of 64 KiB: never copied to a
  // larger string as they grow.
  std::vector<std::string> rows(1);
  size_t albums = 0;
  int stop_status = exit_status::kDone;
  std::optional<ReadDamage> damage = read_every_album(
      io, directory, AlbumOrder::kName, s,
      [&](const AlbumRecord& album) {
        if (rows.back().size() >= 64 * 1024) rows.emplace_back().reserve(64 * 1024 + 512);
        append_row(rows.back(), album);
        ++albums;
      },
      stop_status);
  if (!damage) return stop_status;
  s.out << page_head(albums, written, damage->any());
  for (const std::string& block : rows) s.out << block;
  s.out << page_tail() << std::flush;
  for (const auto& line : damage->lines) s.err << kPrefix << line << "\n";
  if (!s.out) {
    s.err << kPrefix << "the page could not be written on standard output\n";
    return exit_status::kFatalStop;
  }
  if (damage->any()) {
    s.err << kPrefix << "the catalogue is damaged; every album that could be read is on the page\n";
    return exit_status::kFailed;
  }
  return exit_status::kDone;
}

}  // namespace kv::tool
