// The signals a terminal program must answer. A signal handler can reach no object, so this is
// the one process-wide state of the terminal backend: the bytes and the terminal settings that
// put the terminal back, and which signals have arrived. One terminal console holds it at a time.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace kv::terminal_signals {

// Takes over SIGTERM, SIGHUP, SIGINT (end the run: at the next key request, and within a second
// wherever the run waits, by SIGALRM), SIGWINCH and SIGCONT (redraw), SIGTSTP
// (restore the terminal, stop, and redraw once continued) unless it was ignored at the start (a
// shell without job control), and SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT (restore the terminal,
// then die as the signal says). The restore bytes go to `out_fd`; `saved` is the keyboard's own
// setting for `in_fd`, or null when it is not a terminal. False when another console already holds
// the signals.
bool install(int out_fd, int in_fd, const termios* saved, std::string_view restore_bytes);

// The bytes a crash or a repeated end signal writes (they change once the keyboard is negotiated).
void set_restore_bytes(std::string_view restore_bytes);

// Gives the signals back to what they were before install().
void uninstall();

// Readable whenever a signal has arrived since the last drain(); to wait for keys and signals at
// once.
int wake_fd();
void drain();

// The first of SIGTERM, SIGHUP, SIGINT that arrived, or 0. It stays set: the run is ending.
int end_signal();

// True once after a SIGWINCH / after a SIGCONT or a return from a stop.
bool take_resized();
bool take_continued();

// The suspend key (Ctrl-Z, which raw mode hands over as a byte): stops the process group as the
// terminal would, through the SIGTSTP handler. Returns once the process has been continued;
// false, doing nothing, when SIGTSTP is not taken over.
bool suspend();

// While one lives, a SIGTSTP waits: a frame is written whole before the terminal is put back, and
// none of it lands on the shell's screen.
class StopDeferred {
 public:
  StopDeferred();
  ~StopDeferred();
  StopDeferred(const StopDeferred&) = delete;
  StopDeferred& operator=(const StopDeferred&) = delete;

 private:
  sigset_t previous_{};
  bool held_ = false;
};

}  // namespace kv::terminal_signals
