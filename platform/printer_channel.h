// The operating-system side of the printer: a path opened for append, or a command started with
// its standard input on a pipe. Every call answers 0 or the errno of its failure; a command that
// ends with a non-zero status or by a signal answers EIO when the channel is closed.
//
// No call waits for ever. A target that takes nothing for the timeout answers ETIMEDOUT (a FIFO
// without a reader answers ENXIO at once), and a command that has not ended within the timeout
// after the end of its input is ended. While a call waits, an end signal (SIGTERM, SIGHUP,
// SIGINT, as the terminal console records them) ends the run: the call throws
// ProgramEnd{128 + signal}, and the channel ends its command when it is destroyed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/printer_target.h"

namespace kv {

class PrinterChannel {
 public:
  explicit PrinterChannel(std::chrono::milliseconds timeout);
  // A channel still open is given up: a command gets the end of its input and may finish what it
  // has within the timeout (at once ended when an end signal has arrived); then it is ended.
  ~PrinterChannel();
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;

  int open(const PrinterTarget& target);
  bool is_open() const { return fd_ >= 0; }
  // Writes from `written` to the end of `bytes`, advancing `written` by what got through.
  int write(std::string_view bytes, size_t& written);
  // The end of a listing: the target is closed and a command is waited for.
  int close();
  // Gives the target up after a fault: it is closed, and a command is ended (SIGTERM, then
  // SIGKILL after a short grace, to the command and all it started) and reaped.
  void abandon();

 private:
  int open_path(const PrinterTarget& target);
  int start_command(const std::string& command);
  int close_fd();
  // Whether the command ended by `deadline` (exit status 0: true); nothing when it had not, or
  // when an end signal arrived first.
  std::optional<bool> wait_for_end(std::chrono::steady_clock::time_point deadline);
  void end_command();

  std::chrono::milliseconds timeout_;
  int fd_ = -1;
  pid_t child_ = -1;  // the command's process, also the leader of its process group
};

}  // namespace kv
