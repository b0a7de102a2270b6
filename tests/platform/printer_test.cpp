// The printer as the listings use it, on every kind of printer (tests/platform/printer_kinds.h)
// and on what only one kind does; the names of KVTRACK_PRINTER and of its timeout.
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/program_end.h"
#include "tests/platform/printer_kinds.h"
#include "tests/support/error_doubles.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::Fault;
using testing::kinds_under_test;
using testing::KindUnderTest;
using testing::PrinterAnswer;
using testing::ScriptedPrinterErrors;
using testing::TempDir;

PrinterTarget path_target(const fs::path& p) {
  return {&kPathPrinter, p.string()};
}
PrinterTarget command_target(const std::string& c) {
  return {&kCommandPrinter, c};
}

// One listing's worth of sections, bytes that matter to a printer included.
const std::vector<std::string> kSections = {std::string("\x1B\x0FHEAD\n\r", 8), "LINE 1\n\r\r",
                                            "LINE 2\n\r\r", "\r\n\nFOOT\xCD\x1B\x12\n\r\r"};

std::string all_sections() {
  std::string s;
  for (const std::string& section : kSections) s += section;
  return s;
}

void print_listing(Printer& printer) {
  printer.open();
  for (const std::string& section : kSections) printer.write(section);
  printer.close();
}

// A kind the program knows and the tests do not would go untried by every test that walks them.
TEST(PrinterKinds, EveryKindHasItsTargets) {
  std::set<std::string> tested, known;
  for (const KindUnderTest& k : kinds_under_test()) {
    SCOPED_TRACE(k.kind->name);
    tested.insert(k.kind->name);
    EXPECT_FALSE(k.namings.empty());
    EXPECT_FALSE(k.faults.empty());
    EXPECT_FALSE(k.silences.empty());
    EXPECT_FALSE(k.stalls.empty());
  }
  for (const PrinterKind* kind : printer_kinds()) known.insert(kind->name);
  EXPECT_EQ(tested, known);
  EXPECT_EQ(kinds_under_test().size(), printer_kinds().size());
}

