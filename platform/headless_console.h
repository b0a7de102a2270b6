// The headless console: keys come from a script, the screen goes to a screen log on request.
// Used by the tests and by anyone scripting the program (`kvtrack --script FILE`).
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/key_script.h"

namespace kv {

class HeadlessConsole : public Console {
 public:
  // The screen log goes to `log` (kept open by the caller). After a write to it fails no more
  // snaps are written there; log_error() tells why.
  HeadlessConsole(std::vector<ScriptStep> steps, std::FILE* log);

  // Hands out the next key; pending snaps are written first. When the script has run out, a
  // last snap is written and the run ends with status 2 (ProgramEnd, exit_status::kUsage).
  int read_key() override;
  void wait_for_key() override;
  void present() override {}
  void beep() override { ++beeps_; }
  void opening_pause() override {}

  // Called with the display at every snap, besides the screen log (for in-process tests).
  void on_snap(std::function<void(const Display&)> observer) { observer_ = std::move(observer); }

  int beeps() const { return beeps_; }
  int snaps() const { return snaps_; }
  bool script_done() const { return steps_.empty(); }
  // The errno value of the first failed write to the screen log, or 0.
  int log_error() const { return log_error_; }

 private:
  void take_pending_snaps();
  [[noreturn]] void script_exhausted();
  void snap();

  std::deque<ScriptStep> steps_;
  std::FILE* log_;
  std::function<void(const Display&)> observer_;
  int beeps_ = 0;
  int snaps_ = 0;
  int log_error_ = 0;
};

}  // namespace kv
