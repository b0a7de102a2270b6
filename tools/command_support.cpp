#include "tools/command_support.h"

#include <unistd.h>

#include <cerrno>

#include <iostream>

#include "data/fatal_stop_lines.h"
#include "engine/file_sharing.h"
#include "platform/device_error_prompt.h"
#include "platform/os_error.h"

namespace kv::tool {

DeviceAction AskingDeviceErrors::disk_fault(const DiskFault& fault) {
  // A reader that holds on keeps a writer of kvtrack-util from writing: told as the catalogue in
  // use by another writer is told, and the command ends with nothing written.
  if (fault.condition == DiskCondition::kInUse) {
    s_.err << "kvtrack-util: the catalogue is in use by "
           << (fault.process > 0 ? process_named(fault.process) : "another program that reads it")
           << "; try again when it ends\n";
    throw ProgramEnd{exit_status::kInUse};
  }
  for (const auto& line : describe(fault)) s_.err << "kvtrack-util: " << line << "\n";
  if (!may_ask_ || !isatty(STDIN_FILENO)) throw ProgramEnd{exit_status::kFatalStop};
  for (;;) {
    s_.err << "ACTION: RETRY or ABORT (R/A)? " << std::flush;
    std::string answer;
    if (!std::getline(s_.in, answer)) throw ProgramEnd{exit_status::kFatalStop};
    if (answer == "r" || answer == "R") return DeviceAction::kRetry;
    if (answer == "a" || answer == "A") throw ProgramEnd{exit_status::kFatalStop};
  }
}

int print_stop(const FileError& e, Streams& s, FileIo& io) {
  if (e.fault == FileFault::kInUse) {
    s.err << "kvtrack-util: the catalogue is in use by " << holder_named(e.detail)
          << "; try again when it ends\n";
    return exit_status::kInUse;
  }
  if (e.fault == FileFault::kBusy) {
    s.err << "kvtrack-util: the catalogue is busy: " << holder_named(e.detail)
          << " kept it for more than " << kReaderPatienceMs / 1000 << " seconds; try again\n";
    return exit_status::kInUse;
  }
  if (e.fault == FileFault::kNewerVersion) {
    s.err << "kvtrack-util: " << e.path << " was written by a newer KIVOTRACK (" << e.detail
          << "); it is left as it is\n";
    return exit_status::kFatalStop;
  }
  // A write refused for want of room or of permission, a path that is none, is told in plain
  // words first, with the file: no two are ever told one for the other.
  if (const std::string words = os_error_words(e.os_error);
      e.fault == FileFault::kOs && !words.empty()) {
    s.err << "kvtrack-util: " << io.full_path(e.path) << ": " << words << "\n";
  }
  for (const auto& line : fatal_stop_lines(e, stage::kOpen, io)) {
    s.err << "kvtrack-util: " << line << "\n";
  }
  return exit_status::kFatalStop;
}

int usage_error(const std::string& message, Streams& s) {
  s.err << "kvtrack-util: " << message << "\n"
        << "Try 'kvtrack-util --help'.\n";
  return exit_status::kUsage;
}

std::string broken_after_commas(std::string_view list, size_t column, size_t after, size_t width) {
  std::string out;
  size_t at = column;
  for (size_t start = 0; start < list.size();) {
    const size_t comma = list.find(',', start);
    const size_t end = comma == std::string_view::npos ? list.size() : comma + 1;
    // The last name must also leave room for `after`. With column 10, width 20 and after 3,
    // "abc,defg" reaches 14 after "abc,"; "defg" needs 4 + 3, and 21 passes 20, so it starts a new
    // line.
    const size_t needed = (end - start) + (end == list.size() ? after : 0);
    // A name too long for a whole line stays where it is at `column`, since a break there would
    // only leave an empty line.
    if (at > column && at + needed > width) {
      out += '\n';
      out.append(column, ' ');
      at = column;
    }
    out += list.substr(start, end - start);
    at += end - start;
    start = end;
  }
  return out;
}

std::string synopsis_wrapped(std::string_view prefix, std::string_view synopsis, size_t indent,
                             size_t width) {
  std::string out(prefix);
  size_t at = prefix.size();
  bool first = true;
  for (size_t start = 0; start < synopsis.size();) {
    size_t end = start;
    for (int depth = 0; end < synopsis.size() && (depth > 0 || synopsis[end] != ' '); ++end) {
      depth += synopsis[end] == '[' ? 1 : synopsis[end] == ']' ? -1 : 0;
    }
    const std::string_view word = synopsis.substr(start, end - start);
    if (!first && at + 1 + word.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      at = indent;
    } else if (!first) {
      out += ' ';
      ++at;
    }
    out += word;
    at += word.size();
    first = false;
    start = synopsis.find_first_not_of(' ', end);
    if (start == std::string_view::npos) break;
  }
  return out;
}

void ProgressBar::end() {
  if (s_.bar && shown_ >= 0) *s_.bar << "\n";
  shown_ = -1;
}

void ProgressBar::at(uint64_t done) {
  if (!s_.bar || total_ == 0) return;
  int percent = static_cast<int>(std::min(done, total_) * 100 / total_);
  if (percent == shown_) return;
  shown_ = percent;
  *s_.bar << "\r" << what_ << " [" << std::string(percent / 2, '#')
          << std::string(50 - percent / 2, ' ') << "] " << percent << "%" << std::flush;
}

}  // namespace kv::tool
