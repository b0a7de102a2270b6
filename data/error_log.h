// The error log: every fatal stop is appended, with its date and time, to KVTRACK.ERR in the
// catalogue's directory, so the text of the window is still there after the run has ended; so is
// the cause of every record operation refused for a write the operating system refused, which
// the form tells only as "FILE SPACE NOT AVAILABLE".
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace kv {

inline constexpr const char* kErrorLogName = "KVTRACK.ERR";
inline constexpr const char* kFatalStopEntry = "FATAL STOP";
inline constexpr const char* kRefusedOperationEntry = "OPERATION REFUSED";
inline constexpr const char* kRefusedWriteEntry = "WRITE REFUSED";

// Appends one entry: a line "*** <YYYY-MM-DD HH:MM:SS> <what>", the lines, a blank line.
// Returns false when the log could not be written (the stop goes on regardless), also when a
// symbolic link stands in the log's place: it is not followed.
bool append_error_log(FileIo& io, const std::string& directory,
                      const std::vector<std::string>& lines, std::time_t when,
                      const char* what = kFatalStopEntry);
bool append_error_log(const std::string& directory, const std::vector<std::string>& lines);

}  // namespace kv
