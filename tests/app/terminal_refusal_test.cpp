// kvtrack started on a terminal that cannot show the screen: it says why on standard error and
// ends with status 2 before it writes a byte to the terminal. The program runs on a pseudo-
// terminal of its own, so that the terminal is what it refuses, not a missing one.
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
#include <string>
#include <vector>

namespace kv {
namespace {

const std::string kProgram = std::string(KV_BINARY_DIR) + "/kvtrack";

struct PtyRun {
  int status = -1;     // the exit status, or 128 + the signal it died of
  std::string screen;  // what it wrote to the terminal
  std::string errors;  // what it wrote to standard error
};

// Reads what is there now on `fd` (non-blocking) into `into`.
void drain(int fd, std::string& into) {
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
}

// Runs kvtrack on a fresh 80 x 25 pseudo-terminal with the environment changed by `settings`
// ("NAME=value" sets, "-NAME" removes). Once `stop_after_output` and the program has drawn
// something, it gets SIGTERM; a run that does not end within 20 s is killed.
PtyRun run_on_pty(const std::vector<std::string>& settings, bool stop_after_output = false) {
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
    execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(errors[1]);
  fcntl(master, F_SETFL, O_NONBLOCK);
  fcntl(errors[0], F_SETFL, O_NONBLOCK);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool stopped = false;
  while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{master, POLLIN, 0}, {errors[0], POLLIN, 0}};
    poll(fds, 2, 50);
    drain(master, run.screen);
    drain(errors[0], run.errors);
    if (stop_after_output && !stopped && !run.screen.empty()) {
      kill(pid, SIGTERM);
      stopped = true;
    }
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      drain(master, run.screen);
      drain(errors[0], run.errors);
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

struct RefusalCase {
  const char* what;
  std::vector<std::string> settings;
  const char* message;
};

TEST(TerminalRefusal, ATerminalThatCannotShowTheScreenGetsAMessageAndStatus2) {
  const RefusalCase cases[] = {
      {"TERM=dumb",
       {"TERM=dumb", "LC_ALL=C.UTF-8"},
       "kvtrack: the terminal (TERM=dumb) cannot place the cursor"},
      {"TERM not set", {"-TERM", "LC_ALL=C.UTF-8"}, "kvtrack: TERM is not set"},
      {"no terminfo entry",
       {"TERM=no-such-terminal-kv", "LC_ALL=C.UTF-8"},
       "kvtrack: terminfo has no entry for TERM=no-such-terminal-kv"},
      {"LC_ALL=C on a VT52, which has no line-drawing set",
       {"TERM=vt52", "LC_ALL=C"},
       "kvtrack: the locale's character set (ANSI_X3.4-1968) is not UTF-8"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    PtyRun run = run_on_pty(c.settings);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors.rfind(c.message, 0), 0u) << run.errors;
    EXPECT_EQ(run.errors.back(), '\n');
    EXPECT_EQ(run.screen, "") << "nothing drawn";
  }
}

// The same run on terminals that can show it: the screen comes, so the refusals above are the
// terminal's and not the test's.
TEST(TerminalRefusal, ATerminalThatCanShowTheScreenIsDrawnOn) {
  for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    PtyRun run = run_on_pty({"TERM=xterm", locale}, /*stop_after_output=*/true);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.screen.rfind("\x1b[?1049h", 0), 0u);
  }
}

}  // namespace
}  // namespace kv
