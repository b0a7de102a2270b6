// The text a listing stream carries, read the plain way: a new line at every line feed, carriage
// returns and the two print-pitch codes left out, code page 437 turned into UTF-8, trailing
// blanks trimmed, a form feed after every 62 lines. It knows nothing of print heads; it holds for
// the listing because every listing line starts in column 1.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace kv::test {

inline std::string trimmed_right(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

inline std::string plain_stream_text(std::string_view stream) {
  std::string text, line;
  int lines = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    char c = stream[i];
    if (c == '\x1B' && i + 1 < stream.size() &&
        (stream[i + 1] == '\x0F' || stream[i + 1] == '\x12')) {
      ++i;
    } else if (c == '\n') {
      text += cp437::to_utf8(trimmed_right(line)) + "\n";
      line.clear();
      if (++lines % 62 == 0) text += "\f";
    } else if (c != '\r') {
      line += c;
    }
  }
  return text;
}

}  // namespace kv::test
