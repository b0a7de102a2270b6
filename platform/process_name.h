// The name a running process goes by, for messages that say who holds a catalogue.
#pragma once

#include <string>

namespace kv {

// The command name of process `pid` ("kvtrack", "kvtrack-util"), or empty when it cannot be read
// (the process has ended, or /proc is not there).
std::string process_name(long pid);

}  // namespace kv
