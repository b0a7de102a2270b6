// kvtrack on a terminal beside a reader that holds on to the catalogue (as an export stopped
// with Ctrl-Z would): the write it waits for is put to the user as the catalogue in use, by the
// reader's process, within the device-error prompt's window; keys typed while it waited are no
// answer to it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/catalogue_dir.h"
#include "tests/support/holding_reader.h"
#include "tests/support/pty_program.h"

namespace kv {
namespace {

using testing::run_on_pty;

constexpr const char* kCtrlEsc = "\x1b[27;5u";  // as the kitty keyboard protocol reports it
constexpr const char* kEnd = "\x1b[F";

// Before: the program froze 10 s with nothing on screen, then asked "DEVICE NOT READY", and the
// keys typed during the freeze answered it (a name typed ahead, its A taken for ABORT: 255).
TEST(CatalogueInUse, TheWriterSaysWhoHoldsItAndTakesNoKeyTypedBeforeItAsked) {
  testing::CatalogueDir dir;
  dir.import(testing::csv_rows({testing::album(1, "HELD", "ALBUM", "", 1990, "N")}));
  testing::HoldingReader reader(dir.path().string());
  const std::string by = "BY PROCESS " + std::to_string(reader.pid());
  const testing::PtyRun run = run_on_pty(
      {"TERM=xterm", "LC_ALL=C.UTF-8"},
      {// The form, whose opening waits for the reader; a group name typed while it waits.
       {"EXIT TO DOS", "\rABBA"},
       // The reader lets go once the question is shown; then RETRY, and the run is left.
       {"CATALOGUE IN USE", std::string("r") + kCtrlEsc + kEnd + "\r", 0,
        [&] { reader.let_go(); }}},
      dir.path().string());
  EXPECT_EQ(run.steps_taken, 2u) << "the prompt did not name the catalogue in use";
  EXPECT_NE(run.screen.find(by), std::string::npos) << "the reader's process was not named";
  EXPECT_EQ(run.status, 0) << run.errors;
}

}  // namespace
}  // namespace kv
