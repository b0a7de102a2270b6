#include "platform/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <poll.h>
#include <pthread.h>

#include <string>
#include <thread>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/terminal_negotiation.h"
#include "tests/platform/terminal_emulator.h"

namespace kv {
namespace {

using testing::TerminalEmulator;

constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";

// A pipe with room for many frames, so that the console never blocks on a test that reads later.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read_end = fds[0];
    write_end = fds[1];
    fcntl(write_end, F_SETPIPE_SZ, 1 << 20);
    fcntl(read_end, F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void send(std::string_view bytes) const {
    ASSERT_EQ(write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string take() const {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(read_end, buffer, sizeof buffer)) > 0) all.append(buffer, n);
    return all;
  }
};

// A pseudo-terminal: the console's keyboard side is the slave, the test holds the master.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty(int rows, int cols) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    resize(rows, cols);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  void resize(int rows, int cols) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  tcflag_t local_flags() const {
    termios t{};
    tcgetattr(slave, &t);
    return t.c_lflag;
  }
};

TerminalOptions quiet_options() {
  TerminalOptions options;
  options.negotiate_keys = false;
  options.catch_signals = false;
  return options;
}

Display sample_screen() {
  Display display;
  display.clear(0x0D);
  for (int col = 1; col <= 80; ++col) {
    display.at(1, col) = Cell{0x0E, 0x58};
    display.at(25, col) = Cell{0x0E, 0x58};
  }
  const std::string text = "EXIT TO DOS";
  for (size_t i = 0; i < text.size(); ++i)
    display.at(17, 35 + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), 0x0E};
  display.set_border(12);
  display.set_cursor_shape(CursorShape::kHidden);
  return display;
}

void expect_same_screen(const TerminalEmulator& term, const Display& display) {
  for (int row = 1; row <= Display::kRows; ++row)
    for (int col = 1; col <= Display::kCols; ++col) {
      SCOPED_TRACE(::testing::Message() << "row " << row << " col " << col);
      ASSERT_EQ(term.glyph(row, col), cp437::to_unicode(display.at(row, col).ch));
    }
}

TEST(TerminalConsoleTest, ShowsTheScreenAndPutsTheTerminalBack) {
  Pipe keys, screen;
  TerminalEmulator term(25, 80);
  {
    TerminalConsole console(keys.read_end, screen.write_end, quiet_options());
    console.display() = sample_screen();
    console.present();
    std::string start = screen.take();
    EXPECT_EQ(start.rfind("\x1b[?1049h", 0), 0u) << "the alternate screen comes first";
    term.write(start);
    EXPECT_TRUE(term.alternate_screen());
    expect_same_screen(term, console.display());
    EXPECT_FALSE(term.cursor_visible());

    console.display().at(17, 35).attr = 0xE0;  // the highlight moves onto the choice
    console.present();
    std::string update = screen.take();
    EXPECT_GT(update.size(), 0u);
    EXPECT_LT(update.size(), 24u);
    term.write(update);
    EXPECT_EQ(TerminalEmulator::index_of(term.cell(17, 35).bg), 3);  // brown background: ANSI 3
  }
  std::string end = screen.take();
  term.write(end);
  EXPECT_FALSE(term.alternate_screen());
  EXPECT_TRUE(term.cursor_visible());
  EXPECT_NE(end.find("\x1b[0m"), std::string::npos);
  EXPECT_NE(end.find("\x1b[0 q"), std::string::npos);
  EXPECT_EQ(end.substr(end.size() - kLeaveAlternateScreen.size()), kLeaveAlternateScreen);
}

