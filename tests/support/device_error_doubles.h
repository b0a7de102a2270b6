// Test support: the doubles of DeviceErrors, for every test that opens a file or a printer
// itself: a device fault the test expects, kept and answered RETRY (or ABORT after so many), and
// one it does not expect, thrown so that the test fails naming it; printer prompts answered from
// a script.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/device_error.h"
#include "platform/program_end.h"

namespace kv::testing {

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
