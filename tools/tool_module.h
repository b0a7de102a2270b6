// A module of kvtrack-util's own (a shared library built with it from the same sources), loaded
// the first time a command needs what it links: beside the program (the build tree), else where
// it is installed, found from the program's own place (BINDIR/../LIBDIR/kivotrack).
#pragma once

#include "platform/parse_result.h"

namespace kv::tool {

// The address of the module's entry point `entry`, or why there is none (the loader's words).
ParseResult<const void*> tool_module_entry(const char* module, const char* entry);

}  // namespace kv::tool