TEST(TerminalConsoleTest, ReadsKeysAndTellsALoneEscFromASequence) {
  Pipe keys, screen;
  TerminalOptions options = quiet_options();
  options.esc_timeout_ms = 1;
  TerminalConsole console(keys.read_end, screen.write_end, options);
  keys.send("\x1b[Ax\xe2\x99\xab\n");
  EXPECT_EQ(console.read_key(), key::kUp);
  EXPECT_EQ(console.read_key(), 'x');
  EXPECT_EQ(console.read_key(), key::key_of_char(0x0E));
  EXPECT_EQ(console.read_key(), key::kCtrlEnter);
  keys.send("\x1b");
  EXPECT_EQ(console.read_key(), key::kEsc);
  keys.send("\x1b[27;5;13~");
  console.wait_for_key();
  console.wait_for_key();  // waiting twice takes nothing
  EXPECT_EQ(console.read_key(), key::kCtrlEnter);
}

TEST(TerminalConsoleTest, EndOfTheKeyboardEndsTheRun) {
  Pipe keys, screen;
  TerminalConsole console(keys.read_end, screen.write_end, quiet_options());
  close(keys.write_end);
  keys.write_end = -1;
  try {
    console.read_key();
    FAIL() << "no end";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 128 + SIGHUP);
  }
}

TEST(TerminalConsoleTest, KittyAnswerChoosesTheKittyProtocol) {
  Pipe keys, screen;
  TerminalOptions options = quiet_options();
  options.negotiate_keys = true;
  keys.send("a\x1b[?0u\x1b[?62;22cb");  // a key typed before the answers and one after
  {
    TerminalConsole console(keys.read_end, screen.write_end, options);
    EXPECT_TRUE(console.kitty_keys());
    std::string start = screen.take();
    size_t query = start.find(kKeyboardQuery);
    size_t push = start.find(kKittyPush);
    ASSERT_NE(query, std::string::npos);
    ASSERT_NE(push, std::string::npos);
    EXPECT_LT(query, push);
    EXPECT_EQ(start.find(kModifyOtherKeysOn), std::string::npos);
    EXPECT_EQ(console.read_key(), 'a');
    EXPECT_EQ(console.read_key(), 'b');
    keys.send("\x1b");  // with the kitty protocol a lone Esc byte is no key yet
    keys.send("[27u");
    EXPECT_EQ(console.read_key(), key::kEsc);
  }
  std::string end = screen.take();
  size_t pop = end.find(kKittyPop);
  ASSERT_NE(pop, std::string::npos);
  EXPECT_LT(pop, end.find(kLeaveAlternateScreen)) << "pop on the screen that pushed";
}

TEST(TerminalConsoleTest, NoKittyAnswerChoosesModifyOtherKeys) {
  Pipe keys, screen;
  TerminalOptions options = quiet_options();
  options.negotiate_keys = true;
  keys.send("\x1b[?62;22c");
  {
    TerminalConsole console(keys.read_end, screen.write_end, options);
    EXPECT_FALSE(console.kitty_keys());
    std::string start = screen.take();
    EXPECT_NE(start.find(kModifyOtherKeysOn), std::string::npos);
    EXPECT_EQ(start.find(kKittyPush), std::string::npos);
  }
  std::string end = screen.take();
  EXPECT_NE(end.find(kModifyOtherKeysOff), std::string::npos);
  EXPECT_EQ(end.find(kKittyPop), std::string::npos);
}

TEST(TerminalConsoleTest, RawModeWhileRunningAndTheOldModeAfter) {
  Pty pty(25, 80);
  Pipe screen;
  tcflag_t before = pty.local_flags();
  ASSERT_TRUE(before & ICANON);
  {
    TerminalConsole console(pty.slave, screen.write_end, quiet_options());
    EXPECT_FALSE(pty.local_flags() & (ICANON | ECHO | ISIG));
    ASSERT_EQ(write(pty.master, "\r", 1), 1);
    EXPECT_EQ(console.read_key(), key::kEnter) << "CR is Enter, not turned into LF";
  }
  EXPECT_EQ(pty.local_flags(), before);
}

