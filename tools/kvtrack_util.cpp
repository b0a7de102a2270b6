// kvtrack-util: the companion command around the program, which itself never makes a file.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivotrack_version.h"
#include "platform/command_line.h"
#include "platform/program_end.h"
#include "platform/shown_controls.h"
#include "tools/album_csv.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/find.h"
#include "tools/html_export.h"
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

// The literals are joined by the compiler, so KV_VERSION must be a macro that expands to a quoted
// string, not to a number or a variable.
constexpr const char* kVersion = "kvtrack-util (KIVOTRACK) " KV_VERSION;

// The opening half of the text usage() builds: it ends in a newline after "Commands:", because the
// first form from the command table is appended straight after it.
constexpr const char* kUsageStart =
    "Usage: kvtrack-util [-C DIRECTORY] COMMAND\n"
    "\n"
    "Looks after the KIVOTRACK album catalogue in the current directory (or\n"
    "DIRECTORY): KVTRACK.DAT with its key files KVTRACK.K01 and KVTRACK.K02, and\n"
    "CONTROL.DAT.\n"
    "\n"
    "Commands:\n";
// The closing half of usage(). It opens with a newline that sets a blank line after the last
// command's summary. The exit statuses are written out by hand here, so a change to a status a
// command returns must be made in this text too.
constexpr const char* kUsageEnd =
    "\n"
    "  --help, --version\n"
    "\n"
    "kvtrack-util COMMAND --help tells what a command does and takes.\n"
    "\n"
    "Exit status: 0 done; 1 the check found problems, the import was refused, export\n"
    "met damaged albums (it wrote the whole ones), find found nothing, the preview\n"
    "could not be made, or labels had no album to label; 2 a usage error; 75 the\n"
    "catalogue is in use by a running program (nothing written; try again when it\n"
    "ends); 255 the catalogue could not be used (the reason on standard error).\n";
// What every command's own usage ends with.
constexpr const char* kCommandOptions =
    "  -C, --directory DIRECTORY\n"
    "                       the catalogue's directory (the current one by default)\n"
    "  -h, --help           show this text\n"
    "\n"
    "kvtrack-util --help lists every command and the exit statuses.\n";

// The usage's column of what a command does.
constexpr size_t kSummaryColumn = 23;

// One definition shared by kProgramOptions and the tables in kCommands, so that -C is taken before
// and after the command alike. main() looks it up in both results under the name "directory", so a
// new name here must be changed there as well.
const Option kDirectory{.name = "directory", .letter = 'C', .value = "a directory"};
// Defined above the tables because they read it while they are being initialized: objects of one
// source file are initialized in the order they are written, and below them it would be read
// before it was built.
const Option kHelp{.name = "help", .letter = 'h'};

// What comes before the command: -C and --directory may also come after it, among the
// command's own options.
const OptionTable kProgramOptions = {
    .options = {kHelp, {.name = "version"}, kDirectory},
    .operand = "COMMAND",
    .stops_at_operand = true,
};

// One row of the command table, which serves three readers: usage() lists its forms and summary,
// command_usage() shows its forms and help, and main() parses the words with its table and calls
// run. The option table, the synopsis and the help are separate texts that nothing ties together,
// so an option added to one has to be added to the others by hand.
struct Command {
  // The word typed for the command, compared exactly by command_named(). forms_of() also takes its
  // length to indent wrapped forms, so the forms in synopsis have to begin with this same word.
  const char* name;
  // What main() parses the words after the command with; the counts and choices given here are
  // what the run functions rely on when they read operands and values.
  OptionTable table;
  // Called by main() once the words have been parsed and the directory settled; what it returns
  // becomes the exit status of the process. It is a plain function pointer, so a command with
  // another signature needs an adapter such as on_the_catalogue or run_find.
  int (*run)(const GivenOptions& given, const std::string& directory, Streams& s);
  // Its forms, one a line, each from its name on: the usage of kvtrack-util lists them, and its
  // own usage shows them after "Usage: kvtrack-util [-C DIRECTORY] ".
  const char* synopsis;
  // What it does, in kvtrack-util's usage: from column 23, each line after the first indented
  // to it.
  std::string (*summary)();
  // What its own usage (kvtrack-util COMMAND --help) says after the forms: what it does, and
  // its options.
  const char* help;
};

