// Test support: one run of the whole program, headless, on a script, as main() runs it; the
// snaps, the exit status and the report of a stop are kept.
#pragma once

#include <functional>
#include <string>

#include "app/kvtrack.h"
#include "tests/support/script_console.h"

namespace kv::testing {

struct ProgramRun {
  // The catalogue of the current directory, on the system's files.
  explicit ProgramRun(const std::string& script) : ProgramRun(script, system_file_io(), ".") {}
  // `at_snap`, when given, is called after each snap with the number of snaps taken so far; the
  // album file is the one `album_file` declares (a test's layout of the record).
  ProgramRun(const std::string& script, FileIo& io, const std::string& directory,
             std::function<void(size_t)> at_snap = {},
             const FileDeclaration& album_file = album_file_declaration())
      : console(script) {
    if (at_snap) {
      console.on_snap([this, at_snap](const Display& d) {
        console.snapped.push_back(d);
        at_snap(console.snapped.size());
      });
    }
    Program program(console, io, directory, album_file);
    status = run_kvtrack(program);
    stop_report = program.fatal_stop.report();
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
  std::string stop_report;  // what the shell is told after a stop
};

}  // namespace kv::testing
