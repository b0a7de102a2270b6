// What the terminal can do, from its terminfo entry (libtinfo), and the character set of the
// user's locale: the terminal console decides from these whether it can show the screen, and how.
#pragma once

#include <optional>
#include <string>

#include "platform/key_decoder.h"

namespace kv {

// The capabilities of a terminfo entry that the terminal console uses; a string the entry does
// not have is empty.
struct TerminfoEntry {
  bool cursor_addressing = false;  // cup: the screen is drawn by placing the cursor
  bool direct_colour = false;      // RGB (or the older Tc): 24-bit colour
  std::string f1_key;              // kf1: what the F1 key sends (the Linux console: ESC [ [ A)
  std::string acs_pairs;           // acsc: the line-drawing set, pairs of VT100 letter and byte
  std::string enter_acs;           // smacs
  std::string exit_acs;            // rmacs
  std::string enable_acs;          // enacs: makes the set available, sent once at the start
};

// The entry of terminal type `term`, or nothing when terminfo has none (or `term` is empty).
std::optional<TerminfoEntry> read_terminfo(const std::string& term);

// The Linux console's key set when the entry's F1 is the console's (ESC [ [ A), else xterm's.
TerminalFamily terminal_family_of(const TerminfoEntry& entry);

// The family of terminal type `term` from its entry; xterm's when terminfo has none.
TerminalFamily terminal_family_from_term(const char* term);

// The character set of the locale the environment asks for (LC_ALL, LC_CTYPE, LANG), e.g.
// "UTF-8" or "ANSI_X3.4-1968". The program's own locale is left as it was.
std::string locale_codeset();

// True for the names glibc and others give UTF-8 ("UTF-8", "utf8", any case).
bool is_utf8_codeset(const std::string& codeset);

}  // namespace kv