TEST(TerminalConsoleTest, ResizeRedrawsAndASmallTerminalWaits) {
  Pty pty(24, 80);
  Pipe screen;
  TerminalOptions options = quiet_options();
  options.catch_signals = true;
  TerminalConsole console(pty.slave, screen.write_end, options);
  console.display() = sample_screen();
  console.present();
  TerminalEmulator small(24, 80);
  small.write(screen.take());
  EXPECT_NE(small.row_text(12).find(U"PLEASE ENLARGE THIS WINDOW"), std::u32string::npos);

  pty.resize(30, 100);
  raise(SIGWINCH);
  console.present();
  TerminalEmulator large(30, 100);
  large.write(screen.take());
  expect_same_screen(large, console.display());
  EXPECT_EQ(TerminalEmulator::index_of(large.cell(30, 1).bg), 9);  // light red border
}

// Reads the screen pipe until `text` has come (or nothing more comes for a long while).
std::string read_until(const Pipe& screen, std::string_view text) {
  std::string seen;
  while (seen.find(text) == std::string::npos) {
    pollfd in{screen.read_end, POLLIN, 0};
    if (poll(&in, 1, 20000) <= 0) break;
    seen += screen.take();
  }
  return seen;
}

TEST(TerminalConsoleTest, ResizeWhileWaitingForAKeyRedrawsAtOnce) {
  Pty pty(25, 80);
  Pipe screen;
  TerminalOptions options = quiet_options();
  options.catch_signals = true;
  TerminalConsole console(pty.slave, screen.write_end, options);
  console.display() = sample_screen();
  read_until(screen, "\x1b[?1049h");
  pthread_t waiting = pthread_self();
  std::string redraw;
  std::thread user([&] {
    read_until(screen, "EXIT TO DOS");  // the first frame, written as the key wait begins
    pty.resize(30, 100);
    pthread_kill(waiting, SIGWINCH);
    redraw = read_until(screen, "EXIT TO DOS");  // drawn again, while still waiting
    EXPECT_EQ(write(pty.master, "q", 1), 1);
  });
  EXPECT_EQ(console.read_key(), 'q');
  user.join();
  TerminalEmulator large(30, 100);
  large.write(redraw);
  expect_same_screen(large, console.display());
  EXPECT_EQ(TerminalEmulator::index_of(large.cell(30, 100).bg), 9);  // light red border
}

// A resize signal that leaves the size as it was (a window moved, a tab brought back) draws
// nothing, whether it comes between frames or while a key is awaited.
TEST(TerminalConsoleTest, AResizeToTheSameSizeDrawsNothing) {
  Pty pty(25, 80);
  Pipe screen;
  TerminalOptions options = quiet_options();
  options.catch_signals = true;
  TerminalConsole console(pty.slave, screen.write_end, options);
  console.display() = sample_screen();
  console.present();
  EXPECT_NE(screen.take().find("EXIT TO DOS"), std::string::npos);

  raise(SIGWINCH);
  console.present();
  EXPECT_EQ(screen.take(), "");

  pthread_t waiting = pthread_self();
  std::thread user([&] {
    pthread_kill(waiting, SIGWINCH);
    EXPECT_EQ(write(pty.master, "q", 1), 1);
  });
  EXPECT_EQ(console.read_key(), 'q');
  user.join();
  EXPECT_EQ(screen.take(), "");
}

TEST(TerminalConsoleTest, EndSignalMakesTheNextKeyRequestEndTheRun) {
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signo);
    Pipe keys, screen;
    TerminalOptions options = quiet_options();
    options.catch_signals = true;
    TerminalConsole console(keys.read_end, screen.write_end, options);
    keys.send("x");
    raise(signo);  // arrives while no key is being read
    console.present();
    try {
      console.read_key();
      FAIL() << "the key was handed out";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 128 + signo);
    }
  }
}