// A command that takes nothing but the catalogue's directory.
template <int (*command)(kv::FileIo&, const std::string&, Streams&)>
int on_the_catalogue(const GivenOptions&, const std::string& directory, Streams& s) {
  // The command is a template argument rather than a parameter, so each instance, such as the one
  // for check, is a function of its own that fits Command::run. The parsed options are left
  // unnamed because main() has already taken the directory from them.
  return command(kv::system_file_io(), directory, s);
}

// How import reads Han text without kana, where --han says it.
std::optional<kv::tool::HanReading> han_reading(const GivenOptions& given) {
  // Tested before the value is compared: without this line an absent --han would fall to the last
  // branch below and force the Chinese reading, where the empty result leaves import to guess.
  if (!given.has("han")) return std::nullopt;
  // The table's choices for --han are japanese and chinese, so whatever is not japanese is taken
  // as chinese; a third choice added there would need a branch of its own here.
  return given.value("han") == "japanese" ? kv::tool::HanReading::kJapanese
                                          : kv::tool::HanReading::kChinese;
}

// Turns the parsed words into ImportOptions. The earlier layouts are not set here, so they keep
// the default given in the struct.
int run_import(const GivenOptions& given, const std::string& directory, Streams& s) {
  // Without --from this matches neither name below, and the format falls to kByHeader, which
  // leaves the decision to the file's header.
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
  // The table sets both the least and the greatest number of operands to 1, which is what makes
  // operands[0] valid. A "-" is passed on as it stands, since import_albums takes the name itself
  // to mean standard input.
  return kv::tool::import_albums(kv::system_file_io(), directory, given.operands[0], options, s);
}

// Two exports behind one command: --html goes to export_html, anything else to export_csv. The
// option table cannot say that some options exclude others, so that rule is kept here.
int run_export(const GivenOptions& given, const std::string& directory, Streams& s) {
  if (given.has("html")) {
    // Refused rather than ignored, so that nobody takes the page to be in record order or its
    // cells to be marked for a spreadsheet. Where both options are given with --html, the message
    // names --order.
    if (given.has("order") || given.has("spreadsheet")) {
      return usage_error(std::string("export: --html writes the albums in name order; ") +
                             (given.has("order") ? "--order" : "--spreadsheet") + " is the CSV's",
                         s);
    }
    // The clock is read here and handed in, so export_html receives its time as an argument, as it
    // does the file access and the streams.
    return kv::tool::export_html(kv::system_file_io(), directory, std::time(nullptr), s);
  }
  // An absent --order and "name" both end in kName; the option's choices keep other words from
  // getting this far.
  auto order = given.value("order") == "record" ? kv::tool::ExportOrder::kRecord
                                                : kv::tool::ExportOrder::kName;
  // The choice of cells is separate from the order, so --spreadsheet can be combined with either
  // order.
  auto cells = given.has("spreadsheet") ? kv::CsvCells::kForSpreadsheet : kv::CsvCells::kAsStored;
  return kv::tool::export_csv(kv::system_file_io(), directory, order, cells, s);
}

int run_find(const GivenOptions& given, const std::string& directory, Streams& s) {
  // A lone "-" selects the line-by-line form, so a search for the text "-" itself cannot be asked
  // for as an operand.
  if (given.operands[0] == "-") {
    return kv::tool::find_albums_by_line(kv::system_file_io(), directory, s);
  }
  return kv::tool::find_albums(given.operands[0], kv::system_file_io(), directory, s);
}

int run_labels(const GivenOptions& given, const std::string& directory, Streams& s) {
  // The values go on as the text that was typed: a range such as 10-20 for --tapes or a count for
  // --start is not turned into numbers at this point, and the agreement of --paper with --sheet is
  // not checked here either. Those are left to print_labels.
  const kv::tool::LabelsRequest request{.pdf_path = given.value("pdf"),
                                        .tapes = given.value("tapes"),
                                        .reorder = given.has("reorder"),
                                        .paper = given.value("paper"),
                                        .sheet = given.value("sheet"),
                                        .start = given.value("start")};
  return kv::tool::print_labels(request, kv::system_file_io(), directory, s);
}

