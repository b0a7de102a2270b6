// Every album of the catalogue read without writing a byte, for export: the album file opened
// read-only (a file left by an interrupted run is read as recovery would leave it), its slots
// read in large blocks, and a slot that does not hold together passed over and named instead of
// stopping the whole read. Name order is worked out from the records themselves, so a damaged
// key file does not keep a single album back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/album_record.h"
#include "data/declarations.h"
#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

enum class AlbumOrder { kName, kRecord };

// What was passed over, as lines for the user; empty when every slot held together.
struct ReadDamage {
  std::vector<std::string> lines;
  bool any() const { return !lines.empty(); }
};

// The albums to visit, told from a record's stored bytes (AlbumRecord::kLength of them).
using AlbumFilter = std::function<bool(const uint8_t* record)>;

// Calls `visit` for every album in the order, or, given `keep`, for those it takes: the others
// are passed over as they are read, and only those taken are held and put in order. Throws
// FileError when the album file cannot be read at all (missing, not a data file, of an earlier
// version or record layout). The album file is the one `album` declares (a test's layout).
ReadDamage read_albums(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                       AlbumOrder order, const std::function<void(const AlbumRecord&)>& visit,
                       const AlbumFilter& keep = {},
                       const FileDeclaration& album = album_file_declaration());

}  // namespace kv
