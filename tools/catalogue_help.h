// The catalogue's own copy of the album form's help texts, KVTRACK.HLP, beside its files: init
// gives a new catalogue one where the directory has none, and never replaces one; repair
// replaces a copy that an earlier release wrote, byte for byte, with this release's, and leaves
// a copy changed by hand (or any other file under the name) as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv::tool {

// Whether `text` is a help file that a release before this one wrote.
bool written_by_an_earlier_release(std::string_view text);

// Repair's part: the copy brought up to this release's where an earlier release wrote it, or
// made where there is none (written under its pending name, synced, renamed). What was done, for
// repair to say, or nothing when the copy was left as it is.
std::optional<std::string> renew_help_file(FileIo& io, DeviceErrors& device_errors,
                                           const std::string& directory);

}  // namespace kv::tool