int run_preview(const GivenOptions& given, const std::string& directory, Streams& s) {
  // FILE is optional (the table sets no least number of operands), so the list is tested before
  // its first element is read; an empty path tells preview_listing that none was named. Paper is
  // Letter unless a4 was asked for.
  const kv::tool::PreviewRequest request{
      .stream_path = given.operands.empty() ? "" : given.operands[0],
      .pdf_path = given.value("pdf"),
      .text = given.has("text"),
      .last = given.has("last"),
      .paper = given.value("paper") == "a4" ? kv::tool::preview::Paper::kA4
                                            : kv::tool::preview::Paper::kLetter};
  return kv::tool::preview_listing(request, kv::system_file_io(), directory, s);
}

// Import's line of what it does names the CSV header, which is export's and import's, from the
// record's fields: it starts in column 23 and ", or a Discogs" follows it.
std::string import_summary() {
  // The 14 is the length of ", or a Discogs", room kept on the last line of the broken header so
  // that those words still fit after it. If they are reworded, the number has to follow. The
  // header is taken from album_csv_header(), so this text changes with the record's fields, and
  // that is why summary is a function and not a fixed string.
  return std::string(
             "add the albums of a CSV file, or of standard input\n"
             "                       for - (UTF-8, header\n"
             "                       ") +
         kv::tool::broken_after_commas(kv::album_csv_header(), kSummaryColumn, 14) +
         ", or a Discogs\n"
         "                       collection export, known by its header), stored as the\n"
         "                       form would store them, other scripts in Latin letters\n"
         "                       (Han without kana read as --han says, else as Japanese\n"
         "                       where the row or the artist's rows hold kana);\n"
         "                       an empty TAPENUM takes the next number from CONTROL.DAT,\n"
         "                       unless the album is in the catalogue already: then the\n"
         "                       row is skipped (--keep-duplicates imports it, --verbose\n"
         "                       names it); a row that does not fit refuses the whole file";
}

