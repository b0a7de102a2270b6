#include "platform/printer_channel.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/program_end.h"
#include "platform/terminal_signals.h"

namespace kv {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A target that has stopped reading (a command that ended, a FIFO whose reader went) must not
// end the program with SIGPIPE: while the listing writes, the signal is ignored and the write
// reports EPIPE instead.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &saved_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

int ms_until(SteadyClock::time_point deadline) {
  auto left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<decltype(left)>(left, INT_MAX));
}

}  // namespace

// The terminal console's wake pipe turns readable at every signal; after a redraw signal it stays
// readable until the console takes it, so from then on the end signal is looked at every slice
// instead.
DescriptorChannel::Wait DescriptorChannel::wait_until(int fd, short events,
                                                      SteadyClock::time_point deadline) {
  bool wake_watched = true;
  for (;;) {
    if (end_signal() != 0) return Wait::kEnding;
    int left = ms_until(deadline);
    if (left == 0) return Wait::kTimedOut;
    pollfd fds[2] = {{fd, events, 0}, {wake_watched ? terminal_signals::wake_fd() : -1, POLLIN, 0}};
    int timeout = wake_watched ? left : std::min(left, static_cast<int>(kSlice.count()));
    int n = poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) return Wait::kReady;  // the next call on `fd` tells what is wrong
    if (n > 0 && fds[0].revents != 0) return Wait::kReady;
    if (n > 0 && fds[1].revents != 0) wake_watched = false;
  }
}

int DescriptorChannel::write(std::string_view bytes, size_t& written) {
  SigpipeIgnored guard;
  auto deadline = SteadyClock::now() + timeout_;
  bool said_ready = false;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    int error = errno;
    if (n > 0) {
      written += static_cast<size_t>(n);
      deadline = SteadyClock::now() + timeout_;
      said_ready = false;
      continue;
    }
    if (n == 0) return EIO;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) return error;
    // A device without readiness reports (a parallel port) says it is ready and still takes
    // nothing: it is tried again a slice later.
    Wait wait =
        said_ready ? wait_until(-1, 0, one_slice(deadline)) : wait_until(fd_, POLLOUT, deadline);
    if (wait == Wait::kEnding) end_the_run();
    if (wait == Wait::kTimedOut && SteadyClock::now() >= deadline) return ETIMEDOUT;
    said_ready = wait == Wait::kReady;
  }
  return 0;
}

SteadyClock::time_point DescriptorChannel::one_slice(SteadyClock::time_point deadline) {
  return std::min(deadline, SteadyClock::now() + kSlice);
}

int DescriptorChannel::close_fd() {
  if (fd_ < 0) return 0;
  int error = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
  fd_ = -1;
  return error;
}

bool DescriptorChannel::pause(SteadyClock::time_point deadline) {
  return wait_until(-1, 0, one_slice(deadline)) != Wait::kEnding;
}

int DescriptorChannel::end_signal() {
  return terminal_signals::wake_fd() >= 0 ? terminal_signals::end_signal() : 0;
}

void DescriptorChannel::end_the_run() {
  throw ProgramEnd{exit_status::of_signal(end_signal())};
}

}  // namespace kv
