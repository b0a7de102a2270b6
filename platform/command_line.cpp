#include "platform/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <optional>

namespace kv {
namespace {

// getopt_long's answer for a long option without a short form: its index in the table past
// every character a short option could be.
constexpr int kLongOnly = 256;

// The words as getopt_long reads them: a vector of char* with a program name before them and a
// null pointer after.
class Argv {
 public:
  explicit Argv(const std::vector<std::string>& words) : words_(words) {
    words_.insert(words_.begin(), "");
    for (std::string& w : words_) pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return pointers_.data(); }
  std::string_view word(int i) const { return pointers_[static_cast<size_t>(i)]; }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

class Reader {
 public:
  Reader(const OptionTable& table, const std::vector<std::string>& words)
      : table_(table),
        argv_(words),
        short_options_(table.stops_at_operand ? "+:" : "-:") {  // in order; a missing value is ':'
    for (size_t i = 0; i < table.options.size(); ++i) {
      const Option& o = table.options[i];
      int code = o.letter != 0 ? o.letter : kLongOnly + static_cast<int>(i);
      long_options_.push_back(
          {o.name, o.takes_value() ? required_argument : no_argument, nullptr, code});
      if (o.letter != 0) short_options_.append(1, o.letter).append(o.takes_value() ? ":" : "");
    }
    long_options_.push_back({});
  }

  ParseResult<GivenOptions> read() {
    optind = 0;  // getopt_long starts afresh, as for a new program
    opterr = 0;  // its refusals are told in this program's words
    for (;;) {
      long_index_ = -1;
      int code = getopt_long(argv_.argc(), argv_.argv(), short_options_.c_str(),
                             long_options_.data(), &long_index_);
      if (code == -1) break;
      if (auto error = take(code)) return *error;
    }
    for (int i = optind; i < argv_.argc(); ++i) given_.operands.emplace_back(argv_.word(i));
    if (auto error = count_operands()) return *error;
    return given_;
  }

 private:
  std::optional<ParseError> take(int code) {
    if (code == 1) {  // an operand, in its place among the options
      given_.operands.push_back(optarg);
      return std::nullopt;
    }
    if (code == '?') return refusal_of_unknown();
    if (code == ':') return refusal_of_missing_value();
    const Option& option = *option_of(code);
    const bool is_long = long_index_ >= 0;
    if (is_long && !written_out(option, option_word())) return unknown(option_word());
    std::string value = option.takes_value() ? optarg : "";
    if (!option.choices.empty() &&
        std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end()) {
      return ParseError{0, as_written(option, is_long) + " " + wanted(option)};
    }
    given_.options.push_back({option.name, std::move(value)});
    return std::nullopt;
  }

  // getopt_long's '?': an unknown short option (optopt), an unknown or ambiguous long one
  // (optopt 0), or a long one given a value it does not take (optopt its code). The word of a
  // long one is the last word read.
  std::optional<ParseError> refusal_of_unknown() const {
    const std::string_view word = argv_.word(optind - 1);
    const Option* option = optopt != 0 ? option_of(optopt) : nullptr;
    if (optopt != 0 && !option) {
      return unknown(std::string("-").append(1, static_cast<char>(optopt)));
    }
    if (!option || !written_out(*option, word)) return unknown(word);
    return ParseError{0, as_written(*option, true) + " takes no value"};
  }

  // getopt_long's ':': the option (optopt) is the last word read, or ends it.
  std::optional<ParseError> refusal_of_missing_value() const {
    const std::string_view word = argv_.word(optind - 1);
    const Option& option = *option_of(optopt);
    const bool is_long = word.substr(0, 2) == "--";
    if (is_long && !written_out(option, word)) return unknown(word);
    return ParseError{0, as_written(option, is_long) + " " + wanted(option)};
  }

  ParseError unknown(std::string_view word) const {
    std::string message = "unknown option " + std::string(word.substr(0, word.find('=')));
    if (table_.operand && !table_.stops_at_operand) {
      message += std::string(" (put -- before a ") + table_.operand + " that begins with -)";
    }
    return {0, message};
  }

  std::optional<ParseError> count_operands() const {
    const std::vector<std::string>& operands = given_.operands;
    if (table_.stops_at_operand) return std::nullopt;
    if (operands.size() < table_.min_operands) {
      return ParseError{0, std::string("missing ") + table_.operand};
    }
    if (operands.size() > table_.max_operands) {
      std::string message = "unexpected argument " + operands[table_.max_operands];
      if (table_.operand_note) message += std::string(" (") + table_.operand_note + ")";
      return ParseError{0, message};
    }
    return std::nullopt;
  }

  const Option* option_of(int code) const {
    for (size_t i = 0; i < table_.options.size(); ++i) {
      const Option& o = table_.options[i];
      if (code == (o.letter != 0 ? o.letter : kLongOnly + static_cast<int>(i))) return &o;
    }
    return nullptr;
  }

  // The word of the long option getopt_long has just read: the one before its value when the
  // value was the next word.
  std::string_view option_word() const {
    bool value_apart = optarg != nullptr && optarg == argv_.word(optind - 1).data();
    return argv_.word(optind - (value_apart ? 2 : 1));
  }

  // A long option spelled out in full: "--verb" for --verbose is refused.
  static bool written_out(const Option& option, std::string_view word) {
    std::string_view name = word.substr(2, word.find('=') - 2);
    return name == option.name;
  }

  static std::string as_written(const Option& option, bool is_long) {
    // Appended to, not "--" + name: g++ 12 at -O3 takes the latter for an overlapping copy.
    return is_long ? std::string("--").append(option.name)
                   : std::string("-").append(1, option.letter);
  }

  static std::string wanted(const Option& option) {
    if (option.choices.empty()) return std::string("needs ") + option.value;
    std::string choices;
    for (size_t i = 0; i < option.choices.size(); ++i) {
      if (i > 0) choices += i + 1 == option.choices.size() ? " or " : ", ";
      choices += option.choices[i];
    }
    return "takes " + choices;
  }

  const OptionTable& table_;
  Argv argv_;
  std::string short_options_;
  std::vector<option> long_options_;
  GivenOptions given_;
  int long_index_ = -1;  // the table's option getopt_long has just read by its long name
};

}  // namespace

bool GivenOptions::has(const std::string& name) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const Given& g) { return g.name == name; });
}

std::string GivenOptions::value(const std::string& name, const std::string& otherwise) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->name == name) return it->value;
  }
  return otherwise;
}

ParseResult<GivenOptions> read_command_line(const OptionTable& table,
                                            const std::vector<std::string>& words) {
  return Reader(table, words).read();
}

}  // namespace kv