// The one list of commands: usage() prints it in this order and command_named() searches it, so a
// new entry is listed and can be run without further code. A synopsis holds its forms parted by a
// newline, with no newline at its end. The build notes of preview and labels are not part of it;
// main() adds those by name.
const Command kCommands[] = {
    {"init",
     {.options = {kDirectory, kHelp}},
     on_the_catalogue<kv::tool::init>,
     "init",
     [] { return std::string("make an empty catalogue (never overwrites one)"); },
     "Makes an empty catalogue in the directory, whole or not at all: KVTRACK.DAT with\n"
     "its key files KVTRACK.K01 and KVTRACK.K02, CONTROL.DAT (the last tape number\n"
     "given, 0), and KVTRACK.HLP (the help texts of the form) unless the directory\n"
     "has its own. It makes nothing where a catalogue, or a file of one, is there.\n"},
    {"import",
     {.options = {{.name = "from", .choices = {"kivotrack", "discogs"}},
                  {.name = "dry-run"},
                  {.name = "keep-case"},
                  {.name = "keep-duplicates"},
                  {.name = "verbose"},
                  {.name = "han", .choices = {"japanese", "chinese"}},
                  kDirectory,
                  kHelp},
      .operand = "FILE",
      .min_operands = 1,
      .max_operands = 1},
     run_import,
     "import [--from kivotrack|discogs] [--dry-run] [--keep-case] [--keep-duplicates] "
     "[--verbose] [--han japanese|chinese] FILE.csv|-",
     import_summary,
     "Adds the albums of a CSV file in UTF-8 (- reads standard input), whole or not at\n"
     "all: the file export writes, or a Discogs collection export, known by its\n"
     "header. Each album is stored as the album form would store it: names and order\n"
     "number in capitals, a reorder mark Y or N (N for none), names in other scripts\n"
     "spelled in Latin letters (each spelling told). A row with no TAPENUM takes the\n"
     "next tape number, unless the catalogue holds its album already: a collection's\n"
     "row is known by its release_id (kept in KVTRACK.RID, whatever was changed in\n"
     "the album since), any other row by its names. A row that does not fit refuses\n"
     "the whole file, with its line, and every such row is told.\n"
     "\n"
     "  --from kivotrack|discogs\n"
     "                       read the file as that format, whatever its header\n"
     "  --dry-run            check every row and tell, writing nothing\n"
     "  --keep-case          store names and order numbers as written, not in\n"
     "                       capitals\n"
     "  --keep-duplicates    import every row, also those the catalogue holds\n"
     "  --verbose            name each row skipped as held already, with its line\n"
     "  --han japanese|chinese\n"
     "                       read Han text without kana so; by default it is read\n"
     "                       as Japanese where its row or another row of the same\n"
     "                       artist holds kana, else as Chinese (each guess told)\n"},
    {"export",
     {.options = {{.name = "order", .choices = {"name", "record"}},
                  {.name = "spreadsheet"},
                  {.name = "html"},
                  kDirectory,
                  kHelp}},
     run_export,
     "export [--order name|record] [--spreadsheet]\nexport --html",
     [] {
       // The first line carries no indent because usage() has already moved to column 23; the
       // lines after it bring their own 23 blanks. A lambda that captures nothing converts to the
       // plain function pointer that summary is.
       return std::string(
           "write every album as CSV to standard output, by group\n"
           "                       and album name (the default) or in the order they were\n"
           "                       added; --spreadsheet puts ' before a name a spreadsheet\n"
           "                       would run as a formula (= + - @): for opening in one,\n"
           "                       not for import; --html: one web page of every album,\n"
           "                       the table in name order, a search box, a reorder switch\n"
           "                       and the order by tape number, for a phone with no\n"
           "                       network");
     },
     "Writes every album that can be read as CSV to standard output, the header line\n"
     "first: what import takes back. An album that cannot be read is named on standard\n"
     "error, and the status is then 1.\n"
     "\n"
     "  --order name|record  by group and album name (the default), or in the order\n"
     "                       the albums were added\n"
     "  --spreadsheet        for opening in a spreadsheet: a name, album or order\n"
     "                       number that begins with = + - or @, which a spreadsheet\n"
     "                       would run as a formula, is written with ' before it (not\n"
     "                       for import, which would keep the ')\n"
     "  --html               one self-contained web page instead of CSV: every album\n"
     "                       in a table in name order, with a search box that finds\n"
     "                       what find finds, a switch for the albums marked for\n"
     "                       reorder and the order by tape number; it asks nothing\n"
     "                       of a network\n"},
    {"find",
     {.options = {kDirectory, kHelp},
      .operand = "TEXT",
      .min_operands = 1,
      .max_operands = 1,
      .operand_note = "quote a TEXT with blanks in it"},
     run_find,
     "find TEXT\nfind -",
     [] {
       return std::string(
           "list the albums whose group name, album name or order\n"
           "                       number holds TEXT, in any case, with or without accents\n"
           "                       and blanks, and the album whose tape number TEXT is;\n"
           "                       find -: each line of standard input a TEXT, answered\n"
           "                       at once (a barcode scanner at the shelf); status 1 if\n"
           "                       none");
     },
     "Lists, in group and album name order, the albums whose group name, album name\n"
     "or order number holds TEXT, in any case, with or without accents and blanks\n"
     "(harbour finds HARBOUR LIGHTS, hrb3042 finds HRB 3042), and for a TEXT that is\n"
     "a whole number (1026, or 1,026 as the form shows it) also the album of that tape\n"
     "number: tape number, group, album, order number, year and reorder mark. A TEXT\n"
     "in another script is spelled in Latin letters as import spells it. Quote a TEXT\n"
     "with blanks in it; put -- before one that begins with -. Status 1 when no album\n"
     "is found.\n"
     "\n"
     "find - reads one TEXT a line from standard input and answers each before it\n"
     "reads the next, to the end of the input: a barcode scanner, which types the\n"
     "digits of a label and Enter, lists the album of each label scanned. Status 1\n"
     "when a line found none.\n"},
    {"check",
     {.options = {kDirectory, kHelp}},
     on_the_catalogue<kv::tool::check>,
     "check",
     [] { return std::string("verify the catalogue, writing nothing"); },
     "Verifies the catalogue and tells what is wrong, writing nothing: every record,\n"
     "the key files page by page and their entries against the records, the counter\n"
     "of tape numbers, and KVTRACK.RID (the releases of a collection's albums); it\n"
     "counts the albums whose reorder mark is blank. Status 1 when it finds a problem;\n"
     "kvtrack-util repair mends what it names.\n"},
    {"repair",
     {.options = {kDirectory, kHelp}},
     on_the_catalogue<kv::tool::repair>,
     "repair",
     [] {
       return std::string(
           "salvage every whole album, set damaged records aside in\n"
           "                       KVTRACK.BAD, rebuild the key files and CONTROL.DAT;\n"
           "                       upgrades a catalogue of an earlier version");
     },
     "Salvages the catalogue: every album whose record is whole is kept, damaged\n"
     "records are set aside in KVTRACK.BAD, a torn end is cut, both key files are\n"
     "rebuilt, CONTROL.DAT is made anew when it is missing or damaged and its counter\n"
     "raised to the highest tape number held, KVTRACK.RID is made anew with the\n"
     "releases of the albums held, and a catalogue of an earlier version is upgraded.\n"
     "A KVTRACK.HLP that an earlier release wrote, byte for byte, is replaced by this\n"
     "release's; one changed by hand is left as it is. It tells what it kept, set\n"
     "aside and cut, then checks the catalogue.\n"},
    {"preview",
     {.options = {{.name = "pdf", .value = "a file name"},
                  {.name = "text"},
                  {.name = "last"},
                  {.name = "paper", .choices = {"letter", "a4"}},
                  kDirectory,
                  kHelp},
      .operand = "FILE",
      .max_operands = 1},
     run_preview,
     "preview [FILE] [--last] --pdf OUT.pdf [--paper letter|a4]\n"
     "preview [FILE] [--last] --text",
     [] {
       return std::string(
           "show a printed listing (FILE, default KVTRACK.PRN) as\n"
           "                       the printer prints it: a PDF file, or UTF-8 text on\n"
           "                       standard output; --last: only the listing printed last");
     },
     "Shows a printed listing (FILE, default KVTRACK.PRN of the catalogue) as the\n"
     "dot-matrix printer prints it: 10 characters an inch, 17.1 condensed, 6 lines an\n"
     "inch, a page every 62 lines.\n"
     "\n"
     "  --pdf OUT.pdf        write one PDF page a listing page\n"
     "  --paper letter|a4    the PDF's paper (letter by default)\n"
     "  --text               write UTF-8 text to standard output, a form feed after\n"
     "                       each page\n"
     "  --last               only the listing printed last: from the last page whose\n"
     "                       footer says PAGE # 1\n"},
    {"labels",
     {.options = {{.name = "pdf", .value = "a file name"},
                  {.name = "tapes", .value = "a range of tape numbers FIRST-LAST"},
                  {.name = "reorder"},
                  {.name = "paper", .choices = {"letter", "a4"}},
                  {.name = "sheet", .choices = kv::tool::label_sheet_names()},
                  {.name = "start", .value = "a number of labels"},
                  kDirectory,
                  kHelp}},
     run_labels,
     "labels --pdf OUT.pdf [--tapes FIRST-LAST] [--reorder] [--paper letter|a4] "
     "[--sheet NAME] [--start N]",
     [] {
       return std::string(
           "a sheet of labels in tape number order, each with the\n"
           "                       tape number as a barcode, group, album and year: every\n"
           "                       album, those from tape FIRST to LAST, or those marked\n"
           "                       for reorder");
     },
     "Writes a PDF of labels to stick on the tapes, in tape number order, one a tape:\n"
     "the tape number as a Code 128 barcode of its digits (what a barcode scanner\n"
     "types back into find -), the number in large digits, the year, the group and\n"
     "the album, a name too long for the label set smaller or cut short.\n"
     "\n"
     "  --pdf OUT.pdf        the file to write (nothing is written when there is no\n"
     "                       album to label)\n"
     "  --tapes FIRST-LAST   only the albums of these tape numbers\n"
     "  --reorder            only the albums marked Y for reorder\n"
     "  --paper letter|a4    the default sheet of that paper: letter-30 (2 5/8 x 1 in,\n"
     "                       3 x 10; the default) or a4-21 (63.5 x 38.1 mm, 3 x 7)\n"
     "  --sheet NAME         a sheet by its name: letter-30, a4-21, a4-24 (63.5 x 33.9\n"
     "                       mm, 3 x 8); with --paper, the two must agree\n"
     "  --start N            the first N labels of the first sheet are used already\n"},
};

