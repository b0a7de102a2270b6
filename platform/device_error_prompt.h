// The device-error prompt: a framed window titled "ERROR" in the middle of the screen that names
// the device and its condition and asks "ACTION:" with RETRY, ABORT and, for the printer, IGNORE.
// It draws straight onto the console's display and gives back the cells, cursor and border it
// covered when it closes.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/device_error.h"

namespace kv {

class DeviceErrorPrompt : public DeviceErrors {
 public:
  explicit DeviceErrorPrompt(Console& console);

  DeviceAction disk_fault(const DiskFault& fault) override;
  DeviceAction printer_fault(PrinterCondition condition) override;

 private:
  DeviceAction ask(const std::vector<std::string>& description, bool offers_ignore);

  Console& console_;
};

// The lines the prompt shows above "ACTION:" (exposed for the tests).
std::vector<std::string> describe(const DiskFault& fault);
std::vector<std::string> describe(PrinterCondition condition);

}  // namespace kv
