#include "platform/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace kv::terminal_signals {
namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGHUP, SIGINT};
constexpr std::array<int, 2> kRedrawSignals = {SIGWINCH, SIGCONT};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kHandled = kEndSignals.size() + kRedrawSignals.size() + kCrashSignals.size();

// Everything a handler touches is set up before the handlers go in and is only read by them,
// apart from the sig_atomic_t flags.
struct State {
  bool installed = false;
  int out_fd = -1;
  int in_fd = -1;
  bool has_termios = false;
  termios saved{};
  char restore[256]{};
  size_t restore_length = 0;
  int wake_pipe[2] = {-1, -1};
  std::array<int, kHandled> signals{};
  std::array<struct sigaction, kHandled> previous{};
};

State state;
volatile sig_atomic_t first_end_signal = 0;
volatile sig_atomic_t seen_end_signals = 0;  // a bit per entry of kEndSignals
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

void wake() {
  int saved_errno = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t n = write(state.wake_pipe[1], &byte, 1);
  errno = saved_errno;
}

// Only async-signal-safe calls: write(2) and tcsetattr(3).
void restore_terminal_now() {
  size_t done = 0;
  while (done < state.restore_length) {
    ssize_t n = write(state.out_fd, state.restore + done, state.restore_length - done);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (state.has_termios) tcsetattr(state.in_fd, TCSANOW, &state.saved);
}

int end_signal_bit(int signo) {
  for (size_t i = 0; i < kEndSignals.size(); ++i)
    if (kEndSignals[i] == signo) return 1 << i;
  return 0;
}

// The first end signal asks the program to end (the next key request throws); the same signal
// again means the user will not wait: the terminal is put back and the process ends at once.
void on_end_signal(int signo) {
  int bit = end_signal_bit(signo);
  if (seen_end_signals & bit) {
    restore_terminal_now();
    _exit(128 + signo);
  }
  seen_end_signals = seen_end_signals | bit;
  if (first_end_signal == 0) first_end_signal = signo;
  wake();
}

void on_redraw_signal(int signo) {
  if (signo == SIGWINCH) resized = 1;
  if (signo == SIGCONT) continued = 1;
  wake();
}

// The disposition was reset on entry (SA_RESETHAND), so the re-raised signal takes its default
// action: the core dump or the abort message the user would have had without us.
void on_crash_signal(int signo) {
  restore_terminal_now();
  raise(signo);
}

template <size_t N>
void take_over(const std::array<int, N>& signals, void (*handler)(int), int flags, size_t& slot) {
  for (int signo : signals) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    state.signals[slot] = signo;
    sigaction(signo, &action, &state.previous[slot]);
    ++slot;
  }
}

}  // namespace

bool install(int out_fd, int in_fd, const termios* saved, std::string_view restore_bytes) {
  if (state.installed) return false;
  if (pipe2(state.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  state.out_fd = out_fd;
  state.in_fd = in_fd;
  state.has_termios = saved != nullptr;
  if (saved) state.saved = *saved;
  set_restore_bytes(restore_bytes);
  first_end_signal = 0;
  seen_end_signals = 0;
  resized = 0;
  continued = 0;
  size_t slot = 0;
  take_over(kEndSignals, on_end_signal, SA_RESTART, slot);
  take_over(kRedrawSignals, on_redraw_signal, SA_RESTART, slot);
  take_over(kCrashSignals, on_crash_signal, SA_RESETHAND | SA_NODEFER, slot);
  state.installed = true;
  return true;
}

void set_restore_bytes(std::string_view restore_bytes) {
  // Written while no handler can run the restore (they only read it after a signal), and short.
  size_t length = std::min(restore_bytes.size(), sizeof state.restore);
  state.restore_length = 0;
  std::memcpy(state.restore, restore_bytes.data(), length);
  state.restore_length = length;
}

void uninstall() {
  if (!state.installed) return;
  for (int i = 0; i < kHandled; ++i) sigaction(state.signals[i], &state.previous[i], nullptr);
  close(state.wake_pipe[0]);
  close(state.wake_pipe[1]);
  state = State{};
}

int wake_fd() {
  return state.wake_pipe[0];
}

void drain() {
  char buffer[64];
  while (read(state.wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

int end_signal() {
  return first_end_signal;
}

bool take_resized() {
  bool was = resized != 0;
  resized = 0;
  return was;
}

bool take_continued() {
  bool was = continued != 0;
  continued = 0;
  return was;
}

}  // namespace kv::terminal_signals
