// The command lines of both programs, each part read against a table of the options it takes:
// `--name VALUE` and `--name=VALUE` alike, a short form where the table gives one (`-C DIR`,
// `-CDIR`), options and operands in any order, "--" ending the options, a lone "-" an operand
// (standard input, or a file so named). Read with getopt_long, whose GNU forms users know (and
// which keeps its place in the C library: one command line is read at a time); a long name must
// be written out in full, so that an option added later cannot change what an abbreviation in a
// user's script meant.
#pragma once

#include <string>
#include <vector>

#include "platform/parse_result.h"

namespace kv {

struct Option {
  const char* name;  // the long name, without "--"
  char letter = 0;   // the short name; 0 for none
  // What the value is, in words ("a file name"), for the refusal of a missing one; nullptr for an
  // option that takes no value (or takes one of `choices`).
  const char* value = nullptr;
  std::vector<std::string> choices = {};  // the values it takes, when they are few

  bool takes_value() const { return value != nullptr || !choices.empty(); }
};

// What one part of a command line takes: a program's own options, or a command's.
struct OptionTable {
  std::vector<Option> options = {};
  const char* operand = nullptr;  // the name of its operands ("FILE", "TEXT"); nullptr: none
  size_t min_operands = 0;
  size_t max_operands = 0;
  const char* operand_note = nullptr;  // added to the refusal of an operand too many
  // The first operand ends the options: it and every word after it are operands, unread (a
  // program's command and the command's own words).
  bool stops_at_operand = false;
};

// The options given, in their order, and the operands.
struct GivenOptions {
  struct Given {
    std::string name;  // the long name
    std::string value;
    bool operator==(const Given&) const = default;
  };
  std::vector<Given> options;
  std::vector<std::string> operands;

  bool has(const std::string& name) const;
  // The value given last to `name`; `otherwise` when it was not given.
  std::string value(const std::string& name, const std::string& otherwise = "") const;

  bool operator==(const GivenOptions&) const = default;
};

// The words (the program's name not among them) read against `table`, or the one thing wrong
// with them, for the caller to put after its program's (and command's) name: an unknown option,
// a missing value or one not among the choices, a value given to an option that takes none,
// operands missing or too many.
ParseResult<GivenOptions> read_command_line(const OptionTable& table,
                                            const std::vector<std::string>& words);

}  // namespace kv
