// The operating-system side of the printer: the channel that reaches a target, one class for each
// kind of printer (platform/printer_target.h), behind one interface. Every call answers 0 or the
// errno of its failure.
//
// No call waits for ever. A target that takes nothing for the timeout answers ETIMEDOUT, and
// what a kind waits for at the close (a command's end) is given up after the timeout. While a
// call waits, an end signal (SIGTERM, SIGHUP, SIGINT, as the terminal console records them) ends
// the run: the call throws ProgramEnd{128 + signal}, and the channel gives its target up when it
// is destroyed.
#pragma once

#include <chrono>
#include <string_view>

namespace kv {

class PrinterChannel {
 public:
  virtual ~PrinterChannel() = default;

  virtual int open() = 0;
  virtual bool is_open() const = 0;
  // Writes from `written` to the end of `bytes`, advancing `written` by what got through.
  virtual int write(std::string_view bytes, size_t& written) = 0;
  // The end of a listing: the target is closed, and what it does with the listing waited for.
  virtual int close() = 0;
  // Gives the target up after a fault: it is closed, and whatever runs for it is ended.
  virtual void abandon() = 0;
};

// A channel that writes to a descriptor opened not to block (the file or device, the pipe to a
// command) and waits for it with poll, within the timeout and until an end signal; and the
// waits of its kind's own, which an end signal cuts short too.
class DescriptorChannel : public PrinterChannel {
 public:
  ~DescriptorChannel() override { close_fd(); }
  DescriptorChannel(const DescriptorChannel&) = delete;
  DescriptorChannel& operator=(const DescriptorChannel&) = delete;

  bool is_open() const final { return fd_ >= 0; }
  // The timeout counts from the last byte the target took: a slow printer that keeps taking is
  // never off-line. A target that has stopped reading answers EPIPE, never SIGPIPE.
  int write(std::string_view bytes, size_t& written) final;

 protected:
  // How often what is waited for is looked at when nothing tells of it.
  static constexpr std::chrono::milliseconds kSlice{10};

  explicit DescriptorChannel(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  // Closes the descriptor; 0 when none was open.
  int close_fd();
  // Waits one slice, or until `deadline` when that comes first; false when an end signal has
  // arrived.
  static bool pause(std::chrono::steady_clock::time_point deadline);
  // The end signal recorded while a terminal console holds the signals (0 when none does: a
  // headless run keeps their default actions).
  static int end_signal();
  [[noreturn]] static void end_the_run();

  const std::chrono::milliseconds timeout_;
  int fd_ = -1;

 private:
  enum class Wait { kReady, kTimedOut, kEnding };
  // Waits until `fd` (none when negative) is ready for `events`, `deadline` passes, or an end
  // signal has arrived.
  static Wait wait_until(int fd, short events, std::chrono::steady_clock::time_point deadline);
  // One slice from now, or `deadline` when that comes first.
  static std::chrono::steady_clock::time_point one_slice(
      std::chrono::steady_clock::time_point deadline);
};

}  // namespace kv
