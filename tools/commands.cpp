#include "tools/commands.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "data/album_reader.h"
#include "data/catalogue_check.h"
#include "data/catalogue_files.h"
#include "data/declarations.h"
#include "data/fatal_stop_lines.h"
#include "data/keyed_file.h"
#include "data/record_access.h"
#include "platform/console.h"
#include "tools/album_csv.h"
#include "tools/csv.h"
#include "tools/help_file_text.h"

namespace kv::tool {
namespace {

constexpr auto kAlbum = DataFileId::kAlbum;
constexpr auto kControl = DataFileId::kControl;
constexpr int kMaxProblemsShown = 20;

// A fatal stop of the tool: its lines on stderr, exit status 255.
class PrintingFatalStop : public FatalStopHandler {
 public:
  explicit PrintingFatalStop(std::ostream& err) : err_(err) {}
  [[noreturn]] void fatal_stop(const FatalStop& stop) override {
    for (const auto& line : stop.lines) err_ << "kvtrack-util: " << line << "\n";
    throw ProgramEnd{255};
  }

 private:
  std::ostream& err_;
};

// A disk fault: asked on the terminal when there is one, else the run ends.
class AskingDeviceErrors : public DeviceErrors {
 public:
  explicit AskingDeviceErrors(Streams& s) : s_(s) {}
  DeviceAction disk_fault(const DiskFault& fault) override {
    s_.err << "kvtrack-util: ERROR ON DISK " << fault.drive << ": DURING "
           << (fault.writing ? "WRITE" : "READ") << "\nkvtrack-util: GENERAL FAILURE\n";
    if (!isatty(STDIN_FILENO)) throw ProgramEnd{255};
    for (;;) {
      s_.err << "ACTION: RETRY or ABORT (R/A)? " << std::flush;
      std::string answer;
      if (!std::getline(s_.in, answer)) throw ProgramEnd{255};
      if (answer == "r" || answer == "R") return DeviceAction::kRetry;
      if (answer == "a" || answer == "A") throw ProgramEnd{255};
    }
  }
  DeviceAction printer_fault(PrinterCondition) override { throw ProgramEnd{255}; }

