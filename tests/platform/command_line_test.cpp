// Command lines read against option tables: every form a user may write, and what is refused
// with the words of its refusal. The programs' own tables are tried through the binaries
// (tests/tools/kvtrack_util_test.cpp, tests/app/script_mode_test.cpp).
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kv {
namespace {

// A command with every kind of option: a flag, a value, a choice, short forms with and without a
// value, and up to two FILEs.
const OptionTable kCommand = {
    .options = {{.name = "verbose", .letter = 'v'},
                {.name = "dry-run"},
                {.name = "pdf", .value = "a file name"},
                {.name = "order", .choices = {"name", "record"}},
                {.name = "from", .choices = {"kivotrack", "discogs", "other"}},
                {.name = "directory", .letter = 'C', .value = "a directory"}},
    .operand = "FILE",
    .min_operands = 1,
    .max_operands = 2,
    .operand_note = "two at most",
};

// A program's own options before its command: the command and all after it are left unread.
const OptionTable kProgram = {
    .options = {{.name = "help", .letter = 'h'},
                {.name = "version"},
                {.name = "directory", .letter = 'C', .value = "a directory"}},
    .operand = "COMMAND",
    .stops_at_operand = true,
};

// What was read, as one line: the options with their values, then the operands; or the refusal.
std::string shown(const ParseResult<GivenOptions>& r) {
  if (!r.ok()) return "refused: " + r.error().message;
  std::ostringstream s;
  for (const auto& o : r.value().options) s << "--" << o.name << "=" << o.value << " ";
  s << "|";
  for (const auto& operand : r.value().operands) s << " " << operand;
  return s.str();
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w == "''" ? "" : w);
  return words;
}

struct Case {
  const char* words;
  const char* read;  // shown()
};

TEST(CommandLine, ReadsEveryFormAndRefusesInItsOwnWords) {
  const Case cases[] = {
      // A value apart or after "=", a short form apart or attached; options among the operands.
      {"a.csv", "| a.csv"},
      {"--pdf out.pdf a", "--pdf=out.pdf | a"},
      {"--pdf=out.pdf a", "--pdf=out.pdf | a"},
      {"a --pdf=x=y", "--pdf=x=y | a"},
      {"a --pdf=", "--pdf= | a"},
      {"a --pdf -v", "--pdf=-v | a"},  // the next word is the value, whatever it looks like
      {"-C dir a", "--directory=dir | a"},
      {"-Cdir a", "--directory=dir | a"},
      {"a --directory dir", "--directory=dir | a"},
      {"a --directory=dir -C other", "--directory=dir --directory=other | a"},
      {"a -v b", "--verbose= | a b"},
      {"--verbose --dry-run a", "--verbose= --dry-run= | a"},
      {"-vC dir a", "--verbose= --directory=dir | a"},
      {"--order record --from=discogs a", "--order=record --from=discogs | a"},
      // "-" is an operand; "--" ends the options, and what follows is operands however it looks.
      {"-", "| -"},
      {"- -v", "--verbose= | -"},
      {"-- -v", "| -v"},
      {"a -- --pdf", "| a --pdf"},
      {"-v -- - --", "--verbose= | - --"},
      // Refused: unknown options, abbreviations, values missing, wrong or not taken.
      {"--no-such-option a",
       "refused: unknown option --no-such-option (put -- before a FILE "
       "that begins with -)"},
      {"a --no-such-option=3",
       "refused: unknown option --no-such-option (put -- before a FILE "
       "that begins with -)"},
      {"-x a", "refused: unknown option -x (put -- before a FILE that begins with -)"},
      {"-vx a", "refused: unknown option -x (put -- before a FILE that begins with -)"},
      {"-5", "refused: unknown option -5 (put -- before a FILE that begins with -)"},
      {"--verb a", "refused: unknown option --verb (put -- before a FILE that begins with -)"},
      {"--ord=name a", "refused: unknown option --ord (put -- before a FILE that begins with -)"},
      {"a --pd", "refused: unknown option --pd (put -- before a FILE that begins with -)"},
      {"a --d", "refused: unknown option --d (put -- before a FILE that begins with -)"},
      {"-verbose a", "refused: unknown option -e (put -- before a FILE that begins with -)"},
      {"a --pdf", "refused: --pdf needs a file name"},
      {"a -C", "refused: -C needs a directory"},
      {"a --directory", "refused: --directory needs a directory"},
      {"a --order", "refused: --order takes name or record"},
      {"a --order size", "refused: --order takes name or record"},
      {"a --order=", "refused: --order takes name or record"},
      {"a --order=Record", "refused: --order takes name or record"},
      {"a --from=x", "refused: --from takes kivotrack, discogs or other"},
      {"a --verbose=yes", "refused: --verbose takes no value"},
      {"a --dry-run=", "refused: --dry-run takes no value"},
      // Operands missing or too many.
      {"", "refused: missing FILE"},
      {"-v", "refused: missing FILE"},
      {"--", "refused: missing FILE"},
      {"a b c", "refused: unexpected argument c (two at most)"},
      {"a -- b c", "refused: unexpected argument c (two at most)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(read_command_line(kCommand, words_of(c.words))), c.read) << c.words;
  }
}

TEST(CommandLine, AProgramsOwnOptionsEndAtItsCommand) {
  const Case cases[] = {
      {"", "|"},
      {"export", "| export"},
      {"export --order record -C dir", "| export --order record -C dir"},
      {"-C dir export -v", "--directory=dir | export -v"},
      {"--directory=dir -h", "--directory=dir --help= |"},
      {"--help export", "--help= | export"},
      {"-- --help", "| --help"},
      {"- x", "| - x"},
      {"--frob export", "refused: unknown option --frob"},
      {"--vers", "refused: unknown option --vers"},
      {"-C", "refused: -C needs a directory"},
      {"--version=2", "refused: --version takes no value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(read_command_line(kProgram, words_of(c.words))), c.read) << c.words;
  }
}

TEST(CommandLine, NoOperandsAndNoOptions) {
  const OptionTable none;
  EXPECT_EQ(shown(read_command_line(none, {})), "|");
  EXPECT_EQ(shown(read_command_line(none, {"extra"})), "refused: unexpected argument extra");
  EXPECT_EQ(shown(read_command_line(none, {"--x"})), "refused: unknown option --x");
  EXPECT_EQ(shown(read_command_line(none, {"-"})), "refused: unexpected argument -");
}

TEST(CommandLine, TheLastValueOfAnOptionCounts) {
  auto given = read_command_line(kCommand, {"--pdf", "a", "f", "--pdf=b"});
  ASSERT_TRUE(given.ok());
  EXPECT_EQ(given.value().value("pdf"), "b");
  EXPECT_TRUE(given.value().has("pdf"));
  EXPECT_FALSE(given.value().has("verbose"));
  EXPECT_EQ(given.value().value("order", "name"), "name");
}

// getopt_long keeps its place between calls; every read starts at the first word.
TEST(CommandLine, EachReadStartsAfresh) {
  ASSERT_FALSE(read_command_line(kCommand, {"-vx"}).ok());  // left in the middle of a cluster
  EXPECT_EQ(shown(read_command_line(kCommand, {"-v", "a"})), "--verbose= | a");
  EXPECT_EQ(shown(read_command_line(kProgram, {"-C", "d", "x"})), "--directory=d | x");
  EXPECT_EQ(shown(read_command_line(kCommand, {"x", "-C", "d"})), "--directory=d | x");
}

}  // namespace
}  // namespace kv
