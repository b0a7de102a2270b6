// What every command of kvtrack-util shares: how a disk fault is asked about, how a stop ends
// the command, and the progress bar.
#pragma once

#include <string>
#include <string_view>

#include "engine/file_error.h"
#include "platform/device_error.h"
#include "platform/file_io.h"
#include "platform/program_end.h"
#include "tools/commands.h"

namespace kv::tool {

// A disk fault: asked on the terminal when there is one (and standard input is not what the
// command reads), else the run ends. A catalogue that a reader holds on to while the command
// must write ends it with exit_status::kInUse and the one line that a catalogue in use gets.
class AskingDeviceErrors : public DeviceErrors {
 public:
  explicit AskingDeviceErrors(Streams& s, bool may_ask = true) : s_(s), may_ask_(may_ask) {}
  DeviceAction disk_fault(const DiskFault& fault) override;
  DeviceAction printer_fault(PrinterCondition) override {
    throw ProgramEnd{exit_status::kFatalStop};
  }

 private:
  Streams& s_;
  bool may_ask_;
};

// Runs a command, turning the end of the run (ABORT at a disk prompt) into its exit status.
template <typename Body>
int guarded(Body body) {
  try {
    return body();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

// The lines a stop shows, on standard error, and the exit status it gives: a catalogue in use or
// busy is told in one line (exit_status::kInUse), anything else as the program's stop window
// tells it (exit_status::kFatalStop).
int print_stop(const FileError& e, Streams& s, FileIo& io);

// A bad command line: the message and where to find help, on standard error; the exit status.
int usage_error(const std::string& message, Streams& s);

// A list of comma-separated names (a CSV header) set in a usage text that starts it in column
// `column`: broken after a comma, each new line indented to `column`, wherever a line would pass
// `width` columns; `after` is the length of what follows the list on its last line. The
// header grows with the record, and the usage stays within a terminal's width.
std::string broken_after_commas(std::string_view list, size_t column, size_t after,
                                size_t width = 80);

// A command's synopsis ("import [--from kivotrack|discogs] ... FILE.csv|-") after `prefix`, broken
// between two words where a line would pass `width` columns, each new line indented by `indent`;
// a word in brackets ("[--order name|record]") is never broken.
std::string synopsis_wrapped(std::string_view prefix, std::string_view synopsis, size_t indent,
                             size_t width = 80);

// A bar on standard error, drawn only when it is a terminal.
class ProgressBar {
 public:
  ProgressBar(Streams& s, std::string what, uint64_t total)
      : s_(s), what_(std::move(what)), total_(total) {}
  ~ProgressBar() { end(); }
  void at(uint64_t done);
  // Ends the bar's line, so that what is written next starts a line of its own; the bar is
  // drawn again below it at the next step.
  void end();

 private:
  Streams& s_;
  std::string what_;
  uint64_t total_;
  int shown_ = -1;
};

}  // namespace kv::tool
