// Where the listings go: a path appended to, or a command the listing is piped to. The printer
// (platform/printer.h) reads it from KVTRACK_PRINTER and the channel (platform/printer_channel.h)
// opens it.
#pragma once

#include <string>

namespace kv {

struct PrinterTarget {
  enum class Kind { kPath, kCommand };
  Kind kind = Kind::kPath;
  std::string name;  // the path, or the command for /bin/sh -c
  // A path the user names is the user's to choose and is followed; the default file is not
  // (a symbolic link planted in its place is off-line).
  bool follow_links = true;

  bool operator==(const PrinterTarget&) const = default;
};

}  // namespace kv
