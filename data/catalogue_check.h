// Checking and repairing a catalogue's files, for kvtrack-util check and repair.
#pragma once

#include <string>
#include <vector>

#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

struct CheckReport {
  std::vector<std::string> problems;  // what is wrong; empty for a sound catalogue
  std::vector<std::string> notes;     // what was done on the way (recovery, rebuilt keys)
  bool ok() const { return problems.empty(); }
};

// Opens the files as the program does (so a run that was interrupted is recovered as the
// program would recover it), then reads every record and walks every key file whole, checking
// that each key holds exactly one entry for every record it should, in order.
CheckReport check_catalogue(FileIo& io, DeviceErrors& device_errors, const std::string& directory);

// Rebuilds every key file of the album file from the data file (a missing or unreadable key
// file is made anew with the attributes of a new catalogue), then checks the catalogue.
CheckReport repair_catalogue(FileIo& io, DeviceErrors& device_errors, const std::string& directory);

}  // namespace kv
