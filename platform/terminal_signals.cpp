#include "platform/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/program_end.h"

namespace kv::terminal_signals {
namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGHUP, SIGINT};
// The run ends by itself at its next key request; should it wait elsewhere (a call that never
// returns, a terminal that takes no more output), this alarm ends it, the terminal put back.
constexpr std::array<int, 1> kEndAlarm = {SIGALRM};
constexpr unsigned kEndWithinSeconds = 1;
constexpr std::array<int, 2> kRedrawSignals = {SIGWINCH, SIGCONT};
constexpr std::array<int, 1> kStopSignals = {SIGTSTP};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The stop handler resets itself on entry and leaves the signal unblocked, to stop by it.
constexpr int kStopFlags = SA_RESTART | SA_RESETHAND | SA_NODEFER;
constexpr size_t kMostHandled = kEndSignals.size() + kEndAlarm.size() + kRedrawSignals.size() +
                                kStopSignals.size() + kCrashSignals.size();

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
  bool stops = false;  // SIGTSTP is taken over
  struct sigaction stop_action {};
  size_t handled = 0;
  std::array<int, kMostHandled> signals{};
  std::array<struct sigaction, kMostHandled> previous{};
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
    _exit(exit_status::of_signal(signo));
  }
  seen_end_signals = seen_end_signals | bit;
  if (first_end_signal == 0) {
    first_end_signal = signo;
    alarm(kEndWithinSeconds);
  }
  wake();
}

// The run did not end within its second: it ends here, as a repeated end signal ends it.
void on_end_alarm(int) {
  restore_terminal_now();
  _exit(exit_status::of_signal(first_end_signal));
}

void on_redraw_signal(int signo) {
  if (signo == SIGWINCH) resized = 1;
  if (signo == SIGCONT) continued = 1;
  wake();
}

// A stop: the terminal is the shell's again before the process stops, so the shell's "Stopped"
// line lands on the normal screen. The disposition was reset on entry (SA_RESETHAND) and the
// signal is not blocked (SA_NODEFER), so raising it again stops the process right here. Once
// continued (or at once, where the kernel discards the stop of an orphaned process group) the
// handler goes back in and the screen is redrawn as after a SIGCONT.
void on_stop_signal(int signo) {
  int saved_errno = errno;
  restore_terminal_now();
  raise(signo);
  sigaction(signo, &state.stop_action, nullptr);
  continued = 1;
  wake();
  errno = saved_errno;
}

// The disposition was reset on entry (SA_RESETHAND), so the re-raised signal takes its default
// action: the core dump or the abort message the user would have had without us.
void on_crash_signal(int signo) {
  restore_terminal_now();
  raise(signo);
}

struct sigaction action_for(void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

template <size_t N>
void take_over(const std::array<int, N>& signals, void (*handler)(int), int flags) {
  for (int signo : signals) {
    struct sigaction action = action_for(handler, flags);
    state.signals[state.handled] = signo;
    sigaction(signo, &action, &state.previous[state.handled]);
    ++state.handled;
  }
}

// A shell without job control starts its programs with SIGTSTP ignored: then no stop is taken.
bool stop_ignored_at_start() {
  struct sigaction current {};
  sigaction(SIGTSTP, nullptr, &current);
  return current.sa_handler == SIG_IGN;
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
  state.handled = 0;
  take_over(kEndSignals, on_end_signal, SA_RESTART);
  take_over(kEndAlarm, on_end_alarm, SA_RESTART);
  take_over(kRedrawSignals, on_redraw_signal, SA_RESTART);
  state.stops = !stop_ignored_at_start();
  if (state.stops) {
    state.stop_action = action_for(on_stop_signal, kStopFlags);
    take_over(kStopSignals, on_stop_signal, kStopFlags);
  }
  take_over(kCrashSignals, on_crash_signal, SA_RESETHAND | SA_NODEFER);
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
  alarm(0);
  for (size_t i = 0; i < state.handled; ++i)
    sigaction(state.signals[i], &state.previous[i], nullptr);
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

// The whole process group, as the terminal's own suspend character would (a shell script that
// started the program stops with it, so the interactive shell sees its job stop).
bool suspend() {
  if (!state.installed || !state.stops) return false;
  kill(0, SIGTSTP);
  return true;
}

StopDeferred::StopDeferred() {
  if (!state.installed || !state.stops) return;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  held_ = pthread_sigmask(SIG_BLOCK, &stop, &previous_) == 0;
}

StopDeferred::~StopDeferred() {
  if (held_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kv::terminal_signals
