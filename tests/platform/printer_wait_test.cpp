// Printers that never answer: a FIFO without a reader, a FIFO whose reader never reads, a command
// that never reads or never ends. None may hang the program: each is off-line after the timeout
// (a FIFO without a reader at once), a command given up on is ended with everything it started,
// and an end signal ends the run in every state in which the printer waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/printer.h"
#include "platform/program_end.h"
#include "platform/terminal_signals.h"
#include "tests/platform/printer_kinds.h"
#include "tests/support/error_doubles.h"
#include "tests/support/files.h"
#include "tests/support/process_state.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;
using testing::in;
using testing::KindUnderTest;
using testing::kLongTimeout;
using testing::kSlowTimeout;
using testing::PrinterAnswer;
using testing::ProcessMark;
using testing::ScriptedPrinterErrors;
using testing::Silence;
using testing::Stall;
using testing::TempDir;

// A small listing (one batch, written at the close) and a long one (more than a batch and more
// than a pipe holds, so that writes wait for the reader).
std::vector<std::string> listing_of(size_t sections) {
  std::vector<std::string> out;
  for (size_t i = 0; i < sections; ++i) {
    out.push_back("SECTION " + std::to_string(i) + std::string(1000, 'x') + "\n\r\r");
  }
  return out;
}
const std::vector<std::string> kShort = listing_of(testing::kShortSections);
const std::vector<std::string> kLong = listing_of(testing::kLongSections);

std::string joined(const std::vector<std::string>& sections) {
  std::string all;
  for (const std::string& s : sections) all += s;
  return all;
}

void print(Printer& printer, const std::vector<std::string>& sections) {
  printer.open();
  for (const std::string& s : sections) printer.write(s);
  printer.close();
}

// A FIFO held open for reading by the test, never read from.
class SilentReader {
 public:
  explicit SilentReader(const std::string& fifo)
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)) {}
  ~SilentReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentReader(const SilentReader&) = delete;
  SilentReader& operator=(const SilentReader&) = delete;

 private:
  int fd_;
};

class NeverAnsweringTarget : public ::testing::TestWithParam<Silence> {};

TEST_P(NeverAnsweringTarget, IsOffLineAndNeverHangs) {
  const Silence& c = GetParam();
  TempDir dir("kvwait");
  ProcessMark mark(dir.str());  // on every command the printer starts
  if (c.fifo) {
    ASSERT_EQ(mkfifo(in(dir, "fifo").c_str(), 0600), 0);
  }
  std::optional<SilentReader> reader;
  if (c.silent_reader) reader.emplace(in(dir, "fifo"));
  const std::vector<std::string>& sections = c.long_listing ? kLong : kShort;
  ScriptedPrinterErrors errors({c.abort ? PrinterAnswer::kAbort : PrinterAnswer::kIgnore});
  bool ended_by_first_prompt = true;
  errors.before_answer = [&](size_t prompt) {
    if (prompt == 1 && !mark.running().empty()) ended_by_first_prompt = false;
  };
  auto started = SteadyClock::now();
  try {
    DevicePrinter printer(printer_target(c.target(dir)), errors, c.timeout);
    print(printer, sections);
    EXPECT_FALSE(c.abort) << "the listing went on after ABORT";
  } catch (const ProgramEnd& end) {
    EXPECT_TRUE(c.abort);
    EXPECT_EQ(end.status, 255);
  }
  EXPECT_LT(SteadyClock::now() - started, kLongTimeout);
  EXPECT_EQ(errors.asked, std::vector<PrinterCondition>(c.prompts, PrinterCondition::kOffLine));
  if (c.prints_all) {
    std::string printed = testing::read_file(dir / "out.prn");
    EXPECT_EQ(printed.size(), joined(sections).size());
    EXPECT_TRUE(printed == joined(sections)) << "the listing arrived changed";
  }
  EXPECT_TRUE(ended_by_first_prompt) << "a command given up on was still running at the prompt";
  EXPECT_EQ(mark.running(), std::vector<pid_t>{}) << "a command is still running";
}

