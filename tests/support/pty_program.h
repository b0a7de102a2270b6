// Test support: kvtrack on an 80 x 25 pseudo-terminal of its own, as a user's terminal runs it.
// Keys are typed and signals sent once the screen shows a text: the program says it has come
// that far by drawing it. What it drew, what it wrote on standard error and its exit status are
// kept.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kv::testing {

// Once the screen shows `shown` (anywhere in what was drawn after the step before; empty: once
// anything was drawn), `first` is done (when given), `keys` are typed and then `signal` (when not
// 0) is sent.
struct PtyStep {
  std::string shown;
  std::string keys;
  int signal = 0;
  std::function<void()> first = {};
};

struct PtyRun {
  int status = -1;     // the exit status, or 128 + the signal it died of; -1: killed, too slow
  std::string screen;  // what it wrote to the terminal
  std::string errors;  // what it wrote to standard error
  size_t steps_taken = 0;
};

// Reads what is there now on `fd` (non-blocking) into `into`.
inline void drain_into(int fd, std::string& into) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
}

// Runs kvtrack in `directory` (empty: the current one) with the environment changed by
// `settings` ("NAME=value" sets, "-NAME" removes), taking `steps` in turn. A run that has not
// ended a minute after it started is killed: each step takes milliseconds.
inline PtyRun run_on_pty(const std::vector<std::string>& settings,
                         const std::vector<PtyStep>& steps = {},
                         const std::string& directory = "") {
  const std::string program = std::string(KV_BINARY_DIR) + "/kvtrack";
  PtyRun run;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ioctl(master, TIOCSWINSZ, &size);
  int errors[2];
  EXPECT_EQ(pipe(errors), 0);
  // The test holds the terminal open too, so that reading it never fails while the program
  // starts or after it ended.
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    for (const std::string& s : settings) {
      if (s[0] == '-') {
        unsetenv(s.c_str() + 1);
      } else {
        putenv(const_cast<char*>(s.c_str()));
      }
    }
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(errors[1]);
  fcntl(master, F_SETFL, O_NONBLOCK);
  fcntl(errors[0], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  size_t looked_from = 0;
  while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{master, POLLIN, 0}, {errors[0], POLLIN, 0}};
    poll(fds, 2, 50);
    drain_into(master, run.screen);
    drain_into(errors[0], run.errors);
    if (run.steps_taken < steps.size()) {
      const PtyStep& step = steps[run.steps_taken];
      const size_t at = run.screen.find(step.shown, looked_from);
      if (at != std::string::npos && run.screen.size() > looked_from) {
        looked_from = run.screen.size();
        if (step.first) step.first();
        if (!step.keys.empty()) {
          EXPECT_EQ(write(master, step.keys.data(), step.keys.size()),
                    static_cast<ssize_t>(step.keys.size()));
        }
        if (step.signal) kill(pid, step.signal);
        ++run.steps_taken;
      }
    }
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      drain_into(master, run.screen);
      drain_into(errors[0], run.errors);
      pid = -1;
    }
  }
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(slave);
  close(master);
  close(errors[0]);
  return run;
}

}  // namespace kv::testing
