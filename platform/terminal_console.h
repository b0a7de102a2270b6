// The console on a real terminal: raw keyboard, the alternate screen, the PC colours, extended key
// reporting for Ctrl-Enter and Ctrl-Esc, and the terminal put back as it was on every way out.
#pragma once

#include <termios.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/palette.h"
#include "platform/parse_result.h"
#include "platform/terminal_renderer.h"
#include "platform/terminfo.h"

namespace kv {

struct TerminalOptions {
  palette::ColourMode colour = palette::ColourMode::kSixteen;
  TerminalFamily family = TerminalFamily::kXterm;
  std::optional<LineDrawingSet> line_drawing;  // under a locale that is not UTF-8
  int esc_timeout_ms = 25;  // how long after an Esc byte a sequence may still follow
  bool negotiate_keys = true;
  bool catch_signals = true;
  TerminalSize fallback_size{Display::kRows, Display::kCols};  // when the size cannot be asked
  int opening_pause_ms = 2000;
};

// What the console knows of the terminal it is to run on.
struct TerminalDescription {
  const char* term = nullptr;            // TERM
  std::optional<TerminfoEntry> entry;    // TERM's terminfo entry
  std::string codeset;                   // the locale's character set
  const char* colorterm = nullptr;       // COLORTERM
  const char* esc_timeout_ms = nullptr;  // KVTRACK_ESC_TIMEOUT_MS
};

// The options for that terminal (COLORTERM or the entry's RGB flag: 24-bit colour; the entry's
// function keys: the Linux console; the locale: UTF-8 or line drawing), or why the screen cannot
// be shown on it, a sentence for the user: no TERM, TERM=dumb or an entry without cursor
// addressing, no terminfo entry, or a locale that is not UTF-8 on a terminal without a
// line-drawing set.
ParseResult<TerminalOptions> terminal_setup(const TerminalDescription& terminal);

// The description of the terminal from the environment: TERM and its terminfo entry, the locale,
// COLORTERM and KVTRACK_ESC_TIMEOUT_MS.
TerminalDescription terminal_from_environment();

class TerminalConsole : public Console {
 public:
  // Keys are read from `in_fd`, the screen is written to `out_fd`; neither is closed. Raw mode is
  // set when `in_fd` is a terminal.
  TerminalConsole(int in_fd, int out_fd, TerminalOptions options);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  int read_key() override;
  void wait_for_key() override;
  void present() override;
  void beep() override;
  void opening_pause() override;
  // What the decoder holds and what waits in the terminal.
  void discard_typed_ahead() override;

  bool kitty_keys() const { return kitty_keys_; }

 private:
  void enter_raw_mode();
  void negotiate_keys();
  std::string start_bytes() const;
  std::string restore_bytes() const;
  void write_all(std::string_view bytes);
  void take_signals();
  void update_size();
  int next_key();
  int wait_and_decode();
  bool read_available();
  int with_linux_ctrl(int code) const;

  int in_fd_;
  int out_fd_;
  TerminalOptions options_;
  std::optional<termios> saved_termios_;
  bool signals_held_ = false;
  bool signal_woke_ = false;  // the last wait found the signal pipe readable
  bool kitty_keys_ = false;
  bool modify_other_keys_ = false;
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  std::optional<int> peeked_key_;
};

// The console on stdin/stdout, or why not: they are no terminal, or the terminal cannot show the
// screen (see terminal_setup). Nothing is written to it then.
ParseResult<std::unique_ptr<Console>> make_terminal_console();

}  // namespace kv
