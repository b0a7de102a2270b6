#include "platform/terminfo.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>

// term.h defines a macro for every capability name; it comes last so that none of them can
// meet a name of ours.
#include <term.h>

namespace kv {
namespace {

std::string string_capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

bool flag_capability(const char* name) {
  return tigetflag(name) > 0;
}

// A locale the system has no data for (LANG=en_US.UTF-8 where it was never generated) cannot be
// set; its name still tells the character set the user's terminal takes.
std::string codeset_of_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string name = value;
    size_t dot = name.find('.');
    if (dot == std::string::npos) return {};
    return name.substr(dot + 1, name.find('@', dot) - dot - 1);
  }
  return {};
}

}  // namespace

std::optional<TerminfoEntry> read_terminfo(const std::string& term) {
  if (term.empty()) return std::nullopt;
  int status = 0;
  // No file descriptor: the entry is only read here; the console asks the terminal's size itself.
  if (setupterm(term.c_str(), -1, &status) != 0 || status != 1) return std::nullopt;
  TerminfoEntry entry;
  entry.cursor_addressing = !string_capability("cup").empty();
  entry.direct_colour = flag_capability("RGB") || flag_capability("Tc");
  entry.f1_key = string_capability("kf1");
  entry.acs_pairs = string_capability("acsc");
  entry.enter_acs = string_capability("smacs");
  entry.exit_acs = string_capability("rmacs");
  entry.enable_acs = string_capability("enacs");
  del_curterm(cur_term);
  return entry;
}

std::string locale_codeset() {
  std::string saved = std::setlocale(LC_CTYPE, nullptr);
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = nl_langinfo(CODESET);
  } else {
    codeset = codeset_of_name();
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return codeset;
}

bool is_utf8_codeset(const std::string& codeset) {
  std::string plain;
  for (char c : codeset)
    if (c != '-') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return plain == "utf8";
}

// The Linux console sends F1 as ESC [ [ A; its shifted function keys are numbered its own way.
TerminalFamily terminal_family_of(const TerminfoEntry& entry) {
  return entry.f1_key == "\x1b[[A" ? TerminalFamily::kLinux : TerminalFamily::kXterm;
}

TerminalFamily terminal_family_from_term(const char* term) {
  auto entry = read_terminfo(term ? term : "");
  return entry ? terminal_family_of(*entry) : TerminalFamily::kXterm;
}

}  // namespace kv
