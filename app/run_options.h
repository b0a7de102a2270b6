// The command line of kvtrack.
#pragma once

#include <string>
#include <vector>

#include "platform/parse_result.h"

namespace kv {

struct RunOptions {
  bool help = false;
  bool version = false;
  std::string script;      // --script FILE: run headless, keys from FILE
  std::string screen_log;  // --screen-log FILE: where snaps go (standard output otherwise)
};

// The options, or what is wrong with them (on line 0: a command line has no lines).
ParseResult<RunOptions> parse_run_options(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace kv
