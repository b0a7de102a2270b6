// The blanks around a text taken off: what fills a field of fixed width out on the right, and
// what a cell or an argument from outside may carry around its value. The one way every layer
// takes them off.
#pragma once

#include <string_view>

namespace kv {

// The text without the blanks at its end.
constexpr std::string_view trim(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

// The text without the blanks at either end.
constexpr std::string_view trim_around(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : trim(text.substr(first));
}

}  // namespace kv
