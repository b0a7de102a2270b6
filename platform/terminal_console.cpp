#include "platform/terminal_console.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "platform/keys.h"
#include "platform/terminal_negotiation.h"
#include "platform/terminal_signals.h"

#ifdef __linux__
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#endif

namespace kv {
namespace {

// Alternate screen, no autowrap (a glyph in the last column must never scroll the screen), no
// cursor until a frame places it.
constexpr std::string_view kStartBytes = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
// SGR 0, the terminal's own cursor shape, cursor shown, autowrap on, main screen back.
constexpr std::string_view kEndBytes = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr int kNegotiationWaitMs = 100;
constexpr int kMaxEscTimeoutMs = 5000;
// Raw mode hands the suspend character over as a byte (or as a kitty / modifyOtherKeys sequence):
// it is the user's request to stop the program, as in every full-screen terminal program, and
// never a key of the screens.
constexpr int kSuspendKey = key::ctrl('Z');

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// What woke a wait: bytes to read on `fd`, the signal pipe, or neither (the time ran out).
struct Woken {
  bool input = false;
  bool signal = false;
  bool any() const { return input || signal; }
};

// Waits until `fd` (when >= 0) or the signal pipe is readable. One poll: what it found is all
// the caller needs to know, so a key costs no second look.
Woken wait_readable(int fd, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {terminal_signals::wake_fd(), POLLIN, 0}};
  int n = poll(fds, 2, timeout_ms);
  if (n < 0 && errno == EINTR) return {false, true};  // a signal: the caller looks at what it was
  if (n <= 0) return {};
  return {fd >= 0 && fds[0].revents != 0, fds[1].revents != 0};
}

int esc_timeout_from(const char* text, int fallback) {
  if (!text || !*text) return fallback;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > kMaxEscTimeoutMs) return fallback;
  return static_cast<int>(value);
}

std::string no_line_drawing(const std::string& codeset, const std::string& terminal) {
  std::string refusal = "the locale's character set";
  if (!codeset.empty()) refusal += " (" + codeset + ")";
  refusal += " is not UTF-8 and " + terminal + " has no line-drawing set; ";
  refusal += "run kvtrack under a UTF-8 locale (e.g. LANG=C.UTF-8)";
  return refusal;
}

}  // namespace

ParseResult<TerminalOptions> terminal_setup(const TerminalDescription& terminal) {
  const std::string term = terminal.term ? terminal.term : "";
  const std::string named = "the terminal (TERM=" + term + ")";
  if (term.empty()) return ParseError{0, "TERM is not set, so the kind of terminal is not known"};
  if (term == "dumb" || (terminal.entry && !terminal.entry->cursor_addressing)) {
    return ParseError{0, named + " cannot place the cursor, which the 80 x 25 screen needs"};
  }
  if (!terminal.entry) {
    return ParseError{0, "terminfo has no entry for TERM=" + term +
                             " (install ncurses-term, or set TERM to a type this system knows)"};
  }
  const TerminfoEntry& entry = *terminal.entry;
  TerminalOptions options;
  options.colour = entry.direct_colour ? palette::ColourMode::kTrueColour
                                       : palette::colour_mode_from_colorterm(terminal.colorterm);
  options.esc_timeout_ms = esc_timeout_from(terminal.esc_timeout_ms, options.esc_timeout_ms);
  options.family = terminal_family_of(entry);
  // The Linux console has no extended key reporting; Ctrl is read from the keyboard instead.
  if (options.family == TerminalFamily::kLinux) options.negotiate_keys = false;
  if (!is_utf8_codeset(terminal.codeset)) {
    options.line_drawing = LineDrawingSet::from_terminfo(entry.acs_pairs, entry.enter_acs,
                                                         entry.exit_acs, entry.enable_acs);
    if (!options.line_drawing) return ParseError{0, no_line_drawing(terminal.codeset, named)};
  }
  return options;
}

TerminalDescription terminal_from_environment() {
  TerminalDescription terminal;
  terminal.term = std::getenv("TERM");
  if (terminal.term) terminal.entry = read_terminfo(terminal.term);
  terminal.codeset = locale_codeset();
  terminal.colorterm = std::getenv("COLORTERM");
  terminal.esc_timeout_ms = std::getenv("KVTRACK_ESC_TIMEOUT_MS");
  return terminal;
}

