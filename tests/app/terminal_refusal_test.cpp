// kvtrack started on a terminal that cannot show the screen: it says why on standard error and
// ends with status 2 before it writes a byte to the terminal. The program runs on a pseudo-
// terminal of its own, so that the terminal is what it refuses, not a missing one.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/pty_program.h"

namespace kv {
namespace {

using testing::PtyRun;
using testing::run_on_pty;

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
    PtyRun run = run_on_pty({"TERM=xterm", locale}, {{"", "", SIGTERM}});
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.screen.rfind("\x1b[?1049h", 0), 0u);
  }
}

}  // namespace
}  // namespace kv