INSTANTIATE_TEST_SUITE_P(DevicePrinter, NeverAnsweringTarget,
                         ::testing::ValuesIn(testing::of_every_kind(&KindUnderTest::silences)),
                         [](const auto& info) { return std::string(info.param.name); });

// A command still running when the run ends (ABORT, a stop) gets the end of its input and prints
// what it has: it is not ended while it finishes within the timeout.
TEST(DevicePrinter, ACommandLeftAtTheEndOfTheRunFinishesWhatItHas) {
  TempDir dir("kvwait");
  ScriptedPrinterErrors errors({PrinterAnswer::kAbort});
  {
    // Still running when the printer goes, and done well within the timeout.
    DevicePrinter printer(
        printer_target(testing::command("sleep 0.9; cat > '" + in(dir, "out.prn") + "'")), errors,
        kSlowTimeout);
    printer.open();
    for (const std::string& s : kShort) printer.write(s);
    printer.flush();
  }
  EXPECT_EQ(testing::read_file(dir / "out.prn"), joined(kShort));
  EXPECT_TRUE(errors.asked.empty());
}

// ---- an end signal while the printer waits ----

// What ended the printer's part of the run and how long after the signal.
struct Ending {
  int status = -1;
  milliseconds after_signal{};
  bool came_while_waiting = false;  // the printer was waiting when the signal was sent
};

// The printer's part of the run, in a process of its own that holds the end signals as the
// terminal console does; its exit status is the run's. SIGTERM comes from outside while the
// printer waits. SIGALRM is blocked: the end must be the printer's own doing, not that of the
// alarm that ends a run which waits where nothing looks at the signal.
Ending end_signal_while_waiting(const Stall& c, const TempDir& dir) {
  pid_t printing = fork();
  if (printing == 0) {
    int null = ::open("/dev/null", O_RDWR);
    terminal_signals::install(null, null, nullptr, "");
    sigset_t alarm_signal;
    sigemptyset(&alarm_signal);
    sigaddset(&alarm_signal, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm_signal, nullptr);
    std::optional<SilentReader> reader;
    if (c.silent_reader) reader.emplace(in(dir, "fifo"));
    ScriptedPrinterErrors errors({PrinterAnswer::kAbort});
    int status = 0;
    try {
      DevicePrinter printer(printer_target(c.target(dir)), errors, kLongTimeout);
      printer.open();
      for (const std::string& s : c.long_listing ? kLong : kShort) printer.write(s);
      if (c.flush_and_end_the_run) printer.flush();  // and the printer is destroyed unclosed
      if (!c.flush_and_end_the_run) printer.close();
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    if (status == 0 && terminal_signals::end_signal() != 0) {
      status = 128 + terminal_signals::end_signal();
    }
    _exit(status);
  }
  // The process does nothing else that waits in poll: once it does, the printer waits.
  bool waiting = testing::wait_until_in_poll(printing);
  kill(printing, SIGTERM);
  auto sent = SteadyClock::now();
  int status = 0;
  waitpid(printing, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::chrono::duration_cast<milliseconds>(SteadyClock::now() - sent), waiting};
}

class EndSignal : public ::testing::TestWithParam<Stall> {};

TEST_P(EndSignal, EndsTheRunWhileThePrinterWaits) {
  const Stall& c = GetParam();
  TempDir dir("kvwait");
  ProcessMark mark(dir.str());
  if (c.silent_reader) {
    ASSERT_EQ(mkfifo(in(dir, "fifo").c_str(), 0600), 0);
  }
  Ending ending = end_signal_while_waiting(c, dir);
  EXPECT_TRUE(ending.came_while_waiting) << "the printer never waited";
  EXPECT_EQ(ending.status, 128 + SIGTERM);
  // Against a timeout of 100 s: the signal ended the wait, not the timeout. (It takes a few
  // milliseconds; the bound leaves room for a machine ten times slower and busy.)
  EXPECT_LT(ending.after_signal, milliseconds(10'000));
  EXPECT_EQ(mark.running(), std::vector<pid_t>{}) << "the printer command is still running";
}

INSTANTIATE_TEST_SUITE_P(DevicePrinter, EndSignal,
                         ::testing::ValuesIn(testing::of_every_kind(&KindUnderTest::stalls)),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv
