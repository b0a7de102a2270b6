// Fuzz target over the help file parser: any bytes are either not a help file or a set of
// entries named by at most 8 characters; parsing the same bytes twice gives the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "screens/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto help = kv::parse_help_file(text);
  if (!help.ok()) {
    if (help.error().line != 1 || help.error().message.empty()) std::abort();
    return 0;
  }
  for (const auto& [name, lines] : help.value().entries) {
    if (name.empty() || name.size() > 8) std::abort();
  }
  auto again = kv::parse_help_file(text);
  if (!again.ok() || again.value().entries != help.value().entries) std::abort();
  return 0;
}
