// The kinds of printer as the printer tests reach them (tests/platform/printer*_test.cpp): for each
// kind of printer_kinds(), the targets of every test that runs on every kind, made in the test's
// directory. The tests walk this one list; PrinterKinds.EveryKindHasItsTargets fails while the
// program knows a kind the list lacks, so that a new kind is tried by every test once it has its
// row here.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/device_error.h"
#include "platform/printer_target.h"
#include "tests/support/temp_dir.h"

namespace kv::testing {

using std::chrono::milliseconds;

// What the printer waits for a target that takes nothing. What it waits on comes ready or never
// does, so the tests do not depend on it being long.
constexpr milliseconds kTimeout{1000};
// For a slow but working printer, whose pauses of 2/5 of it must stay within it even on a machine
// ten times slower than this one.
constexpr milliseconds kSlowTimeout{3000};
// So long that a run which ends before it ended for another reason.
constexpr milliseconds kLongTimeout{100'000};

// A short listing (one batch, written at the close) and a long one (more than a batch and more
// than a pipe holds, so that writes wait for the reader), in sections.
constexpr size_t kShortSections = 4;
constexpr size_t kLongSections = 300;

// The value of KVTRACK_PRINTER for a target made in the test's directory.
using Target = std::function<std::string(const TempDir& dir)>;

inline std::string in(const TempDir& dir, const std::string& name) {
  return (dir / name).string();
}

// A value of KVTRACK_PRINTER, and the target it names.
struct Naming {
  const char* variable;
  const char* name;
  bool follow_links = true;
};

// A target that faults at every write, and the condition the prompt names.
struct Fault {
  const char* name;
  Target target;
  PrinterCondition condition;
};

// A target off-line at first, back once the printer prompt has asked `prompts` times and
// `bring_back` has run before the last answer (RETRY). It then holds the listing in `printed`.
struct Recovery {
  Target target;
  const char* printed;  // in the test's directory
  size_t prompts;
  std::function<void(const TempDir& dir)> bring_back = [](const TempDir&) {};
};

// A target that never answers in one of the ways of its kind: off-line after the timeout (a FIFO
// without a reader at once), and never a hang.
struct Silence {
  const char* name;
  Target target;
  bool fifo = false;           // "fifo" is made in the directory
  bool silent_reader = false;  // the FIFO is held open by a reader that never reads
  bool long_listing = false;   // more than a batch and more than a pipe holds: writes wait
  bool abort = false;          // the answer: ABORT, or IGNORE
  milliseconds timeout = kTimeout;
  size_t prompts = 0;       // every one "PRINTER OFF-LINE"
  bool prints_all = false;  // out.prn holds the whole listing
};

// A target the printer waits on for ever but for an end signal.
struct Stall {
  const char* name;
  Target target;
  bool silent_reader = false;  // "fifo" is made and held open by a reader that never reads
  bool long_listing = false;
  bool flush_and_end_the_run = false;  // a stop: flushed, then the printer destroyed unclosed
};

struct KindUnderTest {
  const PrinterKind* kind;
  std::vector<Naming> namings;  // values of KVTRACK_PRINTER that name this kind
  Target printing;              // appends each listing to out.prn in the directory
  std::vector<Fault> faults;
  Recovery recovery;
  std::vector<Silence> silences;
  std::vector<Stall> stalls;
};

inline std::string command(const std::string& text) {
  return "|" + text;
}

inline const std::vector<KindUnderTest>& kinds_under_test() {
  static const std::vector<KindUnderTest> kinds = {
      {
          .kind = &kPathPrinter,
          .namings = {{"KVTRACK.PRN", "KVTRACK.PRN"},  // named by the user: followed
                      {"/dev/usb/lp0", "/dev/usb/lp0"},
                      {"listing.txt", "listing.txt"},
                      {"a|b", "a|b"}},
          .printing = [](const TempDir& d) { return in(d, "out.prn"); },
          .faults = {{"PathThatCannotBeOpened",
                      [](const TempDir&) { return "/nonexistent-kv-dir/out.prn"; },
                      PrinterCondition::kOffLine},
                     {"DiskFull", [](const TempDir&) { return "/dev/full"; },
                      PrinterCondition::kOutOfPaper}},
          // The directory appears at the third prompt: until then every RETRY finds none.
          .recovery = {
              .target = [](const TempDir& d) { return in(d, "later/out.prn"); },
              .printed = "later/out.prn",
              .prompts = 3,
              .bring_back =
                  [](const TempDir& d) { std::filesystem::create_directory(d / "later"); }},
          .silences =
              {// Every section finds no reader, each at once: the long timeout never comes into it.
               {.name = "FifoWithoutReader",
                .target = [](const TempDir& d) { return in(d, "fifo"); },
                .fifo = true,
                .timeout = kLongTimeout,
                .prompts = kShortSections},
               {.name = "FifoWhoseReaderNeverReads",
                .target = [](const TempDir& d) { return in(d, "fifo"); },
                .fifo = true,
                .silent_reader = true,
                .long_listing = true,
                .abort = true,
                .prompts = 1}},
          .stalls = {{.name = "WritingToAFifoNobodyReads",
                      .target = [](const TempDir& d) { return in(d, "fifo"); },
                      .silent_reader = true,
                      .long_listing = true}},
      },
      {
          .kind = &kCommandPrinter,
          .namings = {{"|lp -o raw", "lp -o raw"}, {"|lp -d QUEUE -o raw", "lp -d QUEUE -o raw"}},
          // The command's chatter goes nowhere (CommandOutputIsDiscarded).
          .printing =
              [](const TempDir& d) {
                return command("cat >> '" + in(d, "out.prn") + "'; echo chatter");
              },
          .faults = {{"CommandExitsNonZero",
                      [](const TempDir&) { return command("cat >/dev/null; exit 3"); },
                      PrinterCondition::kOffLine},
                     {"CommandNotFound",
                      [](const TempDir&) { return command("kv-no-such-command-here"); },
                      PrinterCondition::kOffLine},
                     {"CommandKilledBySignal",
                      [](const TempDir&) { return command("cat >/dev/null; kill -9 $$"); },
                      PrinterCondition::kOffLine}},
          // It fails once, whether that shows as a broken pipe during a write or as its exit
          // status at the close, and works when it is run again: given the whole listing.
          .recovery = {.target =
                           [](const TempDir& d) {
                             return command("if [ -e '" + in(d, "tried") + "' ]; then cat > '" +
                                            in(d, "out.prn") + "'; else touch '" + in(d, "tried") +
                                            "'; exit 3; fi");
                           },
                       .printed = "out.prn",
                       .prompts = 1},
          .silences =
              {{.name = "CommandThatNeverReads",
                .target = [](const TempDir&) { return command("exec sleep 30"); },
                .long_listing = true,
                .abort = true,
                .prompts = 1},
               {.name = "CommandThatTakesEverythingAndNeverEnds",
                .target = [](const TempDir&) { return command("cat >/dev/null; sleep 30 & wait"); },
                .prompts = 1},
               {.name = "CommandThatExitsNonZero",
                .target = [](const TempDir&) { return command("cat >/dev/null; exit 3"); },
                .prompts = 1},
               // Pauses shorter than the timeout, three of them: more than the timeout in all,
               // and each while the listing waits on a full pipe.
               {.name = "SlowButWorkingCommand",
                .target =
                    [](const TempDir& d) {
                      return command(
                          "{ sleep 1.2; dd bs=16384 count=1 iflag=fullblock; sleep 1.2;"
                          " dd bs=16384 count=1 iflag=fullblock; sleep 1.2; cat; } > '" +
                          in(d, "out.prn") + "'");
                    },
                .long_listing = true,
                .timeout = kSlowTimeout,
                .prints_all = true}},
          .stalls =
              {{.name = "WritingToACommandThatNeverReads",
                .target = [](const TempDir&) { return command("exec sleep 30"); },
                .long_listing = true},
               {.name = "WaitingForACommandToEnd",
                .target = [](const TempDir&) { return command("cat >/dev/null; exec sleep 30"); }},
               {.name = "EndingTheRunWhileACommandFinishes",
                .target = [](const TempDir&) { return command("cat >/dev/null; exec sleep 30"); },
                .flush_and_end_the_run = true}},
      },
  };
  return kinds;
}

// Cases are shown by their names (the bytes of their functions say nothing).
inline void PrintTo(const KindUnderTest& k, std::ostream* os) {
  *os << k.kind->name;
}
inline void PrintTo(const Fault& c, std::ostream* os) {
  *os << c.name;
}
inline void PrintTo(const Silence& c, std::ostream* os) {
  *os << c.name;
}
inline void PrintTo(const Stall& c, std::ostream* os) {
  *os << c.name;
}

// The cases of one list of every kind, one after another: the values of a parameterised test.
template <class Case>
std::vector<Case> of_every_kind(std::vector<Case> KindUnderTest::*list) {
  std::vector<Case> cases;
  for (const KindUnderTest& k : kinds_under_test()) {
    cases.insert(cases.end(), (k.*list).begin(), (k.*list).end());
  }
  return cases;
}

}  // namespace kv::testing