// A command's forms, one a line, the first after `first`, each other after `next` (of the same
// length); a form too long for a line goes on under its first word after the name.
std::string forms_of(const Command& c, std::string_view first, std::string_view next) {
  // Takes the synopsis apart at its newlines and wraps each form by itself. For find under usage()
  // the prefix is two blanks, giving "  find TEXT" and "  find -" on two lines.
  std::string out;
  std::string_view forms = c.synopsis;
  // The prefix changes to `next` after the first round, so "Usage:" stands once and the other
  // forms begin with "or:".
  for (std::string_view prefix = first; !forms.empty(); prefix = next) {
    // The last form has no newline after it; find then gives npos, which min brings down to the
    // length of what is left.
    const size_t end = std::min(forms.find('\n'), forms.size());
    // The column just after the name and its blank: for import in usage() it is 2 + 6 + 1 = 9. The
    // prefix is counted in, so the same sum holds for the long "Usage:" prefix.
    const size_t indent = prefix.size() + std::string_view(c.name).size() + 1;
    out += kv::tool::synopsis_wrapped(prefix, forms.substr(0, end), indent) + "\n";
    // Steps over the form and its newline. The min matters on the last form, where end + 1 is one
    // past the size and remove_prefix beyond the size is undefined.
    forms.remove_prefix(std::min(end + 1, forms.size()));
  }
  // Drops the newline after the last form, so that usage() can go on along the same line. This
  // needs at least one form: with an empty synopsis the loop adds nothing, and pop_back on an
  // empty string is undefined.
  out.pop_back();
  return out;
}

