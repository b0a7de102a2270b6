/*
 * Centres a text between its outer spaces, keeping its length.
 */
#include <string>
#include <string_view>

#include "screens/forms_layer.h"

namespace kv {

std::string centre_text(std::string_view text) {
  const size_t length = text.size();
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string(text);
  size_t last = text.find_last_not_of(' ');
  size_t t = last - first + 1;
  // An odd spare space goes left: "AB   " becomes "  AB ", (5 - 2 + 1) / 2 = 2.
  std::string out((length - t + 1) / 2, ' ');
  out += text.substr(first, t);
  out.resize(length, ' ');
  return out;
}

}  // namespace kv
