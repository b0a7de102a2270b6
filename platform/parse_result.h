// A value or why not, the one shape of it in the program: what a reader of text makes of it (a
// key script's steps, the help file, a CSV file's rows, the command line's options, a printer
// timeout), what a step that can be refused makes (the terminal console, the Latin spelling of a
// text, a PDF written), or the one thing that stopped it, for the caller to tell the user in its
// own words. It is std::expected<T, ParseError> in all but name, and becomes that once the build
// is C++23.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kv {

struct ParseError {
  // What the callers tell apart: a fault at a line of the text read (a key script's step, the
  // help file's signature, a CSV record, a line of the printer stream), which they name by its
  // line, or a fault of what was given as a whole (a command-line option, a variable, a value
  // or a row refused, a file that could not be read at all, a terminal, a module, a PDF file),
  // whose message says all and whose caller adds where it was, if anywhere.
  enum class Kind : uint8_t { kWhole, kAtLine };

  // The line of the text it is on, from 1; 0 for a fault of the whole.
  int line = 0;
  std::string message;

  Kind kind() const { return line > 0 ? Kind::kAtLine : Kind::kWhole; }
  // As the user is told it: "line 4: a quoted field is not closed"; the message alone for a
  // fault of the whole.
  std::string told() const {
    return kind() == Kind::kAtLine ? "line " + std::to_string(line) + ": " + message : message;
  }

  bool operator==(const ParseError&) const = default;
};

// A T, or the ParseError that kept the reader from making one. value() of an error and error()
// of a value are mistakes of the caller (std::bad_variant_access).
template <class T>
class [[nodiscard]] ParseResult {
 public:
  ParseResult(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  ParseResult(ParseError error) : held_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return held_.index() == 0; }
  const T& value() const& { return std::get<0>(held_); }
  T& value() & { return std::get<0>(held_); }
  T&& value() && { return std::get<0>(std::move(held_)); }
  const ParseError& error() const { return std::get<1>(held_); }

 private:
  std::variant<T, ParseError> held_;
};

// Done, or why not: for a step that makes nothing but its effect (`return {};` when it is done).
// error() of a step that was done is a mistake of the caller (std::bad_optional_access).
template <>
class [[nodiscard]] ParseResult<void> {
 public:
  ParseResult() = default;
  ParseResult(ParseError error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  const ParseError& error() const { return error_.value(); }

 private:
  std::optional<ParseError> error_;
};

}  // namespace kv
