// The printer the listings write to. KVTRACK_PRINTER names it: a path (a device such as
// /dev/usb/lp0, or a file, appended to) or "|command" (the listing is piped to /bin/sh -c command,
// one run of the command per listing). Unset or empty: appended to KVTRACK.PRN in the current
// directory.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_error.h"

namespace kv {

class PrinterChannel;

// A listing's byte stream, written a section at a time.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual void open() = 0;                           // a listing begins
  virtual void write(std::string_view section) = 0;  // one header, album line or footer
  virtual void close() = 0;                          // the listing is complete
};

struct PrinterTarget {
  enum class Kind { kPath, kCommand };
  Kind kind = Kind::kPath;
  std::string name;  // the path, or the command for /bin/sh -c

  bool operator==(const PrinterTarget&) const = default;
};

inline constexpr const char* kPrinterVariable = "KVTRACK_PRINTER";
inline constexpr const char* kDefaultPrinterFile = "KVTRACK.PRN";

// The target a value of KVTRACK_PRINTER names (nullopt: the variable is not set).
PrinterTarget printer_target(std::optional<std::string_view> variable);
PrinterTarget printer_target_from_environment();

// The printer device. A write that faults asks `errors`: RETRY writes the rest of the section again
// (reopening the target when it was lost), IGNORE drops the rest of that section, ABORT ends the
// run from inside DeviceErrors. A command's failure (non-zero exit) is reported when the listing
// is closed. A command started again by RETRY is given the whole listing from its first byte.
// Sections are gathered and written in batches of about 64 KiB (and at the close), so that a long
// listing costs few system calls; a fault is still put to the user for the one section whose
// bytes did not arrive, and RETRY and IGNORE still work on that section alone.
class DevicePrinter : public Printer {
 public:
  DevicePrinter(PrinterTarget target, DeviceErrors& errors);
  ~DevicePrinter() override;
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  void open() override;
  void write(std::string_view section) override;
  void close() override;

 private:
  int deliver(std::string_view section, size_t& written);
  bool resolved(int error);
  void flush();

  static constexpr size_t kBatchBytes = 64 * 1024;

  PrinterTarget target_;
  DeviceErrors& errors_;
  std::unique_ptr<PrinterChannel> channel_;
  std::string job_;  // what a command target has been given this listing, for a restart
  std::string pending_;              // sections written but not yet delivered
  std::vector<size_t> section_ends_;  // where each pending section ends in pending_
};

// The condition the prompt names for an OS error: no space is the printer out of paper.
PrinterCondition printer_condition(int os_error);

}  // namespace kv
