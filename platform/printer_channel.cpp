#include "platform/printer_channel.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace kv {
namespace {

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
// to its default.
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
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF);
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

int wait_for(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EIO;
}

}  // namespace

PrinterChannel::~PrinterChannel() {
  if (is_open()) close();
}

int PrinterChannel::open(const PrinterTarget& target) {
  if (is_open()) return 0;
  return target.kind == PrinterTarget::Kind::kCommand ? start_command(target.name)
                                                      : open_path(target.name);
}

int PrinterChannel::open_path(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  return fd_ < 0 ? errno : 0;
}

int PrinterChannel::start_command(const std::string& command) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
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

int PrinterChannel::write(std::string_view bytes, size_t& written) {
  SigpipeIgnored guard;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    written += static_cast<size_t>(n);
  }
  return 0;
}

int PrinterChannel::close() {
  if (!is_open()) return 0;
  int error = ::close(fd_) == 0 || errno == EINTR ? 0 : errno;
  fd_ = -1;
  if (child_ > 0) {
    int status_error = wait_for(child_);
    child_ = -1;
    if (error == 0) error = status_error;
  }
  return error;
}

}  // namespace kv
