#include "platform/key_decoder.h"

#include <array>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace kv {
namespace {

constexpr char kEscByte = 0x1B;
constexpr int kIgnored = -2;  // a terminal reply, not a key
// A sequence longer than this without its final byte is garbage; it is dropped whole.
constexpr size_t kMaxSequence = 64;

// Modifier bits of the "1 + bits" modifier parameter (xterm and kitty agree on the low bits;
// 2 is Alt, which changes no key of ours).
constexpr int kShift = 1;
constexpr int kCtrl = 4;
constexpr int kLockBits = 64 | 128;  // Caps Lock and Num Lock change no key of ours

struct Parsed {
  size_t consumed;  // 0: incomplete, more bytes needed
  int code;
};

Parsed incomplete() {
  return {0, key::kNone};
}

int modifier_bits(const std::vector<int>& params, size_t index) {
  if (index >= params.size() || params[index] < 1) return 0;
  return (params[index] - 1) & ~kLockBits;
}

// A key that the terminal reports as a character code plus modifiers (kitty's CSI code;mods u
// and xterm's modifyOtherKeys CSI 27;mods;code ~).
int modified_key(int code, int bits) {
  if (bits & ~(kShift | kCtrl)) return key::kUnusable;  // Alt, Super and the like: no such key
  bool ctrl = (bits & kCtrl) != 0;
  bool shift = (bits & kShift) != 0;
  switch (code) {
    case 13:
      return ctrl ? key::kCtrlEnter : key::kEnter;
    case 27:
      return ctrl ? key::kCtrlEsc : key::kEsc;
    case 9:
      if (ctrl) return key::kUnusable;
      return shift ? key::kShiftTab : key::kTab;
    case 8:
    case 127:
      return key::kBackspace;
    default:
      break;
  }
  if (code >= 'a' && code <= 'z') {
    if (ctrl) return key::ctrl(static_cast<char>(code - 'a' + 'A'));
    return shift ? code - 'a' + 'A' : code;
  }
  if (code >= 'A' && code <= 'Z') return ctrl ? key::ctrl(static_cast<char>(code)) : code;
  if (ctrl) return key::kUnusable;
  if (code >= 0x20 && code < 0x7F) return code;
  if (code < 0x80) return key::kUnusable;
  auto byte = cp437::from_unicode(static_cast<char32_t>(code));
  return byte ? key::key_of_char(*byte) : key::kUnusable;
}

int function_key_with(int n, int bits) {
  if (bits == 0) return key::function_key(n);
  if (bits == kShift) return key::shift_function_key(n);
  return key::kUnusable;
}

int navigation_key(char final_byte) {
  switch (final_byte) {
    case 'A':
      return key::kUp;
    case 'B':
      return key::kDown;
    case 'C':
      return key::kRight;
    case 'D':
      return key::kLeft;
    case 'H':
      return key::kHome;
    case 'F':
      return key::kEnd;
    default:
      return key::kNone;
  }
}

// CSI n ~ keys. A number that both families use the same way comes first; the shifted function
// keys follow per family (xterm's VT220 keyboard and rxvt send Shift-F1 as 23~, the Linux
// console as 25~).
struct TildeKey {
  int number;
  int code;
};
constexpr std::array<TildeKey, 18> kTildeKeys = {{{1, key::kHome},
                                                  {7, key::kHome},
                                                  {4, key::kEnd},
                                                  {8, key::kEnd},
                                                  {2, key::kInsert},
                                                  {3, key::kDelete},
                                                  {5, key::kPageUp},
                                                  {6, key::kPageDown},
                                                  {11, key::kF1},
                                                  {12, key::kF1 + 1},
                                                  {13, key::kF1 + 2},
                                                  {14, key::kF1 + 3},
                                                  {15, key::kF1 + 4},
                                                  {17, key::kF1 + 5},
                                                  {18, key::kF1 + 6},
                                                  {19, key::kF1 + 7},
                                                  {20, key::kF1 + 8},
                                                  {21, key::kF1 + 9}}};
constexpr std::array<int, 10> kXtermShiftedF = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
constexpr std::array<int, 8> kLinuxShiftedF = {25, 26, 28, 29, 31, 32, 33, 34};

template <size_t N>
int find_shifted(const std::array<int, N>& table, int number) {
  for (size_t i = 0; i < N; ++i)
    if (table[i] == number) return key::shift_function_key(static_cast<int>(i) + 1);
  return key::kNone;
}

int tilde_key(int number, int bits, TerminalFamily family) {
  int code = key::kNone;
  for (const auto& k : kTildeKeys)
    if (k.number == number) code = k.code;
  if (code >= key::kF1 && code <= key::function_key(10))
    return function_key_with(code - key::kF1 + 1, bits);
  if (code != key::kNone) return code;  // modified navigation keys act as the plain key
  int shifted = family == TerminalFamily::kLinux ? find_shifted(kLinuxShiftedF, number)
                                                 : find_shifted(kXtermShiftedF, number);
  if (shifted != key::kNone && bits == 0) return shifted;
  return key::kUnusable;
}

std::vector<int> parse_params(std::string_view text) {
  std::vector<int> params;
  int value = -1;
  bool in_sub = false;
  for (char c : text) {
    if (c == ';') {
      params.push_back(value);
      value = -1;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;  // kitty's alternate key codes: only the first value counts
    } else if (c >= '0' && c <= '9' && !in_sub) {
      value = value < 0 ? 0 : value;
      if (value < 1000000) value = value * 10 + (c - '0');
    }
  }
  params.push_back(value);
  return params;
}

int param(const std::vector<int>& params, size_t index, int fallback) {
  return index < params.size() && params[index] >= 0 ? params[index] : fallback;
}

int decode_csi(std::string_view body, char final_byte, TerminalFamily family) {
  char marker = body.empty() ? 0 : body.front();
  if (marker == '?' || marker == '>' || marker == '<' || marker == '=') {
    if (marker == '?' && (final_byte == 'u' || final_byte == 'c')) return kIgnored;
    return key::kUnusable;
  }
  for (char c : body)
    if (c >= 0x20 && c <= 0x2F) return key::kUnusable;  // intermediates: no key uses them
  std::vector<int> params = parse_params(body);
  int bits = modifier_bits(params, 1);
  if (int nav = navigation_key(final_byte); nav != key::kNone) return nav;
  if (final_byte >= 'P' && final_byte <= 'S') return function_key_with(final_byte - 'P' + 1, bits);
  if (final_byte == 'Z') return key::kShiftTab;
  if (final_byte == 'u') return modified_key(param(params, 0, 0), bits);
  if (final_byte == '~') {
    int number = param(params, 0, 0);
    if (number == 27 && params.size() >= 3)
      return modified_key(param(params, 2, 0), modifier_bits(params, 1));
    return tilde_key(number, bits, family);
  }
  return key::kUnusable;
}

bool is_param_byte(unsigned char b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate_byte(unsigned char b) {
  return b >= 0x20 && b <= 0x2F;
}
bool is_final_byte(unsigned char b) {
  return b >= 0x40 && b <= 0x7E;
}

// ESC [ ... final. The Linux console's F1-F5 are ESC [ [ A to E.
Parsed parse_csi(std::string_view buf, TerminalFamily family) {
  if (buf.size() < 3) return incomplete();
  if (buf[2] == '[') {
    if (buf.size() < 4) return incomplete();
    char c = buf[3];
    return {4, (c >= 'A' && c <= 'E') ? key::function_key(c - 'A' + 1) : key::kUnusable};
  }
  for (size_t i = 2; i < buf.size(); ++i) {
    auto b = static_cast<unsigned char>(buf[i]);
    if (is_param_byte(b) || is_intermediate_byte(b)) {
      if (i + 1 >= kMaxSequence) return {i + 1, key::kUnusable};
      continue;
    }
    if (is_final_byte(b)) return {i + 1, decode_csi(buf.substr(2, i - 2), buf[i], family)};
    return {i, key::kUnusable};  // a control or non-ASCII byte breaks the sequence off
  }
  return incomplete();
}

int ss3_key(char final_byte, int bits) {
  if (int nav = navigation_key(final_byte); nav != key::kNone) return nav;
  if (final_byte >= 'P' && final_byte <= 'S') return function_key_with(final_byte - 'P' + 1, bits);
  if (final_byte == 'M') return key::kEnter;
  // The keypad in application mode.
  static constexpr std::string_view kKeypadFinals = "pqrstuvwxyjkmnoX";
  static constexpr std::string_view kKeypadChars = "0123456789*+-./=";
  size_t at = kKeypadFinals.find(final_byte);
  return at == std::string_view::npos ? key::kUnusable : kKeypadChars[at];
}

// ESC O final, some terminals with a modifier between (ESC O 2 P is Shift-F1).
Parsed parse_ss3(std::string_view buf) {
  for (size_t i = 2; i < buf.size(); ++i) {
    auto b = static_cast<unsigned char>(buf[i]);
    if ((b >= '0' && b <= '9') || b == ';') {
      if (i + 1 >= kMaxSequence) return {i + 1, key::kUnusable};
      continue;
    }
    if (is_final_byte(b)) {
      std::vector<int> params = parse_params(buf.substr(2, i - 2));
      return {i + 1, ss3_key(buf[i], modifier_bits(params, params.size() - 1))};
    }
    return {i, key::kUnusable};
  }
  return incomplete();
}

Parsed parse_escape(std::string_view buf, TerminalFamily family) {
  if (buf.size() < 2) return incomplete();
  auto second = static_cast<unsigned char>(buf[1]);
  if (second == '[') return parse_csi(buf, family);
  if (second == 'O') return parse_ss3(buf);
  if (second >= 0x20 && second < 0x7F) return {2, key::kUnusable};  // an Alt chord
  return {1, key::kEsc};                                            // Esc, then a key of its own
}

size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Parsed parse_utf8(std::string_view buf) {
  size_t length = utf8_length(static_cast<unsigned char>(buf[0]));
  if (length == 0) return {1, key::kUnusable};
  for (size_t i = 1; i < length; ++i) {
    if (i >= buf.size()) return incomplete();
    if ((static_cast<unsigned char>(buf[i]) & 0xC0) != 0x80) return {i, key::kUnusable};
  }
  std::u32string cps;
  if (!cp437::decode_utf8(buf.substr(0, length), cps) || cps.size() != 1)
    return {length, key::kUnusable};
  auto byte = cp437::from_unicode(cps[0]);
  return {length, byte ? key::key_of_char(*byte) : key::kUnusable};
}

int control_key(unsigned char b) {
  if (b == 0x7F) return key::kBackspace;
  if (b >= 1 && b <= 26) return b;  // Ctrl-A .. Ctrl-Z, Backspace, Tab, Enter among them
  return key::kUnusable;            // Ctrl-@, Ctrl-\ and the like
}

Parsed parse(std::string_view buf, TerminalFamily family) {
  auto first = static_cast<unsigned char>(buf[0]);
  if (first == kEscByte) return parse_escape(buf, family);
  if (first >= 0x80) return parse_utf8(buf);
  if (first < 0x20 || first == 0x7F) return {1, control_key(first)};
  return {1, first};
}

}  // namespace

KeyDecoder::Step KeyDecoder::next() {
  while (!buffer_.empty()) {
    Parsed p = parse(buffer_, family_);
    if (p.consumed == 0) return {Status::kNeedMore, key::kNone};
    buffer_.erase(0, p.consumed);
    if (p.code != kIgnored) return {Status::kKey, key::apply_fallbacks(p.code)};
  }
  return {Status::kEmpty, key::kNone};
}

KeyDecoder::Step KeyDecoder::expire() {
  Step step = next();
  if (step.status != Status::kNeedMore) return step;
  int code = buffer_ == std::string(1, kEscByte) ? key::kEsc : key::kUnusable;
  buffer_.clear();
  return {Status::kKey, code};
}

}  // namespace kv
