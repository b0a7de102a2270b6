// kvtrack: the album catalogue program.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/kvtrack.h"
#include "app/run_options.h"
#include "kivotrack_version.h"
#include "platform/headless_console.h"
#include "platform/terminal_console.h"

namespace {

constexpr int kUsageStatus = 2;

std::unique_ptr<kv::Console> headless_console(const kv::RunOptions& o, std::FILE** log) {
  std::string text;
  if (o.script == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    text = ss.str();
  } else {
    std::ifstream in(o.script, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kvtrack: cannot read the script %s\n", o.script.c_str());
      return nullptr;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  kv::ScriptError error;
  auto steps = kv::parse_key_script(text, &error);
  if (!error.message.empty()) {
    std::fprintf(stderr, "kvtrack: %s, line %d: %s\n", o.script.c_str(), error.line,
                 error.message.c_str());
    return nullptr;
  }
  *log = stdout;
  if (!o.screen_log.empty()) {
    *log = std::fopen(o.screen_log.c_str(), "w");
    if (!*log) {
      std::fprintf(stderr, "kvtrack: cannot write the screen log %s\n", o.screen_log.c_str());
      return nullptr;
    }
  }
  return std::make_unique<kv::HeadlessConsole>(std::move(steps), *log);
}

int run(kv::Console& console) {
  try {
    kv::Program program(console);
    kv::KVTRACK(program);
    return 0;
  } catch (const kv::ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = kv::parse_run_options({argv + 1, argv + argc}, &error);
  if (!options) {
    std::fprintf(stderr, "kvtrack: %s\n%s", error.c_str(), kv::kUsage);
    return kUsageStatus;
  }
  if (options->help) {
    std::fputs(kv::kUsage, stdout);
    return 0;
  }
  if (options->version) {
    std::puts("kvtrack " KV_VERSION);
    return 0;
  }
  std::FILE* log = nullptr;
  std::unique_ptr<kv::Console> console;
  if (!options->script.empty()) {
    console = headless_console(*options, &log);
  } else {
    console = kv::make_terminal_console(&error);
    if (!console) std::fprintf(stderr, "kvtrack: %s\n", error.c_str());
  }
  if (!console) return kUsageStatus;
  int status = run(*console);
  console.reset();
  if (log && log != stdout) std::fclose(log);
  return status;
}
