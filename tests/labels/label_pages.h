// Test support: the pages of a PDF of labels as a reader sees them: rendered by pdftoppm at 300
// dpi in grey, cut into each label's picture and read by zbarimg, as a scanner reads it, and
// their words where pdftotext finds them.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/label_sheets.h"

namespace kv::testing::label_pages {

namespace fs = std::filesystem;

constexpr int kDotsPerInch = 300;

inline int shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

inline std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tools these tests read the pages with, missing from this system; empty when all are here.
inline std::string missing_tools() {
  std::string missing;
  for (const char* tool : {"pdftoppm", "pdftotext", "pdfinfo", "zbarimg"}) {
    if (shell(std::string("command -v ") + tool + " >/dev/null") != 0) {
      missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
  }
  return missing;
}

// A page rendered in grey, one byte a pixel, 0 black.
struct Picture {
  int width = 0, height = 0;
  std::string pixels;
  unsigned char at(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]);
  }
};

// The binary PGM that pdftoppm -gray writes ("P5 W H 255", one byte a pixel).
inline Picture read_pgm(const fs::path& path) {
  const std::string bytes = read(path);
  std::istringstream header(bytes);
  std::string magic;
  int maxval = 0;
  Picture picture;
  header >> magic >> picture.width >> picture.height >> maxval;
  if (magic != "P5" || maxval != 255) throw std::runtime_error(path.string() + " is no grey PGM");
  const size_t size = static_cast<size_t>(picture.width) * picture.height;
  picture.pixels = bytes.substr(bytes.size() - size);
  return picture;
}

// A label's place on a page in pixels, its edges rounded outward.
struct PixelBox {
  int left, top, right, bottom;  // right and bottom past the last pixel
  bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

inline PixelBox pixels_of(const tool::LabelBox& box) {
  const double scale = kDotsPerInch / 72.0;
  return {static_cast<int>(box.x * scale), static_cast<int>(box.y * scale),
          static_cast<int>(std::ceil((box.x + box.width) * scale)),
          static_cast<int>(std::ceil((box.y + box.height) * scale))};
}

inline void write_pgm(const fs::path& path, const Picture& page, const PixelBox& box) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << box.right - box.left << " " << box.bottom - box.top << "\n255\n";
  for (int y = box.top; y < box.bottom; ++y) {
    out.write(page.pixels.data() + static_cast<size_t>(y) * page.width + box.left,
              box.right - box.left);
  }
}

// What zbarimg reads in each picture: "TYPE:DATA" for each symbol, by the picture's file name.
inline std::map<std::string, std::vector<std::string>> scanned(
    const fs::path& dir, const std::vector<std::string>& pictures) {
  std::string command = "cd '" + dir.string() + "' && zbarimg -q --xml";
  for (const std::string& p : pictures) command += " " + p;
  command += " >scanned.xml 2>/dev/null";
  shell(command);  // 4 when a picture holds no symbol, which the caller tells
  const std::string xml = read(dir / "scanned.xml");
  std::map<std::string, std::vector<std::string>> found;
  size_t at = 0;
  while ((at = xml.find("<source href='", at)) != std::string::npos) {
    at += 14;
    const std::string source = xml.substr(at, xml.find('\'', at) - at);
    const size_t end = std::min(xml.find("</source>", at), xml.size());
    std::vector<std::string>& codes = found[source];
    for (size_t s = xml.find("<symbol type='", at); s < end; s = xml.find("<symbol type='", s)) {
      s += 14;
      const std::string type = xml.substr(s, xml.find('\'', s) - s);
      const size_t data = xml.find("<![CDATA[", s) + 9;
      codes.push_back(type + ":" + xml.substr(data, xml.find("]]>", data) - data));
    }
    at = end;
  }
  return found;
}

// A word of the text and its box, in points from the page's top left corner.
struct Word {
  int page;  // from 0
  std::string text;
  double x_min, y_min, x_max, y_max;
};

inline std::string unescaped(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (size_t at; (at = text.find(entity)) != std::string::npos;) {
      text.replace(at, std::string(entity).size(), character);
    }
  }
  return text;
}

// Every word of the PDF, as pdftotext -bbox finds it.
inline std::vector<Word> words_of(const fs::path& dir, const std::string& pdf) {
  if (shell("cd '" + dir.string() + "' && pdftotext -bbox " + pdf + " words.html 2>/dev/null") !=
      0) {
    throw std::runtime_error("pdftotext cannot read " + pdf);
  }
  const std::string html = read(dir / "words.html");
  std::vector<Word> words;
  int page = -1;
  auto number_after = [&](const char* name, size_t from) {
    const size_t at = html.find(name, from) + std::string(name).size();
    return std::stod(html.substr(at));
  };
  for (size_t at = 0; at < html.size();) {
    const size_t next_page = html.find("<page ", at);
    const size_t next_word = html.find("<word ", at);
    if (next_word == std::string::npos) break;
    if (next_page < next_word) {
      ++page;
      at = next_page + 1;
      continue;
    }
    const size_t text = html.find('>', next_word) + 1;
    words.push_back({page, unescaped(html.substr(text, html.find("</word>", text) - text)),
                     number_after("xMin=\"", next_word), number_after("yMin=\"", next_word),
                     number_after("xMax=\"", next_word), number_after("yMax=\"", next_word)});
    at = text;
  }
  return words;
}

}  // namespace kv::testing::label_pages
