// A count in a message with its noun in the number it takes: "1 row", "2 rows", "0 rows".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

inline std::string counted(size_t n, std::string_view one, std::string_view many) {
  std::string text = std::to_string(n);
  text += ' ';
  text += n == 1 ? one : many;
  return text;
}

}  // namespace kv
