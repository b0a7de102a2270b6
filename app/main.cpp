// kvtrack: the album catalogue program.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/kvtrack.h"
#include "app/run_options.h"
#include "kivotrack_version.h"
#include "platform/file_io.h"
#include "platform/headless_console.h"
#include "platform/printer.h"
#include "platform/program_end.h"
#include "platform/terminal_console.h"

namespace {

// The screen log of --script: standard output or the file named, and whether every snap got there.
class ScreenLog {
 public:
  ~ScreenLog() { close(); }

  bool open(const kv::RunOptions& o) {
    name_ = o.screen_log.empty() ? "on standard output" : o.screen_log;
    if (o.screen_log.empty()) {
      file_ = stdout;
      return true;
    }
    file_ = std::fopen(o.screen_log.c_str(), "w");
    if (file_) return true;
    std::fprintf(stderr, "kvtrack: cannot write the screen log %s: %s\n", name_.c_str(),
                 std::strerror(errno));
    return false;
  }
  std::FILE* file() const { return file_; }

  // Closes the log; false, with a message, when a snap (or the last of its bytes) was lost.
  bool finish(const kv::HeadlessConsole& console) {
    int error = console.log_error();
    if (!close() && error == 0) error = errno != 0 ? errno : EIO;
    if (error == 0) return true;
    std::fprintf(stderr, "kvtrack: cannot write the screen log %s: %s\n", name_.c_str(),
                 std::strerror(error));
    return false;
  }

 private:
  bool close() {
    if (!file_) return true;
    std::FILE* f = file_;
    file_ = nullptr;
    errno = 0;
    if (f == stdout) return std::fflush(f) == 0 && !std::ferror(f);
    bool clean = !std::ferror(f);
    return std::fclose(f) == 0 && clean;
  }

  std::FILE* file_ = nullptr;
  std::string name_;
};

std::unique_ptr<kv::HeadlessConsole> headless_console(const kv::RunOptions& o, ScreenLog& log) {
  auto text = kv::read_key_script_file(o.script);
  if (!text.ok()) {
    std::fprintf(stderr, "kvtrack: cannot read the script %s: %s\n", o.script.c_str(),
                 text.error().message.c_str());
    return nullptr;
  }
  auto steps = kv::parse_key_script(text.value());
  if (!steps.ok()) {
    std::fprintf(stderr, "kvtrack: %s, %s\n", o.script.c_str(), steps.error().told().c_str());
    return nullptr;
  }
  if (!log.open(o)) return nullptr;
  return std::make_unique<kv::HeadlessConsole>(std::move(steps).value(), log.file());
}

struct RunEnd {
  int status = kv::exit_status::kDone;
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
  // Beyond a file-size limit a write fails with EFBIG, which the catalogue answers as a full
  // disk, instead of the signal killing the program with the terminal left raw.
  signal(SIGXFSZ, SIG_IGN);
  auto parsed = kv::parse_run_options({argv + 1, argv + argc});
  if (!parsed.ok()) {
    std::fprintf(stderr, "kvtrack: %s\nTry 'kvtrack --help'.\n", parsed.error().message.c_str());
    return kv::exit_status::kUsage;
  }
  const kv::RunOptions& options = parsed.value();
  if (options.help) {
    std::fputs(kv::kUsage, stdout);
    return kv::exit_status::kDone;
  }
  if (options.version) {
    std::puts("kvtrack " KV_VERSION);
    return kv::exit_status::kDone;
  }
  // Told before the screen takes the terminal, so that it stands on the shell's screen after.
  if (auto warning = kv::printer_timeout_warning()) {
    std::fprintf(stderr, "kvtrack: %s\n", warning->c_str());
  }
  ScreenLog log;
  const kv::HeadlessConsole* script = nullptr;
  std::unique_ptr<kv::Console> console;
  if (!options.script.empty()) {
    auto headless = headless_console(options, log);
    script = headless.get();
    console = std::move(headless);
  } else {
    auto terminal = kv::make_terminal_console();
    if (!terminal.ok()) {
      std::fprintf(stderr, "kvtrack: %s\n", terminal.error().message.c_str());
      return kv::exit_status::kUsage;
    }
    console = std::move(terminal).value();
  }
  if (!console) return kv::exit_status::kUsage;
  RunEnd end = run(*console);
  // A screen log that lost snaps makes a run that would end with 0 end with 2; a stop or a
  // signal keeps its own status.
  if (script && !log.finish(*script) && end.status == kv::exit_status::kDone)
    end.status = kv::exit_status::kUsage;
  console.reset();  // the terminal is put back: what follows is on the user's own screen
  std::fputs(end.stop_report.c_str(), stderr);
  return end.status;
}
