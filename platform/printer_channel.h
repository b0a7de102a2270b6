// The operating-system side of the printer: a path opened for append, or a command started with
// its standard input on a pipe. Every call answers 0 or the errno of its failure; a command that
// ends with a non-zero status or by a signal answers EIO when the channel is closed.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

#include "platform/printer.h"

namespace kv {

class PrinterChannel {
 public:
  PrinterChannel() = default;
  ~PrinterChannel();  // closes a channel still open; a command's status is then not looked at
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;

  int open(const PrinterTarget& target);
  bool is_open() const { return fd_ >= 0; }
  // Writes from `written` to the end of `bytes`, advancing `written` by what got through.
  int write(std::string_view bytes, size_t& written);
  int close();

 private:
  int open_path(const std::string& path);
  int start_command(const std::string& command);

  int fd_ = -1;
  pid_t child_ = -1;
};

}  // namespace kv
