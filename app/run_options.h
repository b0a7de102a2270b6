// The command line of kvtrack.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv {

struct RunOptions {
  bool help = false;
  bool version = false;
  std::string script;      // --script FILE: run headless, keys from FILE
  std::string screen_log;  // --screen-log FILE: where snaps go (standard output otherwise)
};

// The options, or nothing with `error` set.
std::optional<RunOptions> parse_run_options(const std::vector<std::string>& args,
                                            std::string* error);

extern const char* const kUsage;

}  // namespace kv
