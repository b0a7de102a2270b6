// kvtrack-util: the companion command around the program, which itself never makes a file.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "kivotrack_version.h"
#include "platform/command_line.h"
#include "platform/program_end.h"
#include "platform/shown_controls.h"
#include "tools/album_csv.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/find.h"
#include "tools/import.h"
#include "tools/label_sheets.h"
#include "tools/labels.h"
#include "tools/preview.h"

namespace {

using kv::GivenOptions;
using kv::Option;
using kv::OptionTable;
using kv::tool::Streams;
using kv::tool::usage_error;

constexpr const char* kVersion = "kvtrack-util (KIVOTRACK) " KV_VERSION;
// The usage around the CSV header, which is export's and import's, from the record's fields.
constexpr const char* kUsageBeforeHeader =
    "Usage: kvtrack-util [-C DIRECTORY] COMMAND\n"
    "\n"
    "Looks after the KIVOTRACK album catalogue in the current directory (or\n"
    "DIRECTORY): KVTRACK.DAT with its key files KVTRACK.K01 and KVTRACK.K02, and\n"
    "CONTROL.DAT.\n"
    "\n"
    "Commands:\n"
    "  init                 make an empty catalogue (never overwrites one)\n"
    "  import [--from kivotrack|discogs] [--dry-run] [--keep-case]\n"
    "         [--keep-duplicates] [--verbose] [--han japanese|chinese] FILE.csv|-\n"
    "                       add the albums of a CSV file, or of standard input\n"
    "                       for - (UTF-8, header\n"
    "                       ";
constexpr const char* kUsageAfterHeader =
    ", or a Discogs\n"
    "                       collection export, known by its header), stored as the\n"
    "                       form would store them, other scripts in Latin letters\n"
    "                       (Han without kana read as --han says, else as Japanese\n"
    "                       where the row or the artist's rows hold kana);\n"
    "                       an empty TAPENUM takes the next number from CONTROL.DAT,\n"
    "                       unless the album is in the catalogue already: then the\n"
    "                       row is skipped (--keep-duplicates imports it, --verbose\n"
    "                       names it); a row that does not fit refuses the whole file\n"
    "  export [--order name|record] [--spreadsheet]\n"
    "                       write every album as CSV to standard output, by group\n"
    "                       and album name (the default) or in the order they were\n"
    "                       added; --spreadsheet puts ' before a name a spreadsheet\n"
    "                       would run as a formula (= + - @): for opening in one,\n"
    "                       not for import\n"
    "  find TEXT            list the albums whose group or album name holds TEXT, in\n"
    "                       any case and with or without accents, with tape and order\n"
    "                       number; status 1 if none\n"
    "  find -               each line of standard input a TEXT, answered at once (a\n"
    "                       barcode scanner at the shelf); status 1 if one found none\n"
    "  check                verify the catalogue, writing nothing\n"
    "  repair               salvage every whole album, set damaged records aside in\n"
    "                       KVTRACK.BAD, rebuild the key files and CONTROL.DAT;\n"
    "                       upgrades a catalogue of an earlier version\n"
    "  preview [FILE] [--last] --pdf OUT.pdf [--paper letter|a4]\n"
    "  preview [FILE] [--last] --text\n"
    "                       show a printed listing (FILE, default KVTRACK.PRN) as\n"
    "                       the printer prints it: a PDF file, or UTF-8 text on\n"
    "                       standard output; --last: only the listing printed last\n"
    "  labels --pdf OUT.pdf [--tapes FIRST-LAST] [--reorder] [--paper letter|a4]\n"
    "         [--sheet NAME] [--start N]\n"
    "                       a sheet of labels in tape number order, each with the\n"
    "                       tape number as a barcode, group, album and year: every\n"
    "                       album, those from tape FIRST to LAST, or those marked\n"
    "                       for reorder; sheets: letter-30 (2 5/8 x 1 in, the\n"
    "                       default), a4-21 (63.5 x 38.1 mm, --paper a4), a4-24\n"
    "                       (63.5 x 33.9 mm); --start N: the first N labels of the\n"
    "                       first sheet are used already\n"
    "\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done; 1 the check found problems, the import was refused, export\n"
    "met damaged albums (it wrote the whole ones), find found nothing, the preview\n"
    "could not be made, or labels had no album to label; 2 a usage error; 75 the\n"
    "catalogue is in use by a running program (nothing written; try again when it\n"
    "ends); 255 the catalogue could not be used (the reason on standard error).\n";

std::string usage() {
  // The header starts in column 23 and ", or a Discogs" follows it.
  return kUsageBeforeHeader + kv::tool::broken_after_commas(kv::album_csv_header(), 23, 14) +
         kUsageAfterHeader;
}

const Option kDirectory{.name = "directory", .letter = 'C', .value = "a directory"};

// What comes before the command: -C and --directory may also come after it, among the
// command's own options.
const OptionTable kProgramOptions = {
    .options = {{.name = "help", .letter = 'h'}, {.name = "version"}, kDirectory},
    .operand = "COMMAND",
    .stops_at_operand = true,
};

struct Command {
  const char* name;
  OptionTable table;
  int (*run)(const GivenOptions& given, const std::string& directory, Streams& s);
};

// A command that takes nothing but the catalogue's directory.
template <int (*command)(kv::FileIo&, const std::string&, Streams&)>
int on_the_catalogue(const GivenOptions&, const std::string& directory, Streams& s) {
  return command(kv::system_file_io(), directory, s);
}

// How import reads Han text without kana, where --han says it.
std::optional<kv::tool::HanReading> han_reading(const GivenOptions& given) {
  if (!given.has("han")) return std::nullopt;
  return given.value("han") == "japanese" ? kv::tool::HanReading::kJapanese
                                          : kv::tool::HanReading::kChinese;
}

int run_import(const GivenOptions& given, const std::string& directory, Streams& s) {
  const std::string from = given.value("from");
  const kv::tool::ImportOptions options{
      .format = from == "discogs"     ? kv::tool::ImportFormat::kDiscogs
                : from == "kivotrack" ? kv::tool::ImportFormat::kKivotrack
                                      : kv::tool::ImportFormat::kByHeader,
      .dry_run = given.has("dry-run"),
      .keep_case = given.has("keep-case"),
      .keep_duplicates = given.has("keep-duplicates"),
      .verbose = given.has("verbose"),
      .han = han_reading(given)};
  return kv::tool::import_albums(kv::system_file_io(), directory, given.operands[0], options, s);
}

int run_export(const GivenOptions& given, const std::string& directory, Streams& s) {
  auto order = given.value("order") == "record" ? kv::tool::ExportOrder::kRecord
                                                : kv::tool::ExportOrder::kName;
  auto cells = given.has("spreadsheet") ? kv::CsvCells::kForSpreadsheet : kv::CsvCells::kAsStored;
  return kv::tool::export_csv(kv::system_file_io(), directory, order, cells, s);
}

int run_find(const GivenOptions& given, const std::string& directory, Streams& s) {
  if (given.operands[0] == "-") {
    return kv::tool::find_albums_by_line(kv::system_file_io(), directory, s);
  }
  return kv::tool::find_albums(given.operands[0], kv::system_file_io(), directory, s);
}

int run_labels(const GivenOptions& given, const std::string& directory, Streams& s) {
  const kv::tool::LabelsRequest request{.pdf_path = given.value("pdf"),
                                        .tapes = given.value("tapes"),
                                        .reorder = given.has("reorder"),
                                        .paper = given.value("paper"),
                                        .sheet = given.value("sheet"),
                                        .start = given.value("start")};
  return kv::tool::print_labels(request, kv::system_file_io(), directory, s);
}

int run_preview(const GivenOptions& given, const std::string& directory, Streams& s) {
  const kv::tool::PreviewRequest request{
      .stream_path = given.operands.empty() ? "" : given.operands[0],
      .pdf_path = given.value("pdf"),
      .text = given.has("text"),
      .last = given.has("last"),
      .paper = given.value("paper") == "a4" ? kv::tool::preview::Paper::kA4
                                            : kv::tool::preview::Paper::kLetter};
  return kv::tool::preview_listing(request, kv::system_file_io(), directory, s);
}

const Command kCommands[] = {
    {"init", {.options = {kDirectory}}, on_the_catalogue<kv::tool::init>},
    {"import",
     {.options = {{.name = "from", .choices = {"kivotrack", "discogs"}},
                  {.name = "dry-run"},
                  {.name = "keep-case"},
                  {.name = "keep-duplicates"},
                  {.name = "verbose"},
                  {.name = "han", .choices = {"japanese", "chinese"}},
                  kDirectory},
      .operand = "FILE",
      .min_operands = 1,
      .max_operands = 1},
     run_import},
    {"export",
     {.options = {{.name = "order", .choices = {"name", "record"}},
                  {.name = "spreadsheet"},
                  kDirectory}},
     run_export},
    {"find",
     {.options = {kDirectory},
      .operand = "TEXT",
      .min_operands = 1,
      .max_operands = 1,
      .operand_note = "quote a TEXT with blanks in it"},
     run_find},
    {"check", {.options = {kDirectory}}, on_the_catalogue<kv::tool::check>},
    {"repair", {.options = {kDirectory}}, on_the_catalogue<kv::tool::repair>},
    {"preview",
     {.options = {{.name = "pdf", .value = "a file name"},
                  {.name = "text"},
                  {.name = "last"},
                  {.name = "paper", .choices = {"letter", "a4"}},
                  kDirectory},
      .operand = "FILE",
      .max_operands = 1},
     run_preview},
    {"labels",
     {.options = {{.name = "pdf", .value = "a file name"},
                  {.name = "tapes", .value = "a range of tape numbers FIRST-LAST"},
                  {.name = "reorder"},
                  {.name = "paper", .choices = {"letter", "a4"}},
                  {.name = "sheet", .choices = kv::tool::label_sheet_names()},
                  {.name = "start", .value = "a number of labels"},
                  kDirectory}},
     run_labels},
};

const Command* command_named(const std::string& name) {
  for (const Command& c : kCommands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

}  // namespace

// Standard error through a ControlShowingBuffer while it is in place: the messages quote names,
// cells and words from outside, which must not act on the user's terminal.
class ShownMessages {
 public:
  ShownMessages() : raw_(std::cerr.rdbuf()), shown_(raw_), terminal_(raw_) {
    std::cerr.rdbuf(&shown_);
  }
  ~ShownMessages() {
    std::cerr.flush();
    std::cerr.rdbuf(raw_);
  }
  // Standard error as it is, for the command's own drawing (the progress bar).
  std::ostream& terminal() { return terminal_; }

 private:
  std::streambuf* raw_;
  kv::ControlShowingBuffer shown_;
  std::ostream terminal_;
};

int main(int argc, char** argv) {
  // Beyond a file-size limit a write then fails with EFBIG, which the catalogue answers as a full
  // disk, instead of the signal killing the command in the middle of its work.
  signal(SIGXFSZ, SIG_IGN);
  ShownMessages messages;
  Streams streams{std::cin, std::cout, std::cerr,
                  isatty(STDERR_FILENO) == 1 ? &messages.terminal() : nullptr};
  auto program = kv::read_command_line(kProgramOptions, {argv + 1, argv + argc});
  if (!program.ok()) return usage_error(program.error().message, streams);
  if (program.value().has("help")) {
    std::cout << usage() << kv::tool::preview_build_note() << kv::tool::labels_build_note();
    return kv::exit_status::kDone;
  }
  if (program.value().has("version")) {
    std::cout << kVersion << "\n";
    return kv::exit_status::kDone;
  }
  const std::vector<std::string>& words = program.value().operands;
  if (words.empty()) return usage_error("no command given", streams);
  const Command* command = command_named(words[0]);
  if (!command) return usage_error("unknown command: " + words[0], streams);
  auto given = kv::read_command_line(command->table, {words.begin() + 1, words.end()});
  if (!given.ok()) {
    return usage_error(std::string(command->name) + ": " + given.error().message, streams);
  }
  const std::string directory =
      given.value().value("directory", program.value().value("directory"));
  if ((given.value().has("directory") || program.value().has("directory")) && directory.empty()) {
    return usage_error("-C needs a directory (an empty name is none)", streams);
  }
  return command->run(given.value(), directory, streams);
}
