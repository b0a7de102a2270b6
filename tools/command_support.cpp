#include "tools/command_support.h"

#include <unistd.h>

#include <iostream>

#include "data/fatal_stop_lines.h"

namespace kv::tool {

DeviceAction AskingDeviceErrors::disk_fault(const DiskFault& fault) {
  s_.err << "kvtrack-util: ERROR ON DISK " << fault.drive << ": DURING "
         << (fault.writing ? "WRITE" : "READ") << "\nkvtrack-util: GENERAL FAILURE\n";
  if (!isatty(STDIN_FILENO)) throw ProgramEnd{exit_status::kFatalStop};
  for (;;) {
    s_.err << "ACTION: RETRY or ABORT (R/A)? " << std::flush;
    std::string answer;
    if (!std::getline(s_.in, answer)) throw ProgramEnd{exit_status::kFatalStop};
    if (answer == "r" || answer == "R") return DeviceAction::kRetry;
    if (answer == "a" || answer == "A") throw ProgramEnd{exit_status::kFatalStop};
  }
}

void print_stop(const FileError& e, Streams& s, FileIo& io) {
  for (const auto& line : fatal_stop_lines(e, stage::kOpen, io)) {
    s.err << "kvtrack-util: " << line << "\n";
  }
}

int usage_error(const std::string& message, Streams& s) {
  s.err << "kvtrack-util: " << message << "\n"
        << "Try 'kvtrack-util --help'.\n";
  return exit_status::kUsage;
}

void ProgressBar::end() {
  if (s_.progress && shown_ >= 0) s_.err << "\n";
  shown_ = -1;
}

void ProgressBar::at(uint64_t done) {
  if (!s_.progress || total_ == 0) return;
  int percent = static_cast<int>(std::min(done, total_) * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  s_.err << "\r" << what_ << " [" << std::string(percent / 2, '#')
         << std::string(50 - percent / 2, ' ') << "] " << percent << "%" << std::flush;
}

}  // namespace kv::tool
