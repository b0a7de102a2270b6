#include "platform/printer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/printer_channel.h"
#include "platform/program_end.h"

namespace kv {

ParseResult<std::chrono::milliseconds> printer_timeout(std::string_view variable) {
  constexpr long kMaxMs = 24L * 60 * 60 * 1000;
  constexpr size_t kMaxWholeDigits = 5;  // 86400 seconds
  const ParseError out_of_range{0, "is out of range (more than 0, at most 86400 seconds)"};
  const size_t point = variable.find('.');
  const std::string_view whole = variable.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : variable.substr(point + 1);
  auto digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) {
    return ParseError{0, "is not a number of seconds"};
  }
  if (whole.size() > kMaxWholeDigits) return out_of_range;
  long ms = 0;
  for (char c : whole) ms = ms * 10 + (c - '0');
  ms *= 1000;
  long scale = 100;
  for (char c : fraction.substr(0, 3)) {  // what lies past the millisecond counts for nothing
    ms += (c - '0') * scale;
    scale /= 10;
  }
  if (ms <= 0 || ms > kMaxMs) return out_of_range;
  return std::chrono::milliseconds(ms);
}

std::chrono::milliseconds printer_timeout_from_environment() {
  const char* value = std::getenv(kPrinterTimeoutVariable);
  if (!value) return kDefaultPrinterTimeout;
  auto timeout = printer_timeout(value);
  return timeout.ok() ? timeout.value() : kDefaultPrinterTimeout;
}

std::optional<std::string> printer_timeout_warning() {
  const char* value = std::getenv(kPrinterTimeoutVariable);
  if (!value) return std::nullopt;
  auto timeout = printer_timeout(value);
  if (timeout.ok()) return std::nullopt;
  return std::string(kPrinterTimeoutVariable) + "=" + value + " " + timeout.error().message +
         "; the printer timeout is the default, " +
         std::to_string(kDefaultPrinterTimeout.count() / 1000) + " seconds";
}

PrinterCondition printer_condition(int os_error) {
  return os_error == ENOSPC || os_error == EDQUOT ? PrinterCondition::kOutOfPaper
                                                  : PrinterCondition::kOffLine;
}

DevicePrinter::DevicePrinter(PrinterTarget target, DeviceErrors& errors,
                             std::chrono::milliseconds timeout)
    : target_(std::move(target)),
      errors_(errors),
      channel_(target_.kind->channel(target_, timeout)) {}

// The run ends with sections not yet handed over (ABORT at a disk prompt in the middle of a
// listing): they are delivered as they stand, without a prompt, as the run is over; a fault or an
// end signal drops them.
DevicePrinter::~DevicePrinter() {
  if (pending_.empty()) return;
  try {
    size_t written = 0;
    deliver(pending_, written);
  } catch (const ProgramEnd&) {
  }
}

void DevicePrinter::open() {
  job_.clear();
  pending_.clear();
  section_ends_.clear();
}

void DevicePrinter::write(std::string_view section) {
  if (section.empty()) return;
  pending_.append(section);
  section_ends_.push_back(pending_.size());
  if (pending_.size() >= kBatchBytes) flush();
}

// Delivers the pending sections. A fault belongs to the section holding the first byte that did
// not arrive: RETRY goes on from that byte, IGNORE from the start of the next section.
void DevicePrinter::flush() {
  // Also when ABORT or an end signal leaves the loop: nothing of this batch is handed over twice.
  struct Clear {
    DevicePrinter& printer;
    ~Clear() {
      printer.pending_.clear();
      printer.section_ends_.clear();
    }
  } clear{*this};
  const bool replays = target_.kind->replays_the_whole_job;
  size_t at = 0;
  size_t section = 0;
  while (at < pending_.size()) {
    size_t written = 0;
    int error = deliver(std::string_view(pending_).substr(at), written);
    if (replays) job_.append(pending_, at, written);
    at += written;
    if (error == 0 || !resolved(error)) continue;
    while (section_ends_[section] <= at) ++section;
    at = section_ends_[section];
  }
}

void DevicePrinter::close() {
  flush();
  int error = channel_->is_open() ? channel_->close() : 0;
  while (!resolved(error)) {
    size_t nothing = 0;
    error = deliver({}, nothing);
    if (error == 0) error = channel_->close();
  }
  job_.clear();
}

// Opens the target when it is not open (one that replays the job is first given what this listing
// has sent so far) and writes the rest of the section. A target that faulted is closed, so that
// RETRY reopens it: a device plugged in again is a new device, a file keeps what it was given, a
// command starts again.
int DevicePrinter::deliver(std::string_view section, size_t& written) {
  int error = 0;
  if (!channel_->is_open()) {
    error = channel_->open();
    if (error != 0) return error;
    if (target_.kind->replays_the_whole_job) {
      written = 0;
      size_t replayed = 0;
      error = channel_->write(job_, replayed);
    }
  }
  if (error == 0) error = channel_->write(section, written);
  if (error != 0) channel_->abandon();
  return error;
}

// True when the write is done with: it succeeded, or the user chose IGNORE.
bool DevicePrinter::resolved(int error) {
  if (error == 0) return true;
  return errors_.printer_fault(printer_condition(error)) == DeviceAction::kIgnore;
}

}  // namespace kv
