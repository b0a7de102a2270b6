// Test support: a window of the display as drawn, row by row, as its glyphs (UTF-8 of code
// page 437) and as its colours (a letter for each attribute a test names).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/display.h"

namespace kv::testing {

struct WindowArea {
  int top;
  int left;
  int height;
  int width;
};

inline std::vector<std::string> glyph_rows(const Display& d, const WindowArea& w) {
  std::vector<std::string> rows;
  for (int r = w.top; r < w.top + w.height; ++r) {
    std::string row;
    for (int c = w.left; c < w.left + w.width; ++c)
      cp437::append_utf8(row, cp437::to_unicode(d.at(r, c).ch));
    rows.push_back(row);
  }
  return rows;
}

// A cell whose attribute has no letter in `letters` shows as '?'.
inline std::vector<std::string> colour_rows(const Display& d, const WindowArea& w,
                                            const std::map<uint8_t, char>& letters) {
  std::vector<std::string> rows;
  for (int r = w.top; r < w.top + w.height; ++r) {
    std::string row;
    for (int c = w.left; c < w.left + w.width; ++c) {
      auto it = letters.find(d.at(r, c).attr);
      row += it == letters.end() ? '?' : it->second;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace kv::testing
