// Making the files of a catalogue. A new catalogue appears whole or not at all: every file is
// written under a temporary name and synced, then put in place by renames, KVTRACK.DAT last, so
// that a directory without KVTRACK.DAT holds no catalogue, whatever was interrupted. The files
// of one catalogue carry one identity, which is how an init that was cut short knows the files
// it left behind.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/declarations.h"
#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

// The files that stand in the way of a new catalogue in `directory`: KVTRACK.DAT, or a key file
// or CONTROL.DAT that an interrupted init did not leave, or the release ids of another catalogue
// (KVTRACK.RID, which init never makes), or anything but a regular file under one of the names
// init makes or writes first (KVTRACK.DAT.NEW, ...). Empty when init may go on.
struct InTheWay {
  std::string path;
  bool not_a_file = false;  // a directory, a FIFO or a device: never opened, removed or replaced
  int unseen = 0;  // errno when whether something is there could not be seen (EACCES, ENOTDIR)
};
std::vector<InTheWay> files_in_the_way(FileIo& io, const std::string& directory);

// Throws FileError kNewerVersion naming the first file of the catalogue in `directory` (the four,
// and KVTRACK.RID) that a newer KIVOTRACK wrote, or whose records it laid out anew (a layout above
// the one `album`, or CONTROL.DAT's declaration, declares): the commands that read or mend a
// catalogue as a whole (export, find, check, repair, import) leave such a catalogue alone before
// they read or write anything. The headers are read quietly: a file that cannot be read is told
// by the open that follows.
void refuse_newer_files(FileIo& io, const std::string& directory,
                        const FileDeclaration& album = album_file_declaration());
// The same look for the program, when it opens the catalogue (the first use of the form or of a
// listing), at every file but `opening`, the data file being opened, which its own open looks at
// before it reads or writes anything else: a disk fault is asked about as every read of the run
// asks it.
void refuse_newer_files(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                        const std::string& opening,
                        const FileDeclaration& album = album_file_declaration());

// Makes the catalogue: KVTRACK.DAT with its two key files, CONTROL.DAT with record 1 holding 0,
// and each of `extras` (a name and its bytes, such as the help file) that is not there yet.
void create_catalogue(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                      const std::vector<std::pair<std::string, std::string>>& extras);

// CONTROL.DAT made anew, under a temporary name and then renamed over the old one, with record
// 1 holding `last_tape`.
void replace_control_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                          int16_t last_tape, uint64_t catalogue_id);

}  // namespace kv
