// Test support: a headless console fed from a script text, and helpers to read its display.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/headless_console.h"
#include "platform/key_script.h"

namespace kv::testing {

inline std::vector<ScriptStep> keys(std::string_view script) {
  auto steps = parse_key_script(script);
  if (!steps.ok()) throw std::runtime_error("bad test script: " + steps.error().message);
  return std::move(steps).value();
}

// A console whose keys come from `script`; snaps are not logged.
class ScriptConsole : public HeadlessConsole {
 public:
  explicit ScriptConsole(std::string_view script = "") : HeadlessConsole(keys(script), nullptr) {
    on_snap([this](const Display& d) { snapped.push_back(d); });
  }
  std::vector<Display> snapped;  // the display at each snap of the script
};

// Row `row` of the display as UTF-8 (columns `from` to `to`).
inline std::string row_text(const Display& d, int row, int from = 1, int to = Display::kCols) {
  std::string out;
  for (int c = from; c <= to; ++c) cp437::append_utf8(out, cp437::to_unicode(d.at(row, c).ch));
  return out;
}

}  // namespace kv::testing
