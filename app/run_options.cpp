/*
 * Holds the help text and turns the arguments into RunOptions: the table names what may be given,
 * the shared reader applies it, and a last check refuses a pair that does not fit.
 */
#include "app/run_options.h"

#include "platform/command_line.h"

namespace kv {

const char* const kUsage =
    "Usage: kvtrack [--script FILE [--screen-log FILE]]\n"
    "\n"
    "The album catalogue. Run it in a directory that holds a catalogue (kvtrack-util\n"
    "init makes one): KVTRACK.DAT, KVTRACK.K01, KVTRACK.K02, CONTROL.DAT and\n"
    "KVTRACK.HLP.\n"
    "\n"
    "  --script FILE      run without a terminal, taking the keys from FILE (- or\n"
    "                     /dev/stdin for standard input); `snap` in the script\n"
    "                     writes the screen\n"
    "  --screen-log FILE  write the snaps to FILE instead of standard output\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "\n"
    "Environment: KVTRACK_PRINTER (where listings go; default: KVTRACK.PRN appended),\n"
    "KVTRACK_ESC_TIMEOUT_MS (how long a lone Esc is waited on), COLORTERM (truecolor\n"
    "for the exact PC colours), TERM (the terminal, as its terminfo entry tells).\n"
    "Exit status: 0 after EXIT TO DOS, 255 after a stop on a file or device error,\n"
    "2 for a bad command line, a terminal that cannot show the screen, or a script\n"
    "that runs out of keys.\n";

namespace {

// Entries with a value are read below with value(), the others with has(). The names are repeated
// there as strings, so change both together.
const OptionTable kRunOptions = {
    .options = {{.name = "script", .value = "a file name"},
                {.name = "screen-log", .value = "a file name"},
                {.name = "help", .letter = 'h'},
                {.name = "version"}},
};

}  // namespace

ParseResult<RunOptions> parse_run_options(const std::vector<std::string>& args) {
  auto given = read_command_line(kRunOptions, args);
  if (!given.ok()) return given.error();
  const GivenOptions& g = given.value();
  RunOptions o{.help = g.has("help"),
               .version = g.has("version"),
               .script = g.value("script"),
               .screen_log = g.value("screen-log")};
  // Only the script's console writes snaps, so a log without a script would stay unused. This runs
  // before main looks at help or version, so --help with a lone --screen-log is refused too.
  if (!o.screen_log.empty() && o.script.empty()) {
    return ParseError{0, "--screen-log goes with --script"};
  }
  return o;
}

}  // namespace kv
