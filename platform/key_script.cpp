/*
 * Reads the text of a key script and turns it into a list of steps. read_key_script_file() fetches
 * the text within a size limit, and parse_key_script() runs a single-use Parser over it, which
 * stops at the first error and reports its line. Named keys and typed characters both end up as
 * codes of platform/keys.h, so whoever plays the steps needs no knowledge of the script's syntax.
 */
#include "platform/key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace kv {
namespace {

const std::unordered_map<std::string_view, int>& named_keys() {
  // Built on the first call and kept for the rest of the run.
  static const auto* names = [] {
    auto* m = new std::unordered_map<std::string_view, int>{
        {"Enter", key::kEnter},
        {"Esc", key::kEsc},
        {"Tab", key::kTab},
        {"Shift-Tab", key::kShiftTab},
        {"Up", key::kUp},
        {"Down", key::kDown},
        {"Left", key::kLeft},
        {"Right", key::kRight},
        {"Home", key::kHome},
        {"End", key::kEnd},
        {"PageUp", key::kPageUp},
        {"PageDown", key::kPageDown},
        {"Backspace", key::kBackspace},
        {"Delete", key::kDelete},
        {"Insert", key::kInsert},
        {"Space", ' '},
        {"Ctrl-Enter", key::kCtrlEnter},
        {"Ctrl-Esc", key::kCtrlEsc},
    };
    static const char* kF[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    static const char* kShiftF[] = {"Shift-F1", "Shift-F2", "Shift-F3", "Shift-F4", "Shift-F5",
                                    "Shift-F6", "Shift-F7", "Shift-F8", "Shift-F9", "Shift-F10"};
    for (int n = 1; n <= 10; ++n) {
      (*m)[kF[n - 1]] = key::function_key(n);
      (*m)[kShiftF[n - 1]] = key::shift_function_key(n);
    }
    // The map's keys are string_views and own no characters, so these built names need static
    // storage just as the literals above have it.
    static std::string ctrl_names[26];
    for (char c = 'A'; c <= 'Z'; ++c) {
      ctrl_names[c - 'A'] = std::string("Ctrl-") + c;
      (*m)[ctrl_names[c - 'A']] = key::ctrl(c);
    }
    return m;
  }();
  return *names;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Parser {
 public:
  explicit Parser(std::string_view text) : t_(text) {}

  // Moves the steps or the error out of the parser, hence callable on an rvalue only.
  ParseResult<std::vector<ScriptStep>> run() && {
    while (skip_blanks_and_comments()) {
      bool ok = t_[i_] == '"' ? quoted() : word();
      if (!ok) return std::move(error_);
    }
    return std::move(steps_);
  }

 private:
  bool skip_blanks_and_comments() {
    while (i_ < t_.size()) {
      // A comment stops in front of its newline, so that newline is counted here on the next turn.
      if (t_[i_] == '\n') ++line_;
      if (is_space(t_[i_])) {
        ++i_;
      } else if (t_[i_] == '#') {
        while (i_ < t_.size() && t_[i_] != '\n') ++i_;
      } else {
        return true;
      }
    }
    return false;
  }

  bool fail(std::string message) {
    error_ = {line_, std::move(message)};
    return false;
  }

  void type_utf8(std::string_view chars) {
    std::u32string cps;
    cp437::decode_utf8(chars, cps);
    for (char32_t cp : cps) steps_.push_back({false, key_of_typed(cp)});
  }

  // Entered with i_ on the opening quote. No white space is needed after the closing one:
  // "ab"Enter gives three steps.
  bool quoted() {
    ++i_;
    std::string chars;
    while (i_ < t_.size() && t_[i_] != '"') {
      // Skips the backslash only before a quote or another backslash; in front of anything else it
      // is typed as a character itself.
      if (t_[i_] == '\\' && i_ + 1 < t_.size() && (t_[i_ + 1] == '"' || t_[i_ + 1] == '\\')) ++i_;
      if (t_[i_] == '\n') ++line_;
      chars += t_[i_++];
    }
    // The line reported is the one where the text ran out, not the one with the opening quote.
    if (i_ >= t_.size()) return fail("unterminated quoted string");
    ++i_;
    type_utf8(chars);
    return true;
  }

  // A word ends at white space alone, so a quote or # inside it belongs to it: Enter"ab" is one
  // unknown name.
  bool word() {
    size_t start = i_;
    while (i_ < t_.size() && !is_space(t_[i_])) ++i_;
    std::string_view w = t_.substr(start, i_ - start);
    if (w == "snap") {
      steps_.push_back({true, 0});
      return true;
    }
    if (auto code = key_by_name(w)) {
      // The terminal's key decoder applies the same fallbacks, so a scripted F10 arrives as
      // kCtrlEsc and Ctrl-J as kCtrlEnter, as they would from a keyboard.
      steps_.push_back({false, key::apply_fallbacks(*code)});
      return true;
    }
    // Tried after the names; the count is of code points, so a character of several UTF-8 bytes
    // still passes as one key.
    std::u32string cps;
    if (cp437::decode_utf8(w, cps) && cps.size() == 1) {
      steps_.push_back({false, key_of_typed(cps[0])});
      return true;
    }
    return fail("unknown key name \"" + std::string(w) + "\"");
  }

  std::string_view t_;
  ParseError error_;
  size_t i_ = 0;
  int line_ = 1;
  std::vector<ScriptStep> steps_;
};

}  // namespace

// Case counts, and the code is returned before any fallback: F10 gives kF1 + 9 here.
std::optional<int> key_by_name(std::string_view name) {
  auto it = named_keys().find(name);
  if (it == named_keys().end()) return std::nullopt;
  return it->second;
}

int key_of_typed(char32_t cp) {
  auto byte = cp437::from_unicode(cp);
  if (!byte) return key::kUnusable;
  return key::key_of_char(*byte);
}

namespace {

// Why a script file gives no text: no line of it is at fault.
ParseError unreadable(std::string why) {
  return {0, std::move(why)};
}

// The text of an open file.
ParseResult<std::string> read_all(int fd, size_t limit) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return unreadable("is a directory");
  std::string text;
  char chunk[64 << 10];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    // A signal cut the call short before any data came; the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unreadable(std::strerror(errno));
    if (n == 0) return text;
    // Checked before appending, so the text never grows past the limit; a file of exactly `limit`
    // bytes is accepted.
    if (text.size() + static_cast<size_t>(n) > limit) {
      // A limit of whole mebibytes is named in MiB (16 << 20 gives "16 MiB"), any other in bytes.
      return unreadable(limit % (1 << 20) == 0
                            ? "is larger than " + std::to_string(limit >> 20) + " MiB"
                            : "is larger than " + std::to_string(limit) + " bytes");
    }
    text.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

ParseResult<std::string> read_key_script_file(const std::string& path, size_t limit) {
  // Standard input was not opened here, so it is not closed either.
  if (path == "-") return read_all(STDIN_FILENO, limit);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unreadable(std::strerror(errno));
  auto text = read_all(fd, limit);
  close(fd);
  return text;
}

ParseResult<std::vector<ScriptStep>> parse_key_script(std::string_view text) {
  return Parser(text).run();
}

}  // namespace kv
