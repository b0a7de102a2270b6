// Key codes of the forms layer: the one table every key source and every field agrees on.
#pragma once

namespace kv::key {

// A character key's code is its code page 437 byte (0x20-0x7E, 0x80-0xFF). The PC glyphs of the
// control range (0x01-0x1F, 0x7F) cannot share codes with the control keys, so they are typed as
// kGlyphBase + byte; char_of_key() gives every character key's byte.
constexpr int kGlyphBase = 0x200;

constexpr int kNone = -1;  // no key (end of input)

// Control keys, numbered by their ASCII code as the PC keyboard reports them.
constexpr int kCtrlA = 1;  // Ctrl-A .. Ctrl-Z are 1 .. 26
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEsc = 27;

// Extended keys.
constexpr int kShiftTab = 271;
constexpr int kCtrlEsc = 279;
constexpr int kCtrlEnter = 280;
constexpr int kHome = 327;
constexpr int kUp = 328;
constexpr int kPageUp = 329;
constexpr int kLeft = 331;
constexpr int kRight = 333;
constexpr int kEnd = 335;
constexpr int kDown = 336;
constexpr int kPageDown = 337;
constexpr int kInsert = 338;
constexpr int kDelete = 339;
constexpr int kF1 = 2049;       // F1 .. F10 are 2049 .. 2058
constexpr int kShiftF1 = 3585;  // Shift-F1 .. Shift-F10 are 3585 .. 3594

// A key the keyboard produced that no field can use (an unknown escape sequence, a character
// that code page 437 lacks): every field answers it with a beep.
constexpr int kUnusable = 0x7FFF;

constexpr int ctrl(char letter) {
  return letter - 'A' + kCtrlA;
}
constexpr int function_key(int n) {
  return kF1 + n - 1;
}
constexpr int shift_function_key(int n) {
  return kShiftF1 + n - 1;
}

// The fallbacks for terminals that cannot report Ctrl-Enter and Ctrl-Esc: Ctrl-J is Ctrl-Enter and
// F10 is Ctrl-Esc. Key sources apply this before handing a key out.
constexpr int apply_fallbacks(int code) {
  if (code == ctrl('J')) return kCtrlEnter;
  if (code == function_key(10)) return kCtrlEsc;
  return code;
}

constexpr bool is_character(int code) {
  return (code >= 0x20 && code <= 0xFF && code != 0x7F) ||
         (code > kGlyphBase && code < kGlyphBase + 0x20) || code == kGlyphBase + 0x7F;
}

// The code page 437 byte of a character key (0 for any other key).
constexpr unsigned char char_of_key(int code) {
  if (!is_character(code)) return 0;
  return static_cast<unsigned char>(code >= kGlyphBase ? code - kGlyphBase : code);
}

// The key that types a code page 437 byte.
constexpr int key_of_char(unsigned char byte) {
  return (byte < 0x20 || byte == 0x7F) ? kGlyphBase + byte : byte;
}

}  // namespace kv::key
