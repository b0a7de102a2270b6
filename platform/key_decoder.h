// Turns the bytes a terminal sends for the keyboard into the key codes of platform/keys.h.
// Pure: bytes go in with feed(), keys come out of next(); the caller owns the clock and calls
// expire() when no further byte came within the Esc timeout.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Terminals disagree on a few function-key sequences; the Linux console has its own set.
enum class TerminalFamily { kXterm, kLinux };

class KeyDecoder {
 public:
  enum class Status {
    kKey,       // `code` is the next key
    kNeedMore,  // the bytes buffered begin a sequence: wait for more, or expire() after a timeout
    kEmpty,     // nothing buffered
  };
  struct Step {
    Status status;
    int code;
    bool operator==(const Step&) const = default;
  };

  explicit KeyDecoder(TerminalFamily family = TerminalFamily::kXterm) : family_(family) {}

  void feed(std::string_view bytes) { buffer_.append(bytes); }

  // The next key from the bytes fed so far. Terminal replies that arrive late (to the keyboard
  // protocol query or the device attributes request) are dropped, not handed out.
  Step next();

  // No byte followed in time: what is buffered is taken as it stands. A lone Esc byte is the Esc
  // key; the start of a sequence that never finished, or a broken UTF-8 character, is unusable.
  Step expire();

  bool empty() const { return buffer_.empty(); }
  // Drops every byte buffered.
  void clear() { buffer_.clear(); }

 private:
  std::string buffer_;
  TerminalFamily family_;
};

}  // namespace kv
