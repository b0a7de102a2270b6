// Comma-separated values as RFC 4180 writes them: fields separated by commas, records ended by
// CRLF (a lone LF is accepted too), a field in double quotes when it holds a comma, a quote or a
// line break, a quote inside one doubled.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::csv {

struct Row {
  int line = 0;  // the line the record starts on, from 1
  std::vector<std::string> fields;
};

struct ParseError {
  int line = 0;
  std::string message;
};

// Splits the whole text into rows; blank lines at the end are not rows. A UTF-8 byte-order mark at
// the start is skipped.
std::vector<Row> parse(std::string_view text, std::optional<ParseError>& error);

// One record, with CRLF.
std::string format_row(const std::vector<std::string>& fields);

}  // namespace kv::csv
