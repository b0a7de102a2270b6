// The command kind of printer: "|command", each listing piped to one run of /bin/sh -c command
// (lp -o raw, a script of the user's). A run started again has nothing of what the one before
// it took, so a RETRY replays the whole listing; a run that ends with a non-zero status or by a
// signal answers EIO at the close, and one that has not ended within the timeout after the end
// of its listing is ended, with everything it started.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "platform/printer_channel.h"
#include "platform/printer_target.h"

extern char** environ;

namespace kv {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a command that is given up on has to end after SIGTERM, before SIGKILL.
constexpr milliseconds kKillGrace{300};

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

class CommandChannel final : public DescriptorChannel {
 public:
  CommandChannel(const PrinterTarget& target, milliseconds timeout)
      : DescriptorChannel(timeout), command_(target.name) {}
  // A command still running is given the end of its input and may finish what it has within
  // the timeout (at once ended when an end signal has arrived); then it is ended.
  ~CommandChannel() override;

  int open() override;
  int close() override;
  // The command is ended: SIGTERM, then SIGKILL after a short grace, to it and all it started.
  void abandon() override;

 private:
  // Whether the command ended by `deadline` (exit status 0: true); nothing when it had not, or
  // when an end signal arrived first.
  std::optional<bool> wait_for_end(SteadyClock::time_point deadline);
  void end_command();

  const std::string command_;
  pid_t child_ = -1;  // the command's process, also the leader of its process group
};

// Whether `child` has ended by `deadline`. It is left unreaped, so that its process group
// cannot be taken by another process while the group is signalled.
bool ended_by(pid_t child, SteadyClock::time_point deadline, milliseconds slice) {
  for (;;) {
    siginfo_t info{};
    int rc = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((rc == 0 && info.si_pid == child) || (rc < 0 && errno != EINTR)) return true;
    if (SteadyClock::now() >= deadline) return false;
    poll(nullptr, 0, static_cast<int>(slice.count()));
  }
}

CommandChannel::~CommandChannel() {
  close_fd();
  if (child_ < 0) return;
  if (end_signal() == 0 && wait_for_end(SteadyClock::now() + timeout_).has_value()) {
    return;
  }
  end_command();
}

int CommandChannel::open() {
  if (is_open()) return 0;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  // Only the end the listing writes to waits with poll; the command reads as it always does.
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  SpawnSetup setup(ends[0]);
  const char* argv[] = {"sh", "-c", command_.c_str(), nullptr};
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

int CommandChannel::close() {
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

void CommandChannel::abandon() {
  close_fd();
  end_command();
}

std::optional<bool> CommandChannel::wait_for_end(SteadyClock::time_point deadline) {
  for (;;) {
    int status = 0;
    pid_t got = waitpid(child_, &status, WNOHANG);
    if (got == child_ || (got < 0 && errno != EINTR)) {
      child_ = -1;
      return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (SteadyClock::now() >= deadline) return std::nullopt;
    if (!pause(deadline)) return std::nullopt;
  }
}

// The whole process group: the shell and whatever it started. SIGTERM first; once the shell has
// ended or the grace is over, SIGKILL for anything left; then the shell is reaped (what it
// started is reaped by the system).
void CommandChannel::end_command() {
  if (child_ < 0) return;
  const pid_t group = child_;
  kill(-group, SIGTERM);
  ended_by(child_, SteadyClock::now() + kKillGrace, kSlice);
  kill(-group, SIGKILL);
  while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}

}  // namespace

constinit const PrinterKind kCommandPrinter = {
    .name = "command",
    .prefix = "|",
    .replays_the_whole_job = true,
    .channel = [](const PrinterTarget& target,
                  milliseconds timeout) -> std::unique_ptr<PrinterChannel> {
      return std::make_unique<CommandChannel>(target, timeout);
    },
};

}  // namespace kv
