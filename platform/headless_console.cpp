/*
 * Plays a queue of scripted keys and snaps as the console. Snaps at the front of the queue are
 * taken only when the program asks for a key, so they show the screen as it stands then.
 * wait_for_key() leaves the key queued for the next read_key().
 */
#include "platform/headless_console.h"

#include <cerrno>

#include "platform/screen_log.h"

namespace kv {

HeadlessConsole::HeadlessConsole(std::vector<ScriptStep> steps, std::FILE* log)
    : steps_(steps.begin(), steps.end()), log_(log) {}

void HeadlessConsole::snap() {
  std::string text = format_snap(display(), ++snaps_, beeps_);
  if (log_ && log_error_ == 0) {
    // Cleared so that a stale value is not taken for the cause; EIO covers a failure that sets
    // none, since 0 means no error.
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), log_) == text.size();
    if (std::fflush(log_) != 0 || !written) log_error_ = errno != 0 ? errno : EIO;
  }
  if (observer_) observer_(display());
}

void HeadlessConsole::take_pending_snaps() {
  while (!steps_.empty() && steps_.front().snap) {
    steps_.pop_front();
    snap();
  }
}

void HeadlessConsole::script_exhausted() {
  snap();
  throw ProgramEnd{exit_status::kUsage};
}

int HeadlessConsole::read_key() {
  take_pending_snaps();
  if (steps_.empty()) script_exhausted();
  int key = steps_.front().key;
  steps_.pop_front();
  return key;
}

void HeadlessConsole::wait_for_key() {
  take_pending_snaps();
  if (steps_.empty()) script_exhausted();
}

}  // namespace kv
