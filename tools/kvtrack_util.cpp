// kvtrack-util: the companion command around the program, which itself never makes a file.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "kivotrack_version.h"
#include "platform/program_end.h"
#include "tools/command_support.h"
#include "tools/commands.h"
#include "tools/find.h"
#include "tools/import.h"
#include "tools/preview.h"

namespace {

using kv::tool::usage_error;

constexpr const char* kVersion = "kvtrack-util (KIVOTRACK) " KV_VERSION;
constexpr const char* kUsage =
    "Usage: kvtrack-util [-C DIRECTORY] COMMAND\n"
    "\n"
    "Looks after the KIVOTRACK album catalogue in the current directory (or\n"
    "DIRECTORY): KVTRACK.DAT with its key files KVTRACK.K01 and KVTRACK.K02, and\n"
    "CONTROL.DAT.\n"
    "\n"
    "Commands:\n"
    "  init                 make an empty catalogue (never overwrites one)\n"
    "  import [--from kivotrack|discogs] [--dry-run] [--keep-case]\n"
    "         [--keep-duplicates] [--verbose] FILE.csv|-\n"
    "                       add the albums of a CSV file, or of standard input\n"
    "                       for - (UTF-8, header\n"
    "                       TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER, or a Discogs\n"
    "                       collection export, known by its header), stored as the\n"
    "                       form would store them, other scripts in Latin letters;\n"
    "                       an empty TAPENUM takes the next number from CONTROL.DAT,\n"
    "                       unless the album is in the catalogue already: then the\n"
    "                       row is skipped (--keep-duplicates imports it, --verbose\n"
    "                       names it); a row that does not fit refuses the whole file\n"
    "  export [--order name|record]\n"
    "                       write every album as CSV to standard output, by group\n"
    "                       and album name (the default) or in the order they were\n"
    "                       added\n"
    "  find TEXT            list the albums whose group or album name holds TEXT, in\n"
    "                       any case and with or without accents, with tape and order\n"
    "                       number; status 1 if none\n"
    "  check                verify the catalogue, writing nothing\n"
    "  repair               salvage every whole album, set damaged records aside in\n"
    "                       KVTRACK.BAD, rebuild the key files and CONTROL.DAT;\n"
    "                       upgrades a catalogue of an earlier version\n"
    "  preview [FILE] --pdf OUT.pdf [--paper letter|a4]\n"
    "  preview [FILE] --text\n"
    "                       show a printed listing (FILE, default KVTRACK.PRN) as\n"
    "                       the printer prints it: a PDF file, or UTF-8 text on\n"
    "                       standard output\n"
    "\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done; 1 the check found problems, the import was refused, export\n"
    "met damaged albums (it wrote the whole ones), find found nothing, or the preview\n"
    "could not be made; 2 a usage error; 75 the catalogue is in use by a running\n"
    "program (nothing written; try again when it ends); 255 the catalogue could not\n"
    "be used (the reason on standard error).\n";

// import [--from kivotrack|discogs] [--dry-run] [--keep-case] [--keep-duplicates] [--verbose] FILE
int import_command(const std::vector<std::string>& args, const std::string& directory,
                   kv::tool::Streams& streams) {
  kv::tool::ImportOptions options;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--dry-run") {
      options.dry_run = true;
    } else if (a == "--keep-case") {
      options.keep_case = true;
    } else if (a == "--keep-duplicates") {
      options.keep_duplicates = true;
    } else if (a == "--verbose") {
      options.verbose = true;
    } else if (a == "--from" && i + 1 < args.size()) {
      const std::string& from = args[++i];
      if (from == "discogs") {
        options.format = kv::tool::ImportFormat::kDiscogs;
      } else if (from == "kivotrack") {
        options.format = kv::tool::ImportFormat::kKivotrack;
      } else {
        return usage_error("--from takes kivotrack or discogs", streams);
      }
    } else if (a.rfind("--", 0) == 0) {
      return usage_error(
          "import takes --from, --dry-run, --keep-case, --keep-duplicates, --verbose and one "
          "FILE, not " +
              a,
          streams);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 1) return usage_error("import takes one FILE", streams);
  return kv::tool::import_albums(kv::system_file_io(), directory, files[0], options, streams);
}

}  // namespace

int main(int argc, char** argv) {
  // Beyond a file-size limit a write then fails with EFBIG, which the catalogue answers as a full
  // disk, instead of the signal killing the command in the middle of its work.
  signal(SIGXFSZ, SIG_IGN);
  kv::tool::Streams streams{std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1};
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string directory;
  if (args.size() >= 2 && (args[0] == "-C" || args[0] == "--directory")) {
    directory = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return usage_error("no command given", streams);
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    std::cout << kUsage << kv::tool::preview_build_note();
    return kv::exit_status::kDone;
  }
  if (command == "--version") {
    std::cout << kVersion << "\n";
    return kv::exit_status::kDone;
  }
  kv::FileIo& io = kv::system_file_io();
  if (command == "preview") {
    return kv::tool::preview_listing({args.begin() + 1, args.end()}, directory, streams);
  }
  if (command == "find") {
    return kv::tool::find_albums({args.begin() + 1, args.end()}, io, directory, streams);
  }
  if (command == "init" && args.size() == 1) return kv::tool::init(io, directory, streams);
  if (command == "check" && args.size() == 1) return kv::tool::check(io, directory, streams);
  if (command == "repair" && args.size() == 1) return kv::tool::repair(io, directory, streams);
  if (command == "import")
    return import_command({args.begin() + 1, args.end()}, directory, streams);
  if (command == "export") {
    auto order = kv::tool::ExportOrder::kName;
    if (args.size() == 3 && (args[1] == "--order")) {
      if (args[2] == "record") {
        order = kv::tool::ExportOrder::kRecord;
      } else if (args[2] != "name") {
        return usage_error("--order takes name or record", streams);
      }
    } else if (args.size() == 2 && args[1].rfind("--order=", 0) == 0) {
      std::string value = args[1].substr(8);
      if (value == "record") {
        order = kv::tool::ExportOrder::kRecord;
      } else if (value != "name") {
        return usage_error("--order takes name or record", streams);
      }
    } else if (args.size() != 1) {
      return usage_error("export takes only --order name|record", streams);
    }
    return kv::tool::export_csv(io, directory, order, streams);
  }
  return usage_error("unknown command or wrong arguments: " + command, streams);
}
