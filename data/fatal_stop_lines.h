// The lines of the fatal-stop window for a failure of the file manager.
#pragma once

#include <string>
#include <vector>

#include "engine/file_error.h"
#include "platform/file_io.h"

namespace kv {

// The description of the failure; then the step's message (the operation's message when the
// step has none) or the full path of a data file that was not found; then "DOS ERROR: ..." when
// the operating system reported the error; for a damaged file the repair command, for a file
// held by another program or a name that is not a regular file a line saying so; last the full
// path of the file, unless it stands in the second line already.
std::vector<std::string> fatal_stop_lines(const FileError& error,
                                          const std::string& operation_message, FileIo& io);

// Who holds a file, as the catalogue's messages name it: the writer the file manager names
// ("kvtrack (process 4242)": the detail of a kInUse or kBusy stop, a data file's writer()), or,
// where the writer did not say who it is, "another KIVOTRACK program".
std::string holder_named(const std::string& writer);

}  // namespace kv
