#include "tools/commands.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "data/catalogue_check.h"
#include "data/declarations.h"
#include "data/fatal_stop_lines.h"
#include "data/keyed_file.h"
#include "data/record_access.h"
#include "platform/console.h"
#include "platform/counted.h"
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
  ~ProgressBar() { end(); }
  // Ends the bar's line, so that what is written next starts a line of its own.
  void end() {
    if (s_.progress && shown_ >= 0) s_.err << "\n";
    shown_ = -1;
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
      if (counter >= 32767) {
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

// What an import that stopped at a row had done before it.
std::string imported_before(size_t rows) {
  if (rows == 0) return "nothing was imported";
  std::string text = "the ";
  text += counted(rows, "row", "rows");
  text += rows == 1 ? " before it was imported" : " before it were imported";
  return text;
}

}  // namespace

int init(FileIo& io, const std::string& directory, Streams& s) {
  const std::string names[] = {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"};
  for (const auto& name : names) {
    int handle = -1;
    if (io.open(path_in(directory, name), OpenMode::kExisting, handle) == 0) {
      io.close(handle);
      s.err << "kvtrack-util: " << io.full_path(path_in(directory, name))
            << " exists already; init makes a new catalogue only where there is none\n";
      return 1;
    }
  }
  return guarded([&] {
    ToolRun run(io, directory, s);
    try {
      KeyedFile::create(io, run.device, directory, album_file_declaration());
      KeyedFile::create(io, run.device, directory, control_file_declaration());
    } catch (const FileError& e) {
      for (const auto& line : fatal_stop_lines(e, "ERROR IN OPEN", io)) {
        s.err << "kvtrack-util: " << line << "\n";
      }
      return 255;
    }
    Catalogue& c = run.catalogue;
    c.control.LASTTAPE = 0;
    c.ADD(kControl);
    c.close_all();
    int handle = -1;
    if (io.open(path_in(directory, "KVTRACK.HLP"), OpenMode::kCreateNew, handle) == 0) {
      io.write_at(handle, 0, kHelpFileText.data(), kHelpFileText.size());
      io.sync(handle);
      io.close(handle);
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
      s.err << "kvtrack-util: import refused: " << counted(refused.size(), "row does", "rows do")
            << " not fit; nothing was imported\n";
      return 1;
    }
    ProgressBar bar(s, albums.size());
    for (size_t i = 0; i < albums.size(); ++i) {
      c.album = albums[i].record;
      if (c.ADD(kAlbum) != 0) {
        bar.end();
        s.err << "kvtrack-util: stopped at line " << rows[i + 1].line << ": " << c.last_error()
              << "; " << imported_before(i) << "\n";
        return 1;
      }
      if (c.album.TAPENUM > c.control.LASTTAPE) {
        c.control.LASTTAPE = c.album.TAPENUM;
        if (c.PUT(kControl) != 0) {
          bar.end();
          s.err << "kvtrack-util: CONTROL.DAT not updated: " << c.last_error() << "\n";
          return 1;
        }
      }
      bar.at(i + 1);
    }
    bar.end();
    c.close_all();
    s.out << "kvtrack-util: imported " << counted(albums.size(), "album", "albums")
          << "; last tape number " << c.control.LASTTAPE << "\n";
    return 0;
  });
}

int export_csv(FileIo& io, const std::string& directory, ExportOrder order, Streams& s) {
  return guarded([&] {
    ToolRun run(io, directory, s);
    Catalogue& c = run.catalogue;
    order == ExportOrder::kName ? c.SET(KeyId::kNAMEKEY) : c.SET(kAlbum);
    s.out << csv::format_row(album_csv_header_fields());
    while (!c.EOF_(kAlbum) && c.NEXT(kAlbum) == 0) s.out << csv::format_row(album_to_csv(c.album));
    c.close_all();
    s.out.flush();
    return s.out ? 0 : 1;
  });
}

namespace {

int report(const CheckReport& r, const char* verb, Streams& s) {
  for (const auto& note : r.notes) s.err << "kvtrack-util: " << note << "\n";
  for (const auto& problem : r.problems) s.out << problem << "\n";
  if (r.ok()) {
    s.out << "kvtrack-util: " << verb << ": the catalogue is sound\n";
    return 0;
  }
  s.out << "kvtrack-util: " << verb << ": " << counted(r.problems.size(), "problem", "problems")
        << "\n";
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

}  // namespace kv::tool
