// How a run of kvtrack or kvtrack-util ends: the exit statuses both programs give, and
// ProgramEnd, thrown from wherever the run has to end (ABORT at a device-error prompt, a fatal
// stop, an end signal, a script that ran out of keys).
#pragma once

namespace kv {

namespace exit_status {
// kvtrack after EXIT TO DOS; a command of kvtrack-util that did all it was asked.
inline constexpr int kDone = 0;
// kvtrack-util only: the check found problems, the import was refused, the export could not
// read every album, find found nothing, the preview could not be made.
inline constexpr int kFailed = 1;
// A usage error: a bad command line, a terminal that cannot show the screen, a script that
// could not be read or ran out of keys, a screen log that lost snaps.
inline constexpr int kUsage = 2;
// kvtrack-util only: the catalogue is in use by a running writer (the program, an import, a
// repair, an init) or was kept busy too long for a reader; EX_TEMPFAIL of sysexits.h, so that
// `kvtrack-util check || kvtrack-util repair` never repairs a catalogue in use.
inline constexpr int kInUse = 75;
// A stop on a file or device error: a fatal stop, ABORT at a prompt.
inline constexpr int kFatalStop = 255;
// An end signal (SIGTERM, SIGHUP, SIGINT) that ended the run, as a shell reports one.
constexpr int of_signal(int signo) {
  return 128 + signo;
}
}  // namespace exit_status

// Thrown to end the run with an exit status; KVTRACK's caller catches it and then closes every
// file, so that a failure of that close still shows and sets the status.
struct ProgramEnd {
  int status;
};

}  // namespace kv