 private:
  Streams& s_;
};

struct ToolRun {
  explicit ToolRun(FileIo& io, const std::string& directory, Streams& s)
      : fatal(s.err), device(s), catalogue(directory, fatal, device, &io) {}
  PrintingFatalStop fatal;
  AskingDeviceErrors device;
  Catalogue catalogue;
};

template <typename Body>
int guarded(Body body) {
  try {
    return body();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

class ProgressBar {
 public:
  ProgressBar(Streams& s, size_t total) : s_(s), total_(total) {}
  ~ProgressBar() {
    if (s_.progress && shown_ >= 0) s_.err << "\n";
  }
  void at(size_t done) {
    if (!s_.progress || total_ == 0) return;
    int percent = static_cast<int>(done * 100 / total_);
    if (percent == shown_) return;
    shown_ = percent;
    s_.err << "\rimporting [" << std::string(percent / 2, '#') << std::string(50 - percent / 2, ' ')
           << "] " << percent << "%" << std::flush;
  }

 private:
  Streams& s_;
  size_t total_;
  int shown_ = -1;
};

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

struct Refusal {
  int line;
  std::string problem;
};

// Every row as a record with its tape number, or the rows that do not fit.
std::vector<AlbumRow> rows_to_import(const std::vector<csv::Row>& rows, Catalogue& catalogue,
                                     int16_t& last_tape, std::vector<Refusal>& refused) {
  std::vector<AlbumRow> albums;
  std::set<int16_t> taken;
  int counter = last_tape;
  for (size_t i = 1; i < rows.size(); ++i) {
    std::string problem;
    auto row = album_from_csv(rows[i].fields, problem);
    if (row && !row->tape_given) {
      if (counter >= kLastTapeNumber) {
        problem = "no tape number is left to give (the last is 32767)";
        row.reset();
      } else {
        row->record.TAPENUM = static_cast<int16_t>(++counter);
      }
    } else if (row) {
      counter = std::max<int>(counter, row->record.TAPENUM);
    }
    if (row) {
      catalogue.album.TAPENUM = row->record.TAPENUM;
      if (!taken.insert(row->record.TAPENUM).second ||
          catalogue.GET(kAlbum, KeyId::kTAPEKEY) == 0) {
        problem = "tape number " + std::to_string(row->record.TAPENUM) + " is already held";
        row.reset();
      }
    }
    if (!row) {
      refused.push_back({rows[i].line, problem});
      continue;
    }
    albums.push_back(*row);
  }
  last_tape = static_cast<int16_t>(counter);
  return albums;
}

void print_stop(const FileError& e, Streams& s, FileIo& io) {
  for (const auto& line : fatal_stop_lines(e, stage::kOpen, io)) {
    s.err << "kvtrack-util: " << line << "\n";
  }
}

}  // namespace

int init(FileIo& io, const std::string& directory, Streams& s) {
  std::vector<std::string> in_the_way = files_in_the_way(io, directory);
  if (!in_the_way.empty()) {
    s.err << "kvtrack-util: " << io.full_path(in_the_way.front())
          << " exists already; init makes a new catalogue only where there is none\n";
    return 1;
  }
  return guarded([&] {
    AskingDeviceErrors device(s);
    try {
      create_catalogue(io, device, directory, {{"KVTRACK.HLP", std::string(kHelpFileText)}});
    } catch (const FileError& e) {
      print_stop(e, s, io);
      return 255;
    }
    std::string where = io.full_path(directory.empty() ? "." : directory);
    if (where.size() > 1 && where.back() == '/') where.pop_back();
    s.out << "kvtrack-util: new empty catalogue in " << where << "\n";
    return 0;
  });
}

int import_csv(FileIo& io, const std::string& directory, const std::string& csv_path, Streams& s) {
  std::string text;
  if (!read_file(csv_path, text)) {
    s.err << "kvtrack-util: cannot read " << csv_path << "\n";
    return 1;
  }
  std::optional<csv::ParseError> parse_error;
  std::vector<csv::Row> rows = csv::parse(text, parse_error);
  if (parse_error) {
    s.err << "kvtrack-util: import refused: line " << parse_error->line << ": "
          << parse_error->message << "\n";
    return 1;
  }
  if (rows.empty() || rows[0].fields != album_csv_header_fields()) {
    s.err << "kvtrack-util: import refused: line 1 must be " << kAlbumCsvHeader << "\n";
    return 1;
  }
  return guarded([&] {
    ToolRun run(io, directory, s);
    Catalogue& c = run.catalogue;
    if (c.GET(kControl, 1) != 0) {
      s.err << "kvtrack-util: import refused: CONTROL.DAT holds no record 1\n";
      return 1;
    }
    int16_t last_tape = c.control.LASTTAPE;
    std::vector<Refusal> refused;
    std::vector<AlbumRow> albums = rows_to_import(rows, c, last_tape, refused);
    if (!refused.empty()) {
      for (size_t i = 0; i < refused.size() && i < kMaxProblemsShown; ++i) {
        s.err << "kvtrack-util: line " << refused[i].line << ": " << refused[i].problem << "\n";
      }
      if (refused.size() > kMaxProblemsShown) {
        s.err << "kvtrack-util: ... and " << refused.size() - kMaxProblemsShown << " more\n";
      }
      s.err << "kvtrack-util: import refused: " << refused.size()
            << (refused.size() == 1 ? " row does" : " rows do")
            << " not fit; nothing was imported\n";
      return 1;
    }
    ProgressBar bar(s, albums.size());
    for (size_t i = 0; i < albums.size(); ++i) {
      c.album = albums[i].record;
      if (c.ADD(kAlbum) != 0) {
        s.err << "kvtrack-util: stopped at line " << rows[i + 1].line << ": " << c.last_error()
              << "; the " << i << " rows before it were imported\n";
        return 1;
      }
      if (c.album.TAPENUM > c.control.LASTTAPE) {
        c.control.LASTTAPE = c.album.TAPENUM;
        if (c.PUT(kControl) != 0) {
          s.err << "kvtrack-util: CONTROL.DAT not updated: " << c.last_error() << "\n";
          return 1;
        }
      }
      bar.at(i + 1);
    }
    c.close_all();
    s.out << "kvtrack-util: imported " << albums.size() << " albums; last tape number "
          << c.control.LASTTAPE << "\n";
    return 0;
  });
}

// Every album that can be read goes out, whatever else is damaged; what could not be read is
// named on standard error and the status is 1.
int export_csv(FileIo& io, const std::string& directory, ExportOrder order, Streams& s) {
  return guarded([&] {
    AskingDeviceErrors device(s);
    bool header_written = false;
    auto header = [&] {
      if (!header_written) s.out << csv::format_row(album_csv_header_fields());
      header_written = true;
    };
    ReadDamage damage;
    try {
      damage = read_albums(io, device, directory,
                           order == ExportOrder::kName ? AlbumOrder::kName : AlbumOrder::kRecord,
                           [&](const AlbumRecord& album) {
                             header();
                             s.out << csv::format_row(album_to_csv(album));
                           });
    } catch (const FileError& e) {
      print_stop(e, s, io);
      return 255;
    }
    header();
    s.out.flush();
    for (const auto& line : damage.lines) s.err << "kvtrack-util: export: " << line << "\n";
    if (damage.any()) {
      s.err << "kvtrack-util: export: the catalogue is damaged; every album that could be read "
               "was written\n";
      return 1;
    }
    return s.out ? 0 : 1;
  });
}

namespace {

int report(const CheckReport& r, const char* verb, Streams& s) {
  for (const auto& note : r.notes) s.out << "kvtrack-util: " << note << "\n";
  for (const auto& problem : r.problems) s.out << problem << "\n";
  if (r.ok()) {
    s.out << "kvtrack-util: " << verb << ": the catalogue is sound\n";
    return 0;
  }
  s.out << "kvtrack-util: " << verb << ": " << r.problems.size()
        << (r.problems.size() == 1 ? " problem\n" : " problems\n");
  return 1;
}

}  // namespace

int check(FileIo& io, const std::string& directory, Streams& s) {
  return guarded([&] {
    AskingDeviceErrors device(s);
    return report(check_catalogue(io, device, directory), "check", s);
  });
}

int repair(FileIo& io, const std::string& directory, Streams& s) {
  return guarded([&] {
    AskingDeviceErrors device(s);
    return report(repair_catalogue(io, device, directory), "repair", s);
  });
}

std::optional<ReadDamage> read_every_album(FileIo& io, const std::string& directory,
                                           AlbumOrder order, Streams& s,
                                           const std::function<void(const AlbumRecord&)>& visit) {
  std::optional<ReadDamage> damage;
  guarded([&] {
    AskingDeviceErrors device(s);
    try {
      damage = read_albums(io, device, directory, order, visit);
    } catch (const FileError& e) {
      print_stop(e, s, io);
    }
    return 0;
  });
  return damage;
}

}  // namespace kv::tool