// Runs `body` in a child process with a console on a pty; returns the wait status and leaves what
// the console wrote in `written` and the pty's local mode flags after the child died in `after`.
int run_in_child(void (*body)(TerminalConsole&), std::string* written, tcflag_t* after,
                 tcflag_t* before) {
  Pty pty(25, 80);
  Pipe screen;
  *before = pty.local_flags();
  pid_t pid = fork();
  if (pid == 0) {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    TerminalOptions options = quiet_options();
    options.catch_signals = true;
    TerminalConsole console(pty.slave, screen.write_end, options);
    console.display() = sample_screen();
    console.present();
    body(console);
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *written = screen.take();
  *after = pty.local_flags();
  return status;
}

void second_end_signal(TerminalConsole&) {
  raise(SIGTERM);
  raise(SIGTERM);
}
void segmentation_fault(TerminalConsole&) {
  raise(SIGSEGV);
}
void abort_call(TerminalConsole&) {
  abort();
}
void floating_point_error(TerminalConsole&) {
  raise(SIGFPE);
}

TEST(TerminalConsoleTest, SecondEndSignalRestoresAndExitsAtOnce) {
  std::string written;
  tcflag_t before = 0, after = 0;
  int status = run_in_child(second_end_signal, &written, &after, &before);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(written.substr(written.size() - kLeaveAlternateScreen.size()), kLeaveAlternateScreen);
  EXPECT_EQ(after, before);
}

// A run that waits where no key is asked for (here a read that never returns, as an open of a
// FIFO or a write the terminal does not take would never return) still ends within a second of
// an end signal, with the terminal put back. The child says it is about to wait through a pipe.
TEST(TerminalConsoleTest, AnEndSignalEndsTheRunWhereverItWaits) {
  Pty pty(25, 80);
  Pipe screen;
  int ready[2], never[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(never), 0);
  const tcflag_t before = pty.local_flags();
  pid_t pid = fork();
  if (pid == 0) {
    TerminalOptions options = quiet_options();
    options.catch_signals = true;
    TerminalConsole console(pty.slave, screen.write_end, options);
    console.display() = sample_screen();
    console.present();
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(98);
    [[maybe_unused]] ssize_t n = read(never[0], &byte, 1);  // nobody writes to it
    _exit(99);
  }
  close(ready[1]);
  close(never[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  kill(pid, SIGTERM);
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < 600 && !ended; ++waited) {  // a minute, for a slow machine
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) poll(nullptr, 0, 100);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(never[1]);
  ASSERT_TRUE(ended) << "the run outlived the signal by a minute";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::string written = screen.take();
  ASSERT_GE(written.size(), kLeaveAlternateScreen.size());
  EXPECT_EQ(written.substr(written.size() - kLeaveAlternateScreen.size()), kLeaveAlternateScreen);
  EXPECT_EQ(pty.local_flags(), before);
}

TEST(TerminalConsoleTest, CrashRestoresTheTerminalAndDiesOfTheSignal) {
  const struct {
    void (*body)(TerminalConsole&);
    int signo;
  } cases[] = {
      {segmentation_fault, SIGSEGV}, {abort_call, SIGABRT}, {floating_point_error, SIGFPE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signo);
    std::string written;
    tcflag_t before = 0, after = 0;
    int status = run_in_child(c.body, &written, &after, &before);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signo);
    TerminalEmulator term(25, 80);
    term.write(written);
    EXPECT_FALSE(term.alternate_screen());
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(after, before);
  }
}

// Starts a child in a process group of its own, as a shell with job control starts a job: it
// shows the sample screen on `pty` and exits 0 once the key it reads is 'q'.
pid_t start_job(const Pty& pty, const Pipe& screen, bool sigtstp_ignored) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // the stop is the process group's, as the terminal's would be
    if (sigtstp_ignored) signal(SIGTSTP, SIG_IGN);
    TerminalOptions options = quiet_options();
    options.catch_signals = true;
    TerminalConsole console(pty.slave, screen.write_end, options);
    console.display() = sample_screen();
    _exit(console.read_key() == 'q' ? 0 : 1);
  }
  setpgid(pid, pid);
  return pid;
}

