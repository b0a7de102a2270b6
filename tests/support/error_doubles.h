// Test support: the doubles of the two error interfaces, for every test that opens a catalogue
// (or a printer) itself: a stop or a device fault the test expects, recorded and answered as the
// program answers it, and one it does not expect, thrown so that the test fails naming it; and,
// for a program the tests or the benchmarks run, a stop that ends the process. The device
// faults' doubles are in tests/support/device_error_doubles.h, which the tests of the keyed file
// manager use alone.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/record_access.h"
#include "platform/program_end.h"
#include "tests/support/device_error_doubles.h"

namespace kv::testing {

// A stop the test expects: kept, the catalogue's files closed (when one is named) and the run
// ended, as the program's handler does it.
class RecordingFatalStop : public FatalStopHandler {
 public:
  [[noreturn]] void fatal_stop(const FatalStop& stop) override {
    stops.push_back(stop);
    if (catalogue) catalogue->close_all();
    throw ProgramEnd{exit_status::kFatalStop};
  }
  std::vector<FatalStop> stops;
  Catalogue* catalogue = nullptr;
};

// A stop the test does not expect: an exception that names the stop's lines.
class UnexpectedStop : public FatalStopHandler {
 public:
  [[noreturn]] void fatal_stop(const FatalStop& stop) override {
    std::string text = "unexpected fatal stop:";
    for (const std::string& line : stop.lines) text += " / " + line;
    throw std::runtime_error(text);
  }
};

// For a program the tests or the benchmarks run (not a test itself): the stop's lines told on
// standard error, each after `prefix`, and the process ended at once with the status of a fatal
// stop, nothing unwound or closed, so that the catalogue's files are left as the stop found them.
class ExitingFatalStop : public FatalStopHandler {
 public:
  explicit ExitingFatalStop(std::string prefix = "") : prefix_(std::move(prefix)) {}
  [[noreturn]] void fatal_stop(const FatalStop& stop) override {
    for (const std::string& line : stop.lines) {
      std::fprintf(stderr, "%s%s\n", prefix_.c_str(), line.c_str());
    }
    std::fflush(stdout);  // what the program has told so far
    std::_Exit(exit_status::kFatalStop);
  }

 private:
  std::string prefix_;
};

}  // namespace kv::testing
