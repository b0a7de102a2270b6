// Test support for the forms layer: a console that keeps the display as it stood whenever the
// forms layer asked for a key or waited for one, fixed-width text variables, and cell readers.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "screens/forms_layer.h"
#include "screens/screen_def.h"
#include "tests/support/script_console.h"

namespace kv::testing {

class RecordingConsole : public ScriptConsole {
 public:
  using ScriptConsole::ScriptConsole;

  int read_key() override {
    reads.push_back(display());
    return ScriptConsole::read_key();
  }
  void wait_for_key() override {
    waits.push_back(display());
    beeps_at_wait.push_back(beeps());
    ScriptConsole::wait_for_key();
  }

  std::vector<Display> reads;  // the display each time a key was asked for
  std::vector<Display> waits;  // the display each time a key was waited for without taking it
  std::vector<int> beeps_at_wait;
};

// A blank-filled text variable of fixed length, as the record fields are.
class TextVar {
 public:
  explicit TextVar(int length, std::string_view value = {}) : bytes_(length, ' ') { set(value); }
  TextVar(const TextVar&) = delete;
  TextVar& operator=(const TextVar&) = delete;

  void set(std::string_view value) {
    std::fill(bytes_.begin(), bytes_.end(), ' ');
    std::copy_n(value.begin(), std::min(value.size(), bytes_.size()), bytes_.begin());
  }
  const std::string& value() const { return bytes_; }
  Binding bind() { return Binding::text(bytes_.data(), static_cast<int>(bytes_.size())); }

 private:
  std::string bytes_;
};

// A Forms on a recording console whose keys come from `script`.
struct FormsRig {
  explicit FormsRig(std::string_view script = "") : console(script), forms(console) {}

  // One run_input; false when the script ran out while a field still waited for a key.
  bool input() {
    try {
      forms.run_input();
      return true;
    } catch (const ProgramEnd&) {
      return false;
    }
  }
  const Display& display() const { return console.display(); }

  RecordingConsole console;
  Forms forms;
};

// The code page 437 bytes of row `row`, columns `from` to `to`.
inline std::string bytes_at(const Display& d, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(d.at(row, c).ch);
  return out;
}

// True when every cell of row `row`, columns `from` to `to`, has attribute `attr`.
inline bool attrs_are(const Display& d, int row, int from, int to, uint8_t attr) {
  for (int c = from; c <= to; ++c)
    if (d.at(row, c).attr != attr) return false;
  return true;
}

// True when the screen shows `text` (code page 437 bytes) somewhere on one row.
inline bool shows(const Display& d, std::string_view text) {
  for (int r = 1; r <= Display::kRows; ++r)
    if (bytes_at(d, r, 1, Display::kCols).find(text) != std::string::npos) return true;
  return false;
}

// Characters and colours of every cell equal (border and cursor not compared).
inline bool same_cells(const Display& a, const Display& b) {
  for (int r = 1; r <= Display::kRows; ++r)
    for (int c = 1; c <= Display::kCols; ++c)
      if (!(a.at(r, c) == b.at(r, c))) return false;
  return true;
}

}  // namespace kv::testing