TerminalConsole::TerminalConsole(int in_fd, int out_fd, TerminalOptions options)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      options_(options),
      renderer_(options.colour, options.line_drawing),
      decoder_(options.family) {
  termios current{};
  if (tcgetattr(in_fd_, &current) == 0) saved_termios_ = current;
  if (options_.catch_signals)
    signals_held_ = terminal_signals::install(
        out_fd_, in_fd_, saved_termios_ ? &*saved_termios_ : nullptr, restore_bytes());
  enter_raw_mode();
  write_all(start_bytes());
  if (options_.negotiate_keys) negotiate_keys();
  if (signals_held_) terminal_signals::set_restore_bytes(restore_bytes());
  update_size();
}

TerminalConsole::~TerminalConsole() {
  write_all(restore_bytes());
  if (saved_termios_) tcsetattr(in_fd_, TCSADRAIN, &*saved_termios_);
  if (signals_held_) terminal_signals::uninstall();
}

void TerminalConsole::enter_raw_mode() {
  if (!saved_termios_) return;
  termios raw = *saved_termios_;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW keeps what was typed before the start: it is meant for the menu.
  tcsetattr(in_fd_, TCSANOW, &raw);
}

// Asks for the kitty keyboard protocol; a terminal without it gets xterm's modifyOtherKeys, which
// tmux and xterm honour. Keys typed while the answer is awaited are kept.
void TerminalConsole::negotiate_keys() {
  write_all(kKeyboardQuery);
  std::string received;
  KeyboardReplies replies;
  auto deadline = Clock::now() + std::chrono::milliseconds(kNegotiationWaitMs);
  while (!replies.attributes && remaining_ms(deadline) > 0) {
    if (!wait_readable(in_fd_, remaining_ms(deadline)).any()) break;
    if (terminal_signals::end_signal()) break;
    pollfd in{in_fd_, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) {  // another signal woke the wait (a resize, drawn later)
      terminal_signals::drain();
      continue;
    }
    char buffer[256];
    ssize_t n = read(in_fd_, buffer, sizeof buffer);
    if (n > 0) received.append(buffer, static_cast<size_t>(n));
    if (n == 0) break;
    replies = scan_keyboard_replies(received);
  }
  replies = scan_keyboard_replies(received);
  decoder_.feed(replies.keys);
  kitty_keys_ = replies.kitty;
  modify_other_keys_ = !kitty_keys_;
  write_all(kitty_keys_ ? kKittyPush : kModifyOtherKeysOn);
}

std::string TerminalConsole::start_bytes() const {
  std::string bytes(kStartBytes);
  if (options_.line_drawing) bytes += options_.line_drawing->enable;
  return bytes;
}

std::string TerminalConsole::restore_bytes() const {
  std::string bytes;
  // A frame cut short by a signal may have left the terminal in its line-drawing set.
  if (options_.line_drawing) bytes += options_.line_drawing->leave;
  if (kitty_keys_) bytes += kKittyPop;  // the keyboard stack belongs to the alternate screen
  if (modify_other_keys_) bytes += kModifyOtherKeysOff;
  bytes += kEndBytes;
  return bytes;
}

