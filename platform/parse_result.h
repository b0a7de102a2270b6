// A value or why not, the one shape of it in the program: what a reader of text makes of it (a
// key script's steps, the help file, a CSV file's rows, the command line's options, a printer
// timeout), what a step that can be refused makes (the terminal console, the Latin spelling of a
// text, a PDF written), or the one thing that stopped it, for the caller to tell the user in its
// own words. It is std::expected<T, ParseError> in all but name, and becomes that once the build
// is C++23.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kv {

struct ParseError {
  // The line of the text it is on, from 1; 0 where a line means nothing (a command-line option,
  // a variable, a file that could not be read at all, a terminal, a PDF file).
  int line = 0;
  std::string message;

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
