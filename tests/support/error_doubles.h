// Test support: the doubles of the two error interfaces, for every test that opens a catalogue
// (or a printer) itself: a stop or a device fault the test expects, recorded and answered as the
// program answers it, and one it does not expect, thrown so that the test fails naming it; and,
// for a program the tests or the benchmarks run, a stop that ends the process.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/record_access.h"
#include "platform/device_error.h"
#include "platform/program_end.h"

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

// Disk faults answered RETRY, or ABORT once `abort_after` of them have been answered; every fault
// kept, `at_disk_fault` called before each answer. Printer faults answered RETRY.
class RetryingDeviceErrors : public DeviceErrors {
 public:
  DeviceAction disk_fault(const DiskFault& fault) override {
    faults.push_back(fault);
    if (at_disk_fault) at_disk_fault(fault);
    if (abort_after >= 0 && static_cast<int>(faults.size()) > abort_after) {
      throw ProgramEnd{exit_status::kFatalStop};
    }
    return DeviceAction::kRetry;
  }
  DeviceAction printer_fault(PrinterCondition) override { return DeviceAction::kRetry; }
  std::vector<DiskFault> faults;
  int abort_after = -1;  // ABORT after this many faults; -1 never
  std::function<void(const DiskFault&)> at_disk_fault;
};

// What the user answers at a printer prompt: RETRY, IGNORE or ABORT.
enum class PrinterAnswer { kRetry, kIgnore, kAbort };

// Printer faults answered from a list (the last answer repeats; ABORT ends the run, as the
// program's prompt does), every condition asked kept, `before_answer` called with the number of
// the prompt (from 1) before it is answered. Disk faults answered RETRY.
class ScriptedPrinterErrors : public DeviceErrors {
 public:
  explicit ScriptedPrinterErrors(std::deque<PrinterAnswer> answers)
      : answers_(std::move(answers)) {}

  DeviceAction disk_fault(const DiskFault&) override { return DeviceAction::kRetry; }
  DeviceAction printer_fault(PrinterCondition condition) override {
    asked.push_back(condition);
    if (before_answer) before_answer(asked.size());
    const PrinterAnswer answer = answers_.front();
    if (answers_.size() > 1) answers_.pop_front();
    if (answer == PrinterAnswer::kAbort) throw ProgramEnd{exit_status::kFatalStop};
    return answer == PrinterAnswer::kRetry ? DeviceAction::kRetry : DeviceAction::kIgnore;
  }

  std::vector<PrinterCondition> asked;
  std::function<void(size_t)> before_answer;

 private:
  std::deque<PrinterAnswer> answers_;
};

// Device faults the test does not expect: exceptions that say which.
class UnexpectedDeviceFault : public DeviceErrors {
 public:
  DeviceAction disk_fault(const DiskFault&) override {
    throw std::runtime_error("unexpected disk fault");
  }
  DeviceAction printer_fault(PrinterCondition) override {
    throw std::runtime_error("unexpected printer fault");
  }
};

}  // namespace kv::testing