// kvtrack-util's usage: its commands listed from the table, each with what it does from the
// usage's column 23.
std::string usage() {
  std::string text = kUsageStart;
  for (const Command& c : kCommands) {
    const std::string forms = forms_of(c, "  ", "  ");
    // The length of the last line alone, since the summary starts beside that one. With a single
    // line rfind gives npos, and npos + 1 wraps round to 0, so the whole length is counted.
    const size_t last_line = forms.size() - (forms.rfind('\n') + 1);
    text += forms;
    // The summary shares the line when at least two blanks remain before column 23. "  init" is 6
    // long and gets 17 blanks; a line of 21 gets 2; one of 22 would leave a single blank, so its
    // summary goes to the next line.
    if (last_line + 1 < kSummaryColumn) {
      text.append(kSummaryColumn - last_line, ' ');
    } else {
      // For a long last line, such as preview's "  preview [FILE] [--last] --text" with its 32
      // characters, the summary begins on a fresh line at the same column.
      text += "\n" + std::string(kSummaryColumn, ' ');
    }
    text += c.summary() + "\n";
  }
  return text + kUsageEnd;
}

// What `kvtrack-util COMMAND --help` shows.
std::string command_usage(const Command& c) {
  // The two prefixes are both 35 characters long, so the forms line up under each other.
  // forms_of() ends without a newline, so the first of the two newlines ends its line and the
  // second makes the blank one; the help text ends its own last line, so one newline is enough
  // after it.
  return forms_of(c, "Usage: kvtrack-util [-C DIRECTORY] ", "   or: kvtrack-util [-C DIRECTORY] ") +
         "\n\n" + c.help + "\n" + kCommandOptions;
}

