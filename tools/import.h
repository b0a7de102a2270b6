// kvtrack-util import: the albums of a CSV file added to the catalogue, whole or not at all.
//
// The file is read twice, a row at a time. The first pass checks every row as the album form
// would take it (and gives the rows without a tape number theirs, as ADD gives them, from
// LASTTAPE): every row that cannot be imported is told with its line number, and nothing is
// written. The second pass adds the albums as one batch (data/bulk_import.h). A row without a
// tape number whose album the catalogue holds already is skipped (tools/duplicate_rule.h), so
// that importing the same export again adds nothing. Memory does not grow with the file: a row
// at a time, one bit for each of the 32,767 tape numbers, and the count of the albums held.
#pragma once

#include <string>

#include "platform/file_io.h"
#include "tools/commands.h"

namespace kv::tool {

enum class ImportFormat {
  kByHeader,   // as the header says: a collection export's is read as kDiscogs, else kKivotrack
  kKivotrack,  // TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER, as export writes it
  kDiscogs,    // the collection export of Discogs, columns found by their names
};

struct ImportOptions {
  ImportFormat format = ImportFormat::kByHeader;
  bool dry_run = false;          // check and tell, write nothing
  bool keep_case = false;        // NAME, ALBUM and ORDERNUM as written, not in capitals
  bool keep_duplicates = false;  // every row imported, the albums held already too
  bool verbose = false;          // each row skipped named with its line
};

int import_albums(FileIo& io, const std::string& directory, const std::string& path,
                  const ImportOptions& options, Streams& s);

}  // namespace kv::tool
