// The printer the listings write to. KVTRACK_PRINTER names it (platform/printer_target.h): a path
// (a device such as /dev/usb/lp0, or a file, appended to) or "|command" (the listing is piped to
// /bin/sh -c command, one run of the command per listing). Unset or empty: appended to
// KVTRACK.PRN in the current directory. KVTRACK_PRINTER_TIMEOUT is how long, in seconds, a
// printer may take nothing before it is off-line (10 by default).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_error.h"
#include "platform/parse_result.h"
#include "platform/printer_target.h"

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

inline constexpr const char* kPrinterTimeoutVariable = "KVTRACK_PRINTER_TIMEOUT";
inline constexpr std::chrono::milliseconds kDefaultPrinterTimeout{10'000};

// The timeout a value of KVTRACK_PRINTER_TIMEOUT names: seconds, a fraction allowed ("1",
// "0.5"), more than 0 and at most a day; anything else is refused (on line 0: a variable has no
// lines). Unset or refused, the variable gives the default.
ParseResult<std::chrono::milliseconds> printer_timeout(std::string_view variable);
std::chrono::milliseconds printer_timeout_from_environment();
// What the user is told of a KVTRACK_PRINTER_TIMEOUT that is refused: the value, why, and the
// default taken instead; nothing when the variable is unset or taken.
std::optional<std::string> printer_timeout_warning();

// The printer device. A write that faults asks `errors`: RETRY writes the rest of the section again
// (reopening the target when it was lost), IGNORE drops the rest of that section, ABORT ends the
// run from inside DeviceErrors. A command's failure (non-zero exit) is reported when the listing
// is closed. A target whose kind replays the whole job (a command) is given the whole listing
// from its first byte when RETRY opens it afresh.
// Sections are gathered and written in batches of about 64 KiB (and at the close), so that a long
// listing costs few system calls; a fault is still put to the user for the one section whose
// bytes did not arrive, and RETRY and IGNORE still work on that section alone.
// A target that takes nothing for `timeout` is off-line; so is a command that has not ended
// within `timeout` after the end of its listing. While the printer waits, an end signal ends
// the run (ProgramEnd{128 + signal}). Sections still gathered when the printer is destroyed (the
// run ended in the middle of a listing) are delivered then, without a prompt.
class DevicePrinter : public Printer {
 public:
  DevicePrinter(PrinterTarget target, DeviceErrors& errors,
                std::chrono::milliseconds timeout = kDefaultPrinterTimeout);
  ~DevicePrinter() override;
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  void open() override;
  void write(std::string_view section) override;
  void close() override;

  // Hands the printer every section written so far, as a batch would be (a fault asks as
  // always). A stop calls it before its window, so that what was printed before it is not lost.
  void flush();

 private:
  int deliver(std::string_view section, size_t& written);
  bool resolved(int error);

  static constexpr size_t kBatchBytes = 64 * 1024;

  PrinterTarget target_;
  DeviceErrors& errors_;
  std::unique_ptr<PrinterChannel> channel_;
  std::string job_;      // what a target that replays the job has been given this listing
  std::string pending_;  // sections written but not yet delivered
  std::vector<size_t> section_ends_;  // where each pending section ends in pending_
};

// The condition the prompt names for an OS error: no space is the printer out of paper.
PrinterCondition printer_condition(int os_error);

}  // namespace kv
