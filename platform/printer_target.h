// Where the listings go, as KVTRACK_PRINTER names it: a target of one of the kinds of printer,
// each kind in a file of its own (platform/printer_<kind>.cpp) with the channel that reaches it
// (platform/printer_channel.h). The printer (platform/printer.h) knows no kind by name: it asks
// the kind of its target for a channel and whether a target opened afresh replays the job.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv {

class PrinterChannel;
struct PrinterTarget;

struct PrinterKind {
  const char* name;  // "path", "command": for the reader of a test or a message
  // KVTRACK_PRINTER names this kind when its value begins with `prefix`; what follows is the
  // target's name. The last kind of printer_kinds() has none and takes every other value.
  const char* prefix;
  // A target opened afresh (RETRY after a fault) is given the listing from its first byte: a
  // command started again has nothing of what the one before it took, where a file or a device
  // keeps what it took.
  bool replays_the_whole_job;
  std::unique_ptr<PrinterChannel> (*channel)(const PrinterTarget& target,
                                             std::chrono::milliseconds timeout);
};

// A path, appended to: a file, or a device such as /dev/usb/lp0 (platform/printer_path.cpp).
extern const PrinterKind kPathPrinter;
// "|command": each listing piped to one run of /bin/sh -c command
// (platform/printer_command.cpp).
extern const PrinterKind kCommandPrinter;

// Every kind, in the order KVTRACK_PRINTER's value is tried against their prefixes.
std::span<const PrinterKind* const> printer_kinds();

struct PrinterTarget {
  const PrinterKind* kind = &kPathPrinter;
  std::string name;  // the path, or the command
  // A path the user names is the user's to choose and is followed; the default file is not
  // (a symbolic link planted in its place is off-line).
  bool follow_links = true;

  bool operator==(const PrinterTarget&) const = default;
};

inline constexpr const char* kPrinterVariable = "KVTRACK_PRINTER";
inline constexpr const char* kDefaultPrinterFile = "KVTRACK.PRN";

// The target a value of KVTRACK_PRINTER names; unset (nullopt) or empty, KVTRACK.PRN in the
// current directory.
PrinterTarget printer_target(std::optional<std::string_view> variable);
PrinterTarget printer_target_from_environment();

}  // namespace kv
