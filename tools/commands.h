// The commands of kvtrack-util. Each works on the catalogue in `directory` through the same
// record operations as the program and returns the exit status (platform/program_end.h): 0 done,
// 1 the check found problems or the import was refused, 255 a fatal stop.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "data/album_reader.h"
#include "platform/file_io.h"
#include "tools/album_csv.h"

namespace kv::tool {

enum class ExportOrder { kName, kRecord };

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;            // messages, every control character they quote shown as its code
  std::ostream* bar = nullptr;  // the terminal a progress bar is drawn on, if any
};

int init(FileIo& io, const std::string& directory, Streams& s);
int export_csv(FileIo& io, const std::string& directory, ExportOrder order, CsvCells cells,
               Streams& s);
int check(FileIo& io, const std::string& directory, Streams& s);
int repair(FileIo& io, const std::string& directory, Streams& s);

// Every album through read_albums (those `keep` takes, given one), for the commands kept in files
// of their own: a disk fault is asked as the other commands ask it, and a catalogue that cannot
// be read has its stop's lines written on `s.err` and gives nothing, with the exit status in
// `stop_status`.
std::optional<ReadDamage> read_every_album(FileIo& io, const std::string& directory,
                                           AlbumOrder order, Streams& s,
                                           const std::function<void(const AlbumRecord&)>& visit,
                                           int& stop_status, const AlbumFilter& keep = {});

}  // namespace kv::tool
