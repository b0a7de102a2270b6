// Checking and repairing a catalogue's files, for kvtrack-util check and repair.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "data/album_record.h"
#include "data/declarations.h"
#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

struct CheckReport {
  std::vector<std::string> problems;  // what is wrong; empty for a sound catalogue
  std::vector<std::string> notes;     // what was found or done that is not wrong
  bool ok() const { return problems.empty(); }
};

// Reads the files without writing a byte: every record, every key file page by page (when it
// is up to date; one left by an interrupted run is rebuilt by the next start, and is only
// noted), that each key holds exactly one entry for every record it should, in order, and that
// the counter of tape numbers is not below a tape number held.
CheckReport check_catalogue(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                            const AlbumFileLayout& layout = album_file_layout());

// Salvages the album file (every record whose checksum holds is kept; damaged slots are set
// aside into KVTRACK.BAD; a torn tail is cut; a catalogue of an earlier version is upgraded, its
// records carried over to the current layout when the version changed it),
// rebuilds both key files from it, makes CONTROL.DAT anew when it is missing or damaged and
// raises its counter to the highest tape number held; then checks the catalogue.
CheckReport repair_catalogue(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                             const AlbumFileLayout& layout = album_file_layout());

}  // namespace kv
