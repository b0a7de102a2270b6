// The signals a terminal program must answer. A signal handler can reach no object, so this is
// the one process-wide state of the terminal backend: the bytes and the terminal settings that
// put the terminal back, and which signals have arrived. One terminal console holds it at a time.
#pragma once

#include <termios.h>

#include <string_view>

namespace kv::terminal_signals {

// Takes over SIGTERM, SIGHUP, SIGINT (end the run), SIGWINCH and SIGCONT (redraw), and SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT (restore the terminal, then die as the signal says). The
// restore bytes go to `out_fd`; `saved` is the keyboard's own setting for `in_fd`, or null when it
// is not a terminal. False when another console already holds the signals.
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

// True once after a SIGWINCH / SIGCONT.
bool take_resized();
bool take_continued();

}  // namespace kv::terminal_signals
