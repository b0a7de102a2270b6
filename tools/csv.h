// Comma-separated values as RFC 4180 writes them: fields separated by commas, records ended by
// CRLF (a lone LF is accepted too), a field in double quotes when it holds a comma, a quote or a
// line break, a quote inside one doubled.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/parse_result.h"

namespace kv::csv {

struct Row {
  int line = 0;  // the line the record starts on, from 1
  std::vector<std::string> fields;
};

// Rows read one at a time from a stream, in large reads: a file of any length is read in the
// memory of its longest row, and a row takes at most 64 KiB. A UTF-8 byte-order mark at the start
// is skipped; blank lines at the end of the file are not rows (a blank line between rows is a
// row of one empty field). A row longer than 64 KiB, a NUL byte (which no text holds) or a
// failing read ends the reading with the line where it was met.
class Reader {
 public:
  explicit Reader(std::istream& in);
  // Reads the open file descriptor, taking what each read gives: rows from a pipe are read as
  // they arrive, not once 64 KiB have come.
  explicit Reader(int fd);

  // The next row (the reader's own, whose strings serve again for the row after it: it holds
  // until the next call), nothing at the end of the text, or the error that ends the reading.
  ParseResult<const Row*> next();
  // How far into the text the reader has come, in bytes.
  uint64_t offset() const { return consumed_ + at_; }

  static constexpr uint64_t kMaxRowBytes = 64 * 1024;

 private:
  bool fill();
  int peek();
  int get();
  bool next_row(Row& row);
  bool read_row(Row& row);
  bool read_plain(std::string& field, int row_line);
  bool within_bounds(int row_line);
  bool read_quoted(std::string& field, int row_line);
  bool blank_line(const Row& row) const;

  std::istream* in_ = nullptr;
  int fd_ = -1;
  std::string buffer_;  // bytes read: [at_, end_) not yet taken
  size_t at_ = 0;
  size_t end_ = 0;
  uint64_t consumed_ = 0;
  uint64_t row_start_ = 0;
  bool started_ = false;
  int line_ = 1;
  std::optional<ParseError> error_;
  Row row_;
  // Blank lines seen and not yet given out: rows only if a row follows them.
  int blank_first_ = 0, blank_count_ = 0;
  std::optional<Row> after_blanks_;
};

// The whole text as rows, as Reader gives them, or the first error in it.
ParseResult<std::vector<Row>> parse(std::string_view text);

// One record, with CRLF.
std::string format_row(const std::vector<std::string>& fields);

}  // namespace kv::csv
