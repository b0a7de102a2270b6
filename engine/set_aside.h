// Slots that do not hold together are never simply dropped: before recovery or salvage writes
// over them or cuts them off, their bytes are appended to the set-aside file beside the data
// file (its name the caller's), with the slot's number and place, as hex and as text, so that a
// record can still be read from them.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "engine/data_file.h"

namespace kv {

// The path of the set-aside file `set_aside_name` beside a data file.
std::string set_aside_path(const std::string& data_path, const std::string& set_aside_name);

// The entry for the slots, as it is appended: a line naming the file and the time, then each
// slot's number, offset and length followed by its bytes, 16 to a line.
std::string set_aside_text(const std::string& data_name, const std::vector<SetAsideSlot>& slots,
                           std::time_t when);

// Appends the entry and syncs it; a failure is a FileError, and nothing of the data file has
// been changed yet when it comes.
void append_set_aside(FileIo& io, DeviceErrors& device_errors, const std::string& data_path,
                      const std::string& set_aside_name, const std::vector<SetAsideSlot>& slots);

}  // namespace kv