// Whether the words of a command ask for its usage: --help or -h among its options (before a
// "--", after which every word is an operand), whatever else they hold.
bool asks_for_help(std::span<const std::string> words) {
  // Words are compared whole and without the option table, so this works where parsing would fail:
  // "import --help" shows the usage though FILE is missing. It also means that -h typed as the
  // value of an option counts as a request for help. After "--" it does not: "find -- --help"
  // searches for that text.
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

// The search is exact, case included, and gives null for an unknown name. The pointer leads into
// the static table, so it stays valid as long as main() runs.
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
  // The real buffer is saved before std::cerr is turned over to shown_, which writes on to it.
  // terminal_ is built on the saved buffer, so what is drawn through it passes by the conversion.
  ShownMessages() : raw_(std::cerr.rdbuf()), shown_(raw_), terminal_(raw_) {
    std::cerr.rdbuf(&shown_);
  }
  // Flushes while shown_ is still in place, then gives std::cerr its own buffer back. Without that
  // std::cerr, which outlives this object, would be left pointing at a destroyed buffer.
  ~ShownMessages() {
    std::cerr.flush();
    std::cerr.rdbuf(raw_);
  }
  // Standard error as it is, for the command's own drawing (the progress bar).
  std::ostream& terminal() { return terminal_; }

 private:
  // Borrowed from std::cerr, not owned. It has to stay the first member: members are initialized
  // in the order they are declared, and both shown_ and terminal_ are built from it.
  std::streambuf* raw_;
  kv::ControlShowingBuffer shown_;
  std::ostream terminal_;
};

// Parses in two stages: the program's own options up to the command word, then the rest with that
// command's table. Help and version are answered before a command is run, and every way out
// returns the exit status.
int main(int argc, char** argv) {
  // Beyond a file-size limit a write then fails with EFBIG, which the catalogue answers as a full
  // disk, instead of the signal killing the command in the middle of its work.
  signal(SIGXFSZ, SIG_IGN);
  // In place before the first message can be written, because usage errors quote the words typed.
  // As a local of main() it lasts through the command's run and puts std::cerr back on each
  // return.
  ShownMessages messages;
  // The last member is null when standard error is not a terminal, for instance when it is sent to
  // a file; otherwise it is the unconverted stream, since a progress bar needs control characters
  // to reach the terminal as they are.
  Streams streams{std::cin, std::cout, std::cerr,
                  isatty(STDERR_FILENO) == 1 ? &messages.terminal() : nullptr};
  // argv[0], the program's name, is left out. Parsing stops at the command word, so in "-C albums
  // find --help" the --help stays among the operands and is not taken as the program's own.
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
  // A reference into `program`, which lives to the end of main(). The first word is the command
  // and the rest are its own, still unparsed, options and operands.
  const std::vector<std::string>& words = program.value().operands;
  if (words.empty()) return usage_error("no command given", streams);
  const Command* command = command_named(words[0]);
  if (!command) return usage_error("unknown command: " + words[0], streams);
  // Asked before the command's words are parsed, so that a missing operand or an unknown option
  // does not stand in the way of its usage.
  if (asks_for_help({words.begin() + 1, words.end()})) {
    // Held as a string_view so that == below compares the characters; between two const char* it
    // would compare addresses.
    const std::string_view name = command->name;
    std::cout << command_usage(*command)
              << (name == "preview" ? kv::tool::preview_build_note()
                  : name == "labels" ? kv::tool::labels_build_note()
                                     : "");
    return kv::exit_status::kDone;
  }
  // The second stage of parsing, with the chosen command's table; an error gets the command's name
  // in front, so the user sees which command refused the words.
  auto given = kv::read_command_line(command->table, {words.begin() + 1, words.end()});
  if (!given.ok()) {
    return usage_error(std::string(command->name) + ": " + given.error().message, streams);
  }
  // A directory given after the command wins over one given before it: "-C a check -C b" works on
  // b, and "-C a check" on a.
  const std::string directory =
      given.value().value("directory", program.value().value("directory"));
  // An empty name is refused only where -C was really given, as when a script passes an unset
  // variable in quotes. Without this it would look the same as no -C at all, and the command would
  // work on the current directory instead of the one meant.
  if ((given.value().has("directory") || program.value().has("directory")) && directory.empty()) {
    return usage_error("-C needs a directory (an empty name is none)", streams);
  }
  return command->run(given.value(), directory, streams);
}
