// What a reader of text makes of it: the thing read (a key script's steps, the help file, a CSV
// file's rows, the command line's options, a printer timeout), or the one thing wrong with the
// text that stopped it, for the caller to tell the user in its own words.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kv {

struct ParseError {
  // The line of the text it is on, from 1; 0 where a line means nothing (a command-line option,
  // a variable, a file that could not be read at all).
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

}  // namespace kv
