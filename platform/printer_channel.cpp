#include "platform/printer_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include "platform/program_end.h"
#include "platform/terminal_signals.h"

extern char** environ;

namespace kv {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a command's end is looked for, and how long a device that says it is ready but takes
// nothing is left before it is tried again.
constexpr milliseconds kSlice{10};
// How long a command that is given up on has to end after SIGTERM, before SIGKILL.
constexpr milliseconds kKillGrace{300};

// A command that has stopped reading must not end the program with SIGPIPE: while the listing
// writes, the signal is ignored and the write reports EPIPE instead.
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

// The spawn attributes and file actions of a command: standard input from the pipe, standard
// output and error to /dev/null (a command's chatter must not land on the screen), SIGPIPE back
// to its default, and a process group of its own, so that a command given up on is ended with
// everything it started.
class SpawnSetup {
 public:
  explicit SpawnSetup(int read_end) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_adddup2(&actions_, read_end, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_init(&attr_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setpgroup(&attr_, 0);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

enum class Wait { kReady, kTimedOut, kEnding };

// The end signal recorded while a terminal console holds the signals (0 when none does: a
// headless run keeps their default actions).
int end_signal() {
  return terminal_signals::wake_fd() >= 0 ? terminal_signals::end_signal() : 0;
}

int ms_until(SteadyClock::time_point deadline) {
  auto left = std::chrono::ceil<milliseconds>(deadline - SteadyClock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<decltype(left)>(left, INT_MAX));
}

SteadyClock::time_point one_slice_or(SteadyClock::time_point deadline) {
  return std::min(deadline, SteadyClock::now() + kSlice);
}

// Waits until `fd` (none when negative) is ready for `events`, `deadline` passes, or an end
// signal has arrived. The terminal console's wake pipe turns readable at every signal; after a
// redraw signal it stays readable until the console takes it, so from then on the end signal is
// looked at every slice instead.
Wait wait_until(int fd, short events, SteadyClock::time_point deadline) {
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

[[noreturn]] void end_the_run() {
  throw ProgramEnd{exit_status::of_signal(end_signal())};
}

// Whether `child` has ended by `deadline`. It is left unreaped, so that its process group
// cannot be taken by another process while the group is signalled.
bool ended_by(pid_t child, SteadyClock::time_point deadline) {
  for (;;) {
    siginfo_t info{};
    int rc = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((rc == 0 && info.si_pid == child) || (rc < 0 && errno != EINTR)) return true;
    if (SteadyClock::now() >= deadline) return false;
    poll(nullptr, 0, static_cast<int>(kSlice.count()));
  }
}

}  // namespace

PrinterChannel::PrinterChannel(milliseconds timeout) : timeout_(timeout) {}

PrinterChannel::~PrinterChannel() {
  close_fd();
  if (child_ < 0) return;
  if (end_signal() == 0 && wait_for_end(SteadyClock::now() + timeout_).has_value()) {
    return;
  }
  end_command();
}

int PrinterChannel::open(const PrinterTarget& target) {
  if (is_open()) return 0;
  return target.kind == PrinterTarget::Kind::kCommand ? start_command(target.name)
                                                      : open_path(target);
}

// Opened without waiting: a FIFO without a reader is ENXIO at once, a device is not waited on
// to come ready. Writes then wait for the target with poll. A default file in a directory that
// others may write to could be a symbolic link planted there: it is refused (ELOOP).
int PrinterChannel::open_path(const PrinterTarget& target) {
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (!target.follow_links) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(target.name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  fd_ = fd;
  return 0;
}

int PrinterChannel::start_command(const std::string& command) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  // Only the end the listing writes to waits with poll; the command reads as it always does.
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  SpawnSetup setup(ends[0]);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t child = -1;
  int error = posix_spawn(&child, "/bin/sh", setup.actions(), setup.attr(),
                          const_cast<char* const*>(argv), environ);
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    return error;
  }
  fd_ = ends[1];
  child_ = child;
  return 0;
}

// The timeout counts from the last byte the target took: a slow printer that keeps taking is
// never off-line.
int PrinterChannel::write(std::string_view bytes, size_t& written) {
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
        said_ready ? wait_until(-1, 0, one_slice_or(deadline)) : wait_until(fd_, POLLOUT, deadline);
    if (wait == Wait::kEnding) end_the_run();
    if (wait == Wait::kTimedOut && SteadyClock::now() >= deadline) return ETIMEDOUT;
    said_ready = wait == Wait::kReady;
  }
  return 0;
}

int PrinterChannel::close() {
  int error = close_fd();
  if (child_ < 0) return error;
  std::optional<bool> ended = wait_for_end(SteadyClock::now() + timeout_);
  if (!ended) {
    if (end_signal() != 0) end_the_run();  // the destructor ends the command
    end_command();
    return ETIMEDOUT;
  }
  if (error != 0) return error;
  return *ended ? 0 : EIO;
}

void PrinterChannel::abandon() {
  close_fd();
  end_command();
}

int PrinterChannel::close_fd() {
  if (fd_ < 0) return 0;
  int error = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
  fd_ = -1;
  return error;
}

std::optional<bool> PrinterChannel::wait_for_end(SteadyClock::time_point deadline) {
  for (;;) {
    int status = 0;
    pid_t got = waitpid(child_, &status, WNOHANG);
    if (got == child_ || (got < 0 && errno != EINTR)) {
      child_ = -1;
      return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (SteadyClock::now() >= deadline) return std::nullopt;
    if (wait_until(-1, 0, one_slice_or(deadline)) == Wait::kEnding) return std::nullopt;
  }
}

// The whole process group: the shell and whatever it started. SIGTERM first; once the shell has
// ended or the grace is over, SIGKILL for anything left; then the shell is reaped (what it
// started is reaped by the system).
void PrinterChannel::end_command() {
  if (child_ < 0) return;
  const pid_t group = child_;
  kill(-group, SIGTERM);
  ended_by(child_, SteadyClock::now() + kKillGrace);
  kill(-group, SIGKILL);
  while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}

}  // namespace kv
