// kvtrack: the album catalogue program.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/kvtrack.h"
#include "app/run_options.h"
#include "platform/file_io.h"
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

struct RunEnd {
  int status = 0;
  std::string stop_report;  // for the terminal's own screen, once the console has gone
};

// The catalogue is the current directory's; every file is closed before the objects go, so a
// failure of that last close still shows and sets the status.
RunEnd run(kv::Console& console) {
  kv::Program program(console, kv::system_file_io(), ".");
  RunEnd end;
  end.status = kv::run_kvtrack(program);
  end.stop_report = program.fatal_stop.report();
  return end;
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
    std::puts("kvtrack 1.0.0");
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
  RunEnd end = run(*console);
  console.reset();  // the terminal is put back: what follows is on the user's own screen
  if (log && log != stdout) std::fclose(log);
  std::fputs(end.stop_report.c_str(), stderr);
  return end.status;
}
