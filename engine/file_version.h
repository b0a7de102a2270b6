// A look at the version of a data or key file before the files of a set are used: a file that a
// newer release of the program wrote is refused by name before anything of them is read or
// written, whichever file it is and whenever the program would first have read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

// What makes the 64-byte header of a data or key file one that a newer release wrote ("file
// version 5; this program reads up to 4"), or a data file's one whose records a newer release
// laid out, above `layout`, the one its caller declares ("record layout 2; this program reads up
// to 1"); or nothing (this version and layout, earlier ones, or no whole header of either kind).
// A key file's records have no layout: `layout` is looked at only in a data file's header.
std::optional<std::string> newer_version_of(const uint8_t* header, uint16_t layout);

// Throws FileError kNewerVersion, at `stage`, when the data or key file at `path` was written by
// a newer release (newer_version_of). A disk fault is asked about as every read asks it; a file
// that is missing, not a file or cut short is left to its own open to tell.
void refuse_newer_version(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                          uint16_t layout, const char* stage);

}  // namespace kv
