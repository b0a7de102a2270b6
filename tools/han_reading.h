// How the Han characters of an import's rows are read. Text with kana is Japanese, its Han too
// (tools/transliteration.h). Han text without kana is read as Japanese when its row holds kana
// in any column, or another row of the same artist (the same text in the artist's column) does;
// otherwise as Chinese, in Mandarin. Both are guesses, and each text read on one says so in its
// note; `import --han japanese|chinese` says instead how all Han without kana is read.
//
// The artist's other rows: from a file, those before and after the row, found by reading the
// file once more, whole, the first time a row with Han and no kana needs them (a file without
// Han is never read twice); from a pipe, which cannot be read again, those before it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/transliteration.h"

namespace kv::tool {

class HanReadings {
 public:
  // `given`: the reading --han names, if any. `fd`: what the rows are read from.
  HanReadings(std::optional<HanReading> given, int fd) : given_(given), fd_(fd) {}

  // How the Han of this row's text is read. `artist` is the index of the artist's column, -1
  // where the format has none. The guess it gives holds until the next row's.
  Spelling of_row(const std::vector<std::string>& fields, int artist);

 private:
  void read_whole_file(int artist);

  std::optional<HanReading> given_;
  int fd_;
  bool whole_file_read_ = false;
  bool later_rows_known_ = false;            // the file could be read again, the rows after too
  std::set<std::string> artists_with_kana_;  // as written in the artist's column
  std::string guess_;
};

}  // namespace kv::tool