void TerminalConsole::write_all(std::string_view bytes) {
  if (bytes.empty()) return;  // an unchanged screen: not a system call
  terminal_signals::StopDeferred whole;
  while (!bytes.empty()) {
    ssize_t n = write(out_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd out{out_fd_, POLLOUT, 0};
      poll(&out, 1, -1);
      continue;
    }
    if (n <= 0) return;  // the terminal is gone; nothing left to show it
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void TerminalConsole::update_size() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    renderer_.set_size({ws.ws_row, ws.ws_col});
  } else if (ioctl(in_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    renderer_.set_size({ws.ws_row, ws.ws_col});
  } else {
    renderer_.set_size(options_.fallback_size);
  }
}

// Resizes and a return from a stop redraw everything; the shell may have put the terminal back
// to cooked mode while the program was stopped.
// The signal pipe is emptied only when a wait found it readable: a key alone reads nothing
// more. A resize to the size the screen already has draws nothing.
void TerminalConsole::take_signals() {
  if (!signals_held_) return;
  if (signal_woke_) terminal_signals::drain();
  signal_woke_ = false;
  if (terminal_signals::take_continued()) {
    enter_raw_mode();
    write_all(start_bytes());
    if (kitty_keys_) write_all(kKittyPush);
    if (modify_other_keys_) write_all(kModifyOtherKeysOn);
    renderer_.invalidate();
    update_size();
  }
  if (terminal_signals::take_resized()) update_size();
}

void TerminalConsole::present() {
  take_signals();
  // One write per frame, so that the terminal never shows half of it for long.
  write_all(renderer_.frame(display()));
}

void TerminalConsole::beep() {
  write_all("\a");
}

// Sleeps without reading the keyboard: what is typed now waits for the menu. A resize is still
// drawn; an end signal cuts the pause short and the next key request ends the run.
void TerminalConsole::opening_pause() {
  present();
  auto deadline = Clock::now() + std::chrono::milliseconds(options_.opening_pause_ms);
  while (remaining_ms(deadline) > 0 && terminal_signals::end_signal() == 0) {
    signal_woke_ = wait_readable(-1, remaining_ms(deadline)).signal;
    present();
  }
}

void TerminalConsole::discard_typed_ahead() {
  peeked_key_.reset();
  decoder_.clear();
  if (saved_termios_) {
    tcflush(in_fd_, TCIFLUSH);
    return;
  }
  // A keyboard that is no terminal: what can be read now without waiting.
  for (pollfd in{in_fd_, POLLIN, 0}; poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0;) {
    char buffer[256];
    if (read(in_fd_, buffer, sizeof buffer) <= 0) return;
  }
}

int TerminalConsole::read_key() {
  if (peeked_key_) {
    int code = *peeked_key_;
    peeked_key_.reset();
    if (int signo = terminal_signals::end_signal()) throw ProgramEnd{exit_status::of_signal(signo)};
    return code;
  }
  return next_key();
}

void TerminalConsole::wait_for_key() {
  if (!peeked_key_) peeked_key_ = next_key();
}

// Every pass presents again: a resize that woke the wait is drawn at once (an unchanged screen
// writes nothing).
int TerminalConsole::next_key() {
  for (;;) {
    present();
    if (int signo = terminal_signals::end_signal()) throw ProgramEnd{exit_status::of_signal(signo)};
    if (!renderer_.fits()) {
      // Keys wait in the terminal until the user can see what they act on.
      signal_woke_ = wait_readable(-1, -1).signal;
      continue;
    }
    KeyDecoder::Step step = decoder_.next();
    int code = step.status == KeyDecoder::Status::kKey ? step.code : wait_and_decode();
    if (code == key::kNone) continue;
    if (code == kSuspendKey) {
      // Back here once continued; the redraw follows from the signal's flag.
      if (signals_held_) terminal_signals::suspend();
      continue;
    }
    return with_linux_ctrl(code);
  }
}

// Waits for bytes (for the Esc timeout only while a sequence is unfinished: with the kitty
// protocol Esc is a sequence of its own and no timeout is needed). A key when the wait expired.
int TerminalConsole::wait_and_decode() {
  bool unfinished = !decoder_.empty();
  int timeout = unfinished && !kitty_keys_ ? options_.esc_timeout_ms : -1;
  const Woken woken = wait_readable(in_fd_, timeout);
  if (!woken.any()) return decoder_.expire().code;
  signal_woke_ = woken.signal;
  take_signals();
  if (woken.input && !read_available()) throw ProgramEnd{exit_status::of_signal(SIGHUP)};
  return key::kNone;
}

// The bytes a wait found; false when the keyboard is gone (end of file or an error other than
// an interruption).
bool TerminalConsole::read_available() {
  char buffer[256];
  ssize_t n = read(in_fd_, buffer, sizeof buffer);
  if (n > 0) {
    decoder_.feed({buffer, static_cast<size_t>(n)});
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// The Linux console sends the same byte for Enter and Ctrl-Enter, Esc and Ctrl-Esc; the keyboard's
// shift state tells them apart.
int TerminalConsole::with_linux_ctrl(int code) const {
#ifdef __linux__
  if (options_.family != TerminalFamily::kLinux) return code;
  if (code != key::kEnter && code != key::kEsc) return code;
  char request = TIOCL_GETSHIFTSTATE;
  if (ioctl(in_fd_, TIOCLINUX, &request) != 0) return code;
  if (!(request & (1 << KG_CTRL))) return code;
  return code == key::kEnter ? key::kCtrlEnter : key::kCtrlEsc;
#else
  return code;
#endif
}

ParseResult<std::unique_ptr<Console>> make_terminal_console() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return ParseError{
        0, "the keyboard and the screen must be a terminal (--script FILE runs without one)"};
  }
  ParseResult<TerminalOptions> options = terminal_setup(terminal_from_environment());
  if (!options.ok()) return options.error();
  return std::unique_ptr<Console>(
      std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO, std::move(options).value()));
}

}  // namespace kv