// Job control: Ctrl-Z (as a byte in raw mode, or as the kitty or modifyOtherKeys sequence) and a
// SIGTSTP from outside put the terminal back and stop the process; once continued, raw mode, the
// alternate screen and the whole screen come back, and the suspend key never reaches the caller.
TEST(TerminalConsoleTest, SuspendPutsTheTerminalBackStopsAndRedrawsOnContinue) {
  const struct {
    const char* what;
    std::string_view bytes;  // typed; empty: SIGTSTP sent from outside
  } cases[] = {{"Ctrl-Z byte", "\x1a"},
               {"Ctrl-Z kitty", "\x1b[122;5u"},
               {"Ctrl-Z modifyOtherKeys", "\x1b[27;5;122~"},
               {"kill -TSTP", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pty pty(25, 80);
    Pipe screen;
    const tcflag_t before = pty.local_flags();
    pid_t pid = start_job(pty, screen, false);
    read_until(screen, "EXIT TO DOS");
    if (c.bytes.empty()) {
      kill(pid, SIGTSTP);
    } else {
      ASSERT_EQ(write(pty.master, c.bytes.data(), c.bytes.size()),
                static_cast<ssize_t>(c.bytes.size()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    const std::string at_stop = screen.take();
    ASSERT_GE(at_stop.size(), kLeaveAlternateScreen.size());
    EXPECT_EQ(at_stop.substr(at_stop.size() - kLeaveAlternateScreen.size()), kLeaveAlternateScreen);
    EXPECT_EQ(pty.local_flags(), before);  // cooked again while stopped

    kill(pid, SIGCONT);
    const std::string redraw = read_until(screen, "EXIT TO DOS");
    EXPECT_FALSE(pty.local_flags() & (ICANON | ECHO | ISIG));
    TerminalEmulator term(25, 80);
    term.write(redraw);
    EXPECT_TRUE(term.alternate_screen());
    expect_same_screen(term, sample_screen());
    ASSERT_EQ(write(pty.master, "q", 1), 1);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the key after the stop was not the one read";
  }
}

// A shell without job control starts the program with SIGTSTP ignored: Ctrl-Z then stops nothing,
// and is still no key of the screens.
TEST(TerminalConsoleTest, WithSigtstpIgnoredCtrlZDoesNothing) {
  Pty pty(25, 80);
  Pipe screen;
  pid_t pid = start_job(pty, screen, true);
  read_until(screen, "EXIT TO DOS");
  ASSERT_EQ(write(pty.master, "\x1aq", 2), 2);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(screen.take().find(kLeaveAlternateScreen), std::string::npos);
}

TEST(TerminalConsoleTest, OptionsComeFromTheEnvironment) {
  setenv("COLORTERM", "truecolor", 1);
  setenv("TERM", "linux", 1);
  setenv("KVTRACK_ESC_TIMEOUT_MS", "60", 1);
  ParseResult<TerminalOptions> setup = terminal_setup(terminal_from_environment());
  ASSERT_TRUE(setup.ok()) << setup.error().message;
  TerminalOptions options = setup.value();
  EXPECT_EQ(options.colour, palette::ColourMode::kTrueColour);
  EXPECT_EQ(options.family, TerminalFamily::kLinux);
  EXPECT_FALSE(options.negotiate_keys);
  EXPECT_EQ(options.esc_timeout_ms, 60);
  setenv("KVTRACK_ESC_TIMEOUT_MS", "soon", 1);
  setenv("TERM", "xterm", 1);
  unsetenv("COLORTERM");
  setup = terminal_setup(terminal_from_environment());
  ASSERT_TRUE(setup.ok()) << setup.error().message;
  options = setup.value();
  EXPECT_EQ(options.esc_timeout_ms, 25);
  EXPECT_EQ(options.colour, palette::ColourMode::kSixteen);
  EXPECT_TRUE(options.negotiate_keys);
  unsetenv("KVTRACK_ESC_TIMEOUT_MS");
}

TEST(TerminalConsoleTest, NoTerminalGivesAMessage) {
  Pipe keys;
  int saved_stdin = dup(STDIN_FILENO);
  dup2(keys.read_end, STDIN_FILENO);
  auto console = make_terminal_console();
  dup2(saved_stdin, STDIN_FILENO);
  close(saved_stdin);
  ASSERT_FALSE(console.ok());
  EXPECT_NE(console.error().message.find("terminal"), std::string::npos);
}

}  // namespace
}  // namespace kv