// Each kind is named by its prefix, tried in the order of the list; the last has none and takes
// what the others leave.
TEST(PrinterTarget, ComesFromTheVariable) {
  ASSERT_FALSE(printer_kinds().empty());
  EXPECT_STREQ(printer_kinds().back()->prefix, "");
  for (const KindUnderTest& k : kinds_under_test()) {
    SCOPED_TRACE(k.kind->name);
    for (const testing::Naming& n : k.namings) {
      EXPECT_EQ(printer_target(n.variable), (PrinterTarget{k.kind, n.name, n.follow_links}))
          << n.variable;
    }
    EXPECT_EQ(printer_target(k.kind->prefix + std::string("x")), (PrinterTarget{k.kind, "x"}));
  }
  // Unset or empty: the default file, where a planted link is not followed.
  for (auto variable : {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
    EXPECT_EQ(printer_target(variable), (PrinterTarget{&kPathPrinter, "KVTRACK.PRN", false}));
  }
}

TEST(PrinterTarget, ReadsTheEnvironment) {
  setenv("KVTRACK_PRINTER", "|cat", 1);
  EXPECT_EQ(printer_target_from_environment(), (PrinterTarget{&kCommandPrinter, "cat"}));
  unsetenv("KVTRACK_PRINTER");
  EXPECT_EQ(printer_target_from_environment(),
            (PrinterTarget{&kPathPrinter, "KVTRACK.PRN", /*follow_links=*/false}));
}

TEST(PrinterTimeout, ComesFromTheVariableInSeconds) {
  using std::chrono::milliseconds;
  const ParseError no_number{0, "is not a number of seconds"};
  const ParseError out_of_range{0, "is out of range (more than 0, at most 86400 seconds)"};
  struct Case {
    std::string_view variable;
    ParseResult<milliseconds> timeout;
  };
  const Case cases[] = {
      {"", no_number},
      {"1", milliseconds(1'000)},
      {"30", milliseconds(30'000)},
      {"0.5", milliseconds(500)},
      {".25", milliseconds(250)},
      {"2.", milliseconds(2'000)},
      {"1.0009", milliseconds(1'000)},
      {"86400", milliseconds(86'400'000)},
      {"86400.001", out_of_range},
      {"0", out_of_range},
      {"0.0001", out_of_range},
      {"999999", out_of_range},
      {"-1", no_number},
      {"1e3", no_number},
      {" 1", no_number},
      {"1s", no_number},
      {".", no_number},
      {"1.2.3", no_number},
      {"inf", no_number},
  };
  auto shown = [](const ParseResult<milliseconds>& r) {
    return r.ok() ? std::to_string(r.value().count()) + " ms" : "refused: " + r.error().message;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(printer_timeout(c.variable)), shown(c.timeout)) << c.variable;
  }
  // Unset, or set to a value that is refused: the default.
  const struct {
    const char* value;  // nullptr: unset
    milliseconds timeout;
  } environment[] = {{"3", milliseconds(3'000)},
                     {nullptr, milliseconds(10'000)},
                     {"", milliseconds(10'000)},
                     {"0", milliseconds(10'000)},
                     {"soon", milliseconds(10'000)}};
  for (const auto& e : environment) {
    if (e.value) {
      setenv("KVTRACK_PRINTER_TIMEOUT", e.value, 1);
    } else {
      unsetenv("KVTRACK_PRINTER_TIMEOUT");
    }
    EXPECT_EQ(printer_timeout_from_environment(), e.timeout) << (e.value ? e.value : "(unset)");
  }
  unsetenv("KVTRACK_PRINTER_TIMEOUT");
}

// ---- on every kind ----

class EveryKind : public ::testing::TestWithParam<KindUnderTest> {};

// Each listing is added to what the target holds, there by the time the close returns.
TEST_P(EveryKind, AppendsEachListingWhole) {
  TempDir dir("kvprinter");
  std::ofstream(dir / "out.prn") << "EARLIER";
  ScriptedPrinterErrors errors({PrinterAnswer::kAbort});
  DevicePrinter printer(printer_target(GetParam().printing(dir)), errors);
  print_listing(printer);
  EXPECT_EQ(testing::read_file(dir / "out.prn"), "EARLIER" + all_sections());
  print_listing(printer);
  EXPECT_EQ(testing::read_file(dir / "out.prn"), "EARLIER" + all_sections() + all_sections());
  EXPECT_TRUE(errors.asked.empty());
}

// RETRY while the target is off-line asks again; once it is back it has the whole listing, once:
// a file goes on from the first byte it lacks, a command run again is given every byte.
TEST_P(EveryKind, RetryPrintsTheWholeListingOnceThePrinterIsBack) {
  const testing::Recovery& recovery = GetParam().recovery;
  TempDir dir("kvprinter");
  ScriptedPrinterErrors errors({PrinterAnswer::kRetry});
  errors.before_answer = [&](size_t n) {
    if (n == recovery.prompts) recovery.bring_back(dir);
  };
  DevicePrinter printer(printer_target(recovery.target(dir)), errors);
  print_listing(printer);
  EXPECT_EQ(errors.asked,
            std::vector<PrinterCondition>(recovery.prompts, PrinterCondition::kOffLine));
  EXPECT_EQ(testing::read_file(dir / recovery.printed), all_sections());
}

// The run ends in the middle of a listing (ABORT at a disk prompt): what the listing gave the
// printer is delivered when the printer goes.
TEST_P(EveryKind, ARunEndedInTheMiddleOfAListingDeliversWhatItWasGiven) {
  TempDir dir("kvprinter");
  ScriptedPrinterErrors errors({PrinterAnswer::kAbort});
  {
    DevicePrinter printer(printer_target(GetParam().printing(dir)), errors);
    printer.open();
    for (size_t i = 0; i + 1 < kSections.size(); ++i) printer.write(kSections[i]);
  }
  EXPECT_TRUE(errors.asked.empty());
  EXPECT_EQ(testing::read_file(dir / "out.prn"),
            all_sections().substr(0, all_sections().size() - kSections.back().size()));
}

INSTANTIATE_TEST_SUITE_P(DevicePrinter, EveryKind, ::testing::ValuesIn(kinds_under_test()),
                         [](const auto& info) { return std::string(info.param.kind->name); });

class PrinterFault : public ::testing::TestWithParam<Fault> {};

// IGNORE drops what faulted and the listing runs to its end; every prompt names the condition.
TEST_P(PrinterFault, IgnoreGoesOnToTheEnd) {
  TempDir dir("kvprinter");
  ScriptedPrinterErrors errors({PrinterAnswer::kIgnore});
  DevicePrinter printer(printer_target(GetParam().target(dir)), errors);
  print_listing(printer);
  ASSERT_FALSE(errors.asked.empty());
  for (PrinterCondition asked : errors.asked) EXPECT_EQ(asked, GetParam().condition);
}

TEST_P(PrinterFault, AbortEndsTheRunWithStatus255) {
  TempDir dir("kvprinter");
  ScriptedPrinterErrors errors({PrinterAnswer::kAbort});
  DevicePrinter printer(printer_target(GetParam().target(dir)), errors);
  try {
    print_listing(printer);
    FAIL() << "the listing went on after ABORT";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 255);
  }
  EXPECT_EQ(errors.asked.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(DevicePrinter, PrinterFault,
                         ::testing::ValuesIn(testing::of_every_kind(&KindUnderTest::faults)),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what one kind does ----

TEST(DevicePrinter, DefaultTargetIsCreatedInTheCurrentDirectory) {
  TempDir dir("kvprinter");
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  ScriptedPrinterErrors errors({PrinterAnswer::kAbort});
  {
    DevicePrinter printer(printer_target(std::nullopt), errors);
    print_listing(printer);
  }
  fs::current_path(before);
  EXPECT_EQ(testing::read_file(dir / "KVTRACK.PRN"), all_sections());
}

// The command's own output must not land on the screen: its standard output and error are
// /dev/null (the command below prints only when they are).
TEST(DevicePrinter, CommandOutputIsDiscarded) {
  TempDir dir("kvprinter");
  fs::path file = dir / "quiet.prn";
  ScriptedPrinterErrors errors({PrinterAnswer::kAbort});
  DevicePrinter printer(command_target("[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && "
                                       "[ \"$(readlink /proc/$$/fd/2)\" = /dev/null ] && cat > '" +
                                       file.string() + "'"),
                        errors);
  print_listing(printer);
  EXPECT_EQ(testing::read_file(file), all_sections());
}

TEST(DevicePrinter, EveryWriteToAnUnopenablePathAsksAgain) {
  ScriptedPrinterErrors errors({PrinterAnswer::kIgnore});
  DevicePrinter printer(path_target("/nonexistent-kv-dir/out.prn"), errors);
  print_listing(printer);
  EXPECT_EQ(errors.asked.size(), kSections.size());
}

TEST(DevicePrinter, IgnoreDropsOnlyTheSectionThatFaulted) {
  TempDir dir("kvprinter");
  fs::path missing = dir / "later";
  fs::path file = missing / "out.prn";
  ScriptedPrinterErrors errors({PrinterAnswer::kIgnore});
  // The directory appears while the first fault is asked about: the header is dropped, the
  // rest of the listing arrives.
  errors.before_answer = [&](size_t) { fs::create_directory(missing); };
  DevicePrinter printer(path_target(file), errors);
  print_listing(printer);
  EXPECT_EQ(errors.asked.size(), 1u);
  EXPECT_EQ(testing::read_file(file), all_sections().substr(kSections[0].size()));
}

TEST(DevicePrinter, RetryOnAFullTargetAsksAgainForTheSameWrite) {
  ScriptedPrinterErrors errors(
      {PrinterAnswer::kRetry, PrinterAnswer::kRetry, PrinterAnswer::kIgnore});
  DevicePrinter printer(path_target("/dev/full"), errors);
  print_listing(printer);
  // Three answers for the first section, then IGNORE once for each of the other three.
  EXPECT_EQ(errors.asked, std::vector<PrinterCondition>(6, PrinterCondition::kOutOfPaper));
}

TEST(DevicePrinter, ADeadCommandNeverKillsTheProgramAndSigpipeIsLeftAsItWas) {
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  ScriptedPrinterErrors errors({PrinterAnswer::kIgnore});
  DevicePrinter printer(command_target("exit 0"), errors);
  printer.open();
  printer.write(std::string(1 << 20, 'x'));  // more than any pipe holds
  printer.write("more");
  printer.close();
  EXPECT_GE(errors.asked.size(), 1u);
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// ABORT at the printer prompt ends the run there: the batch it interrupted is not handed over
// again as the printer goes, even once the printer is back.
TEST(DevicePrinter, AbortAtThePromptHandsNothingOverAsThePrinterGoes) {
  TempDir dir("kvprinter");
  fs::path missing = dir / "later";
  ScriptedPrinterErrors errors({PrinterAnswer::kAbort});
  errors.before_answer = [&](size_t) { fs::create_directory(missing); };
  try {
    DevicePrinter printer(path_target(missing / "out.prn"), errors);
    print_listing(printer);
    FAIL() << "the listing went on after ABORT";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 255);
  }
  EXPECT_EQ(errors.asked.size(), 1u);
  EXPECT_FALSE(fs::exists(missing / "out.prn"));
}

TEST(DevicePrinter, ConditionOfTheOsError) {
  EXPECT_EQ(printer_condition(ENOSPC), PrinterCondition::kOutOfPaper);
  for (int error : {EIO, EPIPE, ENOENT, EACCES, ENXIO, EBUSY}) {
    EXPECT_EQ(printer_condition(error), PrinterCondition::kOffLine) << error;
  }
}

}  // namespace
}  // namespace kv
