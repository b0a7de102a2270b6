// Test support: the doubles of DeviceErrors, for every test that opens a file or a printer
// itself: a device fault the test expects, kept and answered RETRY (or ABORT after so many), and
// one it does not expect, thrown so that the test fails naming it.
#pragma once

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
