#include "tools/commands.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "data/album_reader.h"
#include "data/catalogue_check.h"
#include "data/catalogue_files.h"
#include "data/declarations.h"
#include "data/help_file_text.h"
#include "platform/os_error.h"
#include "tools/album_csv.h"
#include "tools/catalogue_help.h"
#include "tools/command_support.h"
#include "tools/csv.h"

namespace kv::tool {

namespace {

// One init at a time in a directory: held from the look for files in the way to the last file
// put in place, so that two inits started at once make one catalogue between them.
class InitLock {
 public:
  InitLock(FileIo& io, const std::string& directory) : io_(io) {
    error_ = io_.lock_directory(directory, handle_);
  }
  ~InitLock() {
    if (error_ == 0) io_.close(handle_);
  }
  // Another init holds it.
  bool taken() const { return error_ == EWOULDBLOCK || error_ == EAGAIN; }
  // Why the directory could not be opened to be locked: it is none, or may not be read; 0 when
  // it was, or when the lock alone was refused (a file system without locks is left to the init
  // to use as it can).
  int unusable() const {
    return error_ == ENOENT || error_ == ENOTDIR || error_ == EACCES || error_ == ENAMETOOLONG ||
                   error_ == ELOOP
               ? error_
               : 0;
  }

 private:
  FileIo& io_;
  int handle_ = -1;
  int error_ = 0;
};

// Why a directory cannot hold a new catalogue, in kvtrack-util's words: a refusal of the system's
// table (os_error.h: "permission denied"), or a name that leads to no directory.
std::string unusable_directory_words(int error) {
  if (std::string words = os_error_words(error); !words.empty()) return words;
  switch (error) {
    case ENOTDIR:
      return "not a directory";
    case ENAMETOOLONG:
      return "name too long";
    case ENOENT:
      return "does not exist";
    case ELOOP:
      return "too many symbolic links";
    default:
      return std::strerror(error);
  }
}

std::string full_directory(FileIo& io, const std::string& directory) {
  std::string where = io.full_path(directory.empty() ? "." : directory);
  if (where.size() > 1 && where.back() == '/') where.pop_back();
  return where;
}

}  // namespace

int init(FileIo& io, const std::string& directory, Streams& s) {
  InitLock lock(io, directory);
  if (lock.taken()) {
    s.err << "kvtrack-util: another kvtrack-util init is making a catalogue in "
          << full_directory(io, directory) << "; try again when it ends\n";
    return exit_status::kInUse;
  }
  if (lock.unusable()) {
    s.err << "kvtrack-util: init: " << full_directory(io, directory) << ": "
          << unusable_directory_words(lock.unusable()) << "; no catalogue made\n";
    return exit_status::kFailed;
  }
  std::vector<InTheWay> in_the_way = files_in_the_way(io, directory);
  if (!in_the_way.empty() && in_the_way.front().unseen) {
    s.err << "kvtrack-util: init: " << io.full_path(in_the_way.front().path) << ": "
          << unusable_directory_words(in_the_way.front().unseen) << "; no catalogue made\n";
    return exit_status::kFailed;
  }
  if (!in_the_way.empty()) {
    const InTheWay& first = in_the_way.front();
    s.err << "kvtrack-util: " << io.full_path(first.path)
          << (first.not_a_file ? " is not a regular file (a directory, a FIFO or a device); init "
                                 "leaves it alone and makes no catalogue\n"
                               : " exists already; init makes a new catalogue only where there "
                                 "is none\n");
    return exit_status::kFailed;
  }
  return guarded([&] {
    AskingDeviceErrors device(s);
    try {
      create_catalogue(io, device, directory, {{kHelpFileName, std::string(kHelpFileText)}});
    } catch (const FileError& e) {
      return print_stop(e, s, io);
    }
    s.out << "kvtrack-util: new empty catalogue in " << full_directory(io, directory) << "\n";
    return exit_status::kDone;
  });
}

namespace {

// An album whose glyphs the printer takes as control codes went out with blanks in their place.
std::string blanked_note(const AlbumRecord& album, const std::vector<const char*>& fields) {
  std::string names;
  for (const char* f : fields) names += (names.empty() ? "" : ", ") + std::string(f);
  return "tape " + std::to_string(album.TAPENUM) + ": " + names +
         " held a glyph the printer takes as a control code, written as a blank";
}

}  // namespace

// Every album that can be read goes out, whatever else is damaged; what could not be read is
// named on standard error and the status is 1. A glyph no import takes is written as a blank and
// told.
int export_csv(FileIo& io, const std::string& directory, ExportOrder order, CsvCells cells,
               Streams& s) {
  return guarded([&] {
    AskingDeviceErrors device(s);
    bool header_written = false;
    auto header = [&] {
      if (!header_written) s.out << csv::format_row(album_csv_header_fields());
      header_written = true;
    };
    ReadDamage damage;
    std::string rows;  // written a large block at a time
    std::vector<std::string> blanked_told;
    std::vector<const char*> blanked;
    try {
      damage = read_albums(io, device, directory,
                           order == ExportOrder::kName ? AlbumOrder::kName : AlbumOrder::kRecord,
                           [&](const AlbumRecord& album) {
                             header();
                             blanked.clear();
                             append_album_row(rows, as_exported(album, blanked), cells);
                             if (!blanked.empty())
                               blanked_told.push_back(blanked_note(album, blanked));
                             if (rows.size() >= 64 * 1024) {
                               s.out << rows;
                               rows.clear();
                             }
                           });
    } catch (const FileError& e) {
      return print_stop(e, s, io);
    }
    header();
    s.out << rows;
    s.out.flush();
    for (const auto& note : blanked_told) s.err << "kvtrack-util: export: " << note << "\n";
    for (const auto& line : damage.lines) s.err << "kvtrack-util: export: " << line << "\n";
    if (damage.any()) {
      s.err << "kvtrack-util: export: the catalogue is damaged; every album that could be read "
               "was written\n";
      return exit_status::kFailed;
    }
    return s.out ? exit_status::kDone : exit_status::kFailed;
  });
}

namespace {

int report(const CheckReport& r, const char* verb, Streams& s) {
  for (const auto& note : r.notes) s.out << "kvtrack-util: " << note << "\n";
  for (const auto& problem : r.problems) s.out << problem << "\n";
  if (r.ok()) {
    s.out << "kvtrack-util: " << verb << ": the catalogue is sound\n";
    return exit_status::kDone;
  }
  s.out << "kvtrack-util: " << verb << ": " << r.problems.size()
        << (r.problems.size() == 1 ? " problem\n" : " problems\n");
  return exit_status::kFailed;
}

}  // namespace

int check(FileIo& io, const std::string& directory, Streams& s) {
  return guarded([&] {
    AskingDeviceErrors device(s);
    try {
      return report(check_catalogue(io, device, directory), "check", s);
    } catch (const FileError& e) {  // in use or busy: the catalogue itself may well be sound
      return print_stop(e, s, io);
    }
  });
}

// The catalogue repaired, then its help file brought up to this release's where an earlier one
// wrote it (tools/catalogue_help.h).
int repair(FileIo& io, const std::string& directory, Streams& s) {
  return guarded([&] {
    AskingDeviceErrors device(s);
    try {
      CheckReport repaired = repair_catalogue(io, device, directory);
      try {
        if (auto renewed = renew_help_file(io, device, directory)) {
          repaired.notes.push_back(*renewed);
        }
      } catch (const FileError& e) {
        repaired.problems.push_back(std::string(kHelpFileName) + " could not be written (" +
                                    std::strerror(e.os_error) + "); it is left as it was");
      }
      return report(repaired, "repair", s);
    } catch (const FileError& e) {
      return print_stop(e, s, io);
    }
  });
}

std::optional<ReadDamage> read_every_album(FileIo& io, const std::string& directory,
                                           AlbumOrder order, Streams& s,
                                           const std::function<void(const AlbumRecord&)>& visit,
                                           int& stop_status, const AlbumFilter& keep) {
  std::optional<ReadDamage> damage;
  stop_status = guarded([&] {
    AskingDeviceErrors device(s);
    try {
      damage = read_albums(io, device, directory, order, visit, keep);
    } catch (const FileError& e) {
      return print_stop(e, s, io);
    }
    return exit_status::kDone;
  });
  return damage;
}

}  // namespace kv::tool
