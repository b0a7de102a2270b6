// kvtrack-util import: the albums of a CSV file added to the catalogue, whole or not at all.
//
// The file is read once, a row at a time, from a file or a pipe (`-` is standard input). Each row
// is checked as the album form would take it (the rows without a tape number are given theirs,
// as ADD gives them, from LASTTAPE) and goes straight into one uncommitted batch
// (data/bulk_import.h), committed after the last row. A row that cannot be imported is told with
// its line number and gives the batch up, the catalogue as it was; the rest of the file is still
// checked, so that every such row is told, and nothing is imported. A row without a tape number
// whose album the catalogue holds already is skipped (tools/duplicate_rule.h), so that importing
// the same export again adds nothing; a row of a collection export whose release the catalogue
// holds is skipped whatever was changed in the album since (tools/release_rule.h), and the
// release of each album a collection export adds is kept beside the catalogue
// (data/release_ids.h). Memory does not grow with the file beyond the batch's key entries (66
// bytes an album, and 12 for its release): a row at a time, one bit for each of the 32,767 tape
// numbers, and the count of the albums held.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "data/album_record.h"
#include "platform/file_io.h"
#include "tools/commands.h"
#include "tools/transliteration.h"

namespace kv::tool {

enum class ImportFormat {
  kByHeader,   // as the header says: a collection export's is read as kDiscogs, else kKivotrack
  kKivotrack,  // the record's fields (album_csv_header()), as export writes them
  kDiscogs,    // the collection export of Discogs, columns found by their names
};

struct ImportOptions {
  ImportFormat format = ImportFormat::kByHeader;
  bool dry_run = false;          // check and tell, write nothing
  bool keep_case = false;        // NAME, ALBUM and ORDERNUM as written, not in capitals
  bool keep_duplicates = false;  // every row imported, the albums held already too
  bool verbose = false;          // each row skipped named with its line
  // How Han text without kana is read (--han), instead of the guess (tools/han_reading.h).
  std::optional<HanReading> han;
  // The earlier layouts of the record whose CSV is taken besides the record's own (a test gives
  // a layout of its own: no release has had another yet).
  std::span<const RecordLayout> earlier_layouts = kEarlierAlbumLayouts;
};

// The name that reads the rows from standard input.
inline constexpr const char* kStandardInput = "-";

int import_albums(FileIo& io, const std::string& directory, const std::string& path,
                  const ImportOptions& options, Streams& s);

}  // namespace kv::tool
