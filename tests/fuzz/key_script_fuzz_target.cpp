// Fuzz target over the headless key script: any text gives steps or an error on a line of the
// text, and every step is a snap or a key code the program knows (or the unusable key).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/key_script.h"
#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto steps = kv::parse_key_script(text);
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  if (!steps.ok()) {
    const kv::ParseError& error = steps.error();
    if (error.line < 1 || error.line > lines || error.message.empty()) std::abort();
    return 0;
  }
  for (const auto& step : steps.value()) {
    if (step.snap) continue;
    if (step.key <= 0 || step.key > kv::key::kUnusable) std::abort();
  }
  return 0;
}
