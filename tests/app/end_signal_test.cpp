// kvtrack on a terminal ends at SIGTERM, SIGHUP or SIGINT wherever it is. Here in the help window
// of a help file that is a FIFO: its open once waited for ever, and as the signals are caught and
// the open started again after each, the program outlived its terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/catalogue_dir.h"
#include "tests/support/pty_program.h"

namespace kv {
namespace {

using testing::run_on_pty;

TEST(EndSignal, EndsTheRunInTheHelpWindowOfAHelpFileThatIsAFifo) {
  for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signo);
    testing::CatalogueDir dir;
    std::filesystem::remove(dir.path() / "KVTRACK.HLP");
    ASSERT_EQ(mkfifo((dir.path() / "KVTRACK.HLP").c_str(), 0600), 0);
    const testing::PtyRun run =
        run_on_pty({"TERM=xterm", "LC_ALL=C.UTF-8"},
                   {{"EXIT TO DOS", "\r"},                  // the main menu: the form
                    {"Tape Number", "\x1bOP"},              // the form: F1
                    {"No help is available.", "", signo}},  // the help window: the signal
                   dir.path().string());
    EXPECT_EQ(run.steps_taken, 3u) << "the help window did not come";
    EXPECT_EQ(run.status, 128 + signo);
  }
}

}  // namespace
}  // namespace kv
