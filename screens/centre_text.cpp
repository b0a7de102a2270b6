/*
 * Centres text by trimming it, then rebuilding it at its original length.
 */
#include <string>
#include <string_view>

#include "platform/trim.h"
#include "screens/forms_layer.h"

namespace kv {

std::string centre_text(std::string_view text) {
  const std::string_view kept = trim_around(text);
  if (kept.empty()) return std::string(text);
  // Rounding up puts an odd spare blank on the left: 3 characters in 8 get 3 before, 2 after.
  std::string out((text.size() - kept.size() + 1) / 2, ' ');
  out += kept;
  out.resize(text.size(), ' ');
  return out;
}

}  // namespace kv
