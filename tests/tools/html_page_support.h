// What the tests of export --html share: the page written for a catalogue, its rows read back from
// the markup, the catalogue's albums as export writes them, and the tape numbers find lists.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/catalogue_dir.h"
#include "tools/csv.h"

namespace kv::testing {

struct Page {
  int status = -1;
  std::string html, err;
};

// `kvtrack-util export --html` in the catalogue's directory, into page.html there.
inline Page write_page(const CatalogueDir& dir, const std::string& args = "") {
  Page page;
  run_command(util_path() + " export --html " + args + " >page.html 2>page.err </dev/null",
              &page.status);
  page.html = read_file(dir.path() / "page.html");
  page.err = read_file(dir.path() / "page.err");
  return page;
}

// The page's address, the path's bytes outside letters, digits and /._- percent-encoded.
inline std::string page_url(const CatalogueDir& dir) {
  std::string url = "file://";
  for (unsigned char c : (dir.path() / "page.html").string()) {
    if (std::isalnum(c) ||
        std::string_view("/._-").find(static_cast<char>(c)) != std::string_view::npos) {
      url += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      url += hex;
    }
  }
  return url;
}

// The text of HTML with the entities the page writes.
inline std::string unescaped(std::string_view html) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string text;
  for (size_t i = 0; i < html.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (html.substr(i, entity.size()) == entity) {
        text += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) text += html[i++];
  }
  return text;
}

// The cells of every row of the page's table body, as text, read from the markup: a row a line,
// `<tr><td>` before it, `<td>` between its cells and `</tr>` after it.
inline std::vector<std::vector<std::string>> page_rows(const std::string& html) {
  std::vector<std::vector<std::string>> rows;
  const std::string start = "<tbody class=\"kv-whole\">\n";
  const size_t body = html.find(start);
  const size_t end = html.find("</tbody>", body);
  if (body == std::string::npos || end == std::string::npos) return rows;
  std::istringstream lines(html.substr(body + start.size(), end - body - start.size()));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    if (line.rfind("<tr><td>", 0) != 0 || !line.ends_with("</tr>")) {
      rows.push_back({"not a row: " + line});
      continue;
    }
    std::string_view rest = std::string_view(line).substr(8, line.size() - 8 - 5);
    for (size_t at; (at = rest.find("<td>")) != std::string_view::npos;) {
      cells.push_back(unescaped(rest.substr(0, at)));
      rest.remove_prefix(at + 4);
    }
    cells.push_back(unescaped(rest));
    rows.push_back(cells);
  }
  return rows;
}

// The catalogue's albums as export writes them (UTF-8, in name order): the fields of each.
inline std::vector<std::vector<std::string>> exported_albums(const CatalogueDir& dir) {
  auto rows = csv::parse(dir.export_csv("name"));
  if (!rows.ok()) throw std::runtime_error("export gave no CSV: " + rows.error().message);
  std::vector<std::vector<std::string>> albums;
  for (size_t i = 1; i < rows.value().size(); ++i) albums.push_back(rows.value()[i].fields);
  return albums;
}

inline std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The tape numbers `kvtrack-util find -- TEXT` lists, top to bottom (none when it finds none).
inline std::vector<std::string> found_by_find(const std::string& text) {
  int status = -1;
  const std::string table = run_command(
      util_path() + " find -- " + shell_quoted(text) + " 2>/dev/null </dev/null", &status);
  if (status != 0 && status != 1) {
    throw std::runtime_error("find " + text + " gave status " + std::to_string(status));
  }
  std::vector<std::string> tapes;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string tape;
    words >> tape;
    tapes.push_back(tape);
  }
  return tapes;
}

inline std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

}  // namespace kv::testing
