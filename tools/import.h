// kvtrack-util import: the albums of a CSV file added to the catalogue, whole or not at all.
//
// The file is read twice, a row at a time. The first pass checks every row as the album form
// would take it (and gives the rows without a tape number theirs, as ADD gives them, from
// LASTTAPE): every row that cannot be imported is told with its line number, and nothing is
// written. The second pass adds the albums as one batch (data/bulk_import.h). Memory does not
// grow with the file: a row at a time, and one bit for each of the 32,767 tape numbers.
#pragma once

#include <string>

#include "platform/file_io.h"
#include "tools/commands.h"

namespace kv::tool {

enum class ImportFormat {
  kKivotrack,  // TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER, as export writes it
  kDiscogs,    // the collection export of Discogs, columns found by their names
};

struct ImportOptions {
  ImportFormat format = ImportFormat::kKivotrack;
  bool dry_run = false;    // check and tell, write nothing
  bool keep_case = false;  // NAME, ALBUM and ORDERNUM as written, not in capitals
};

int import_albums(FileIo& io, const std::string& directory, const std::string& path,
                  const ImportOptions& options, Streams& s);

}  // namespace kv::tool
