// Test support: one run of the whole program, headless, on a script; the snaps and the exit
// status are kept.
#pragma once

#include <string>

#include "app/kvtrack.h"
#include "tests/support/script_console.h"

namespace kv::testing {

struct ProgramRun {
  explicit ProgramRun(const std::string& script) : console(script) {
    try {
      Program program(console);
      KVTRACK(program);
      status = 0;
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
  }
  const Display& snap(size_t i) const { return console.snapped.at(i); }
  // Whether any row of a snap holds `text`.
  bool shows(const std::string& text, size_t i) const {
    for (int r = 1; r <= Display::kRows; ++r)
      if (row_text(snap(i), r).find(text) != std::string::npos) return true;
    return false;
  }
  ScriptConsole console;
  int status = -1;
};

}  // namespace kv::testing
