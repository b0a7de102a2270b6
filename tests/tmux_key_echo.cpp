// Shows the code of every key it reads through the terminal console, one per line at the top of
// the screen ("KEY 280"), until 'q'. The end-to-end script sends keys through tmux and reads them
// back here.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/keys.h"
#include "platform/terminal_console.h"

namespace {

void show(kv::Display& display, int row, const std::string& text) {
  for (int col = 1; col <= kv::Display::kCols; ++col) {
    size_t i = static_cast<size_t>(col - 1);
    display.at(row, col) = kv::Cell{static_cast<uint8_t>(i < text.size() ? text[i] : ' '), 0x07};
  }
}

}  // namespace

int main() {
  auto terminal = kv::make_terminal_console();
  if (!terminal.ok()) {
    std::fprintf(stderr, "kvtrack_key_echo: %s\n", terminal.error().message.c_str());
    return 2;
  }
  std::unique_ptr<kv::Console> console = std::move(terminal).value();
  kv::Display& display = console->display();
  display.clear(0x07);
  display.set_cursor_shape(kv::CursorShape::kHidden);
  show(display, 1, "READY");
  int row = 2;
  try {
    for (;;) {
      int code = console->read_key();
      if (code == 'q') break;
      show(display, row, "KEY " + std::to_string(code));
      row = row == kv::Display::kRows ? 2 : row + 1;
    }
  } catch (const kv::ProgramEnd& end) {
    return end.status;
  }
  return 0;
}
