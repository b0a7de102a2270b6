// The keyboard negotiation at start: the console asks whether the terminal speaks the kitty
// keyboard protocol (CSI ? u) and sends a device attributes request (CSI c) behind it, which every
// terminal answers, so that the answer to the first is known not to be coming once the second is
// in.
#pragma once

#include <string>
#include <string_view>

namespace kv {

constexpr std::string_view kKeyboardQuery = "\x1b[?u\x1b[c";
constexpr std::string_view kKittyPush = "\x1b[>1u";  // report Esc and modified keys unambiguously
constexpr std::string_view kKittyPop = "\x1b[<u";
constexpr std::string_view kModifyOtherKeysOn = "\x1b[>4;2m";
constexpr std::string_view kModifyOtherKeysOff = "\x1b[>4;0m";

struct KeyboardReplies {
  bool kitty = false;       // CSI ? flags u came
  bool attributes = false;  // CSI ? ... c came: no further reply is coming
  std::string keys;         // every other byte, in order: keys typed meanwhile
};

// Sorts what the terminal sent since the query into replies and typed keys.
KeyboardReplies scan_keyboard_replies(std::string_view bytes);

}  // namespace kv
