// A Discogs collection export as albums: which columns hold what, and one row as the album record
// that the album form would store for it.
//
// The export is CSV with the header
//   Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date Added,
//   Collection Media Condition,Collection Sleeve Condition,Collection Notes
// in any order, with columns left out or added. Artist becomes NAME (without the database's
// " (2)" that tells apart artists of the same name), Title ALBUM, Catalog# ORDERNUM (blank for
// the database's "none") and the year of Released YEARREL (0 for its "0" or nothing); REORDER
// is N, as the form stores it for an album not marked, and TAPENUM 0, since the import numbers
// the albums. release_id is kept beside the album, for the import to remember which release of
// the collection the album is a copy of (tools/release_rule.h).
//
// Text is fitted rather than refused wherever the album can still be told: what code page 437
// lacks is spelled in Latin letters (tools/transliteration.h), of an Artist or Title given as
// "Original = Translation" the part that needs no spelling is taken, text too long for its field
// is cut, and an unreadable Released date gives no year. Each such change is noted, and so is
// each suffix left out. A row is refused only when it cannot be stored faithfully at all: bad
// UTF-8, a control character or a line break in a column that is used, or no Artist or Title
// left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/album_record.h"
#include "platform/parse_result.h"
#include "tools/transliteration.h"

namespace kv::tool {

// The columns that matter, by their index in the header; -1 when the export lacks it.
struct DiscogsColumns {
  int catalog = -1, artist = -1, title = -1, released = -1;
  int release = -1;  // release_id: the release of the database each album is a copy of
};

// The columns every collection export has, whatever the collection's own fields: a header that
// holds them all is one, and `import` reads it so without being told.
inline constexpr std::string_view kCollectionExportColumns[] = {
    "Catalog#",   "Artist",           "Title",     "Label", "Format", "Rating", "Released",
    "release_id", "CollectionFolder", "Date Added"};
bool is_collection_export(const std::vector<std::string>& header);

// From the header row, whose names must match exactly. Artist and Title must be there; otherwise
// the error (its line 0) says which is missing and that this is not a Discogs collection export.
ParseResult<DiscogsColumns> discogs_columns(const std::vector<std::string>& header);

// One row as the album it makes, with a note for each change made to fit it. The notes name the
// record field and say what it holds now, and carry no line number: the caller knows the line.
struct DiscogsAlbum {
  AlbumRecord record;  // TAPENUM 0: the import gives tape numbers in the file's order
  std::vector<std::string> notes;
  uint32_t release = 0;  // its release_id, 0 for none (an empty one, or one that is no number)
};

// The album of one row, or why the row cannot be imported at all (naming the export's column;
// the error's line is 0, the caller knows the line). Missing fields at the end of a short row
// count as empty. NAME, ALBUM and ORDERNUM are stored in capitals (a to z as A to Z, every other
// character as it is) as the form's upper-case fields store them, after their spelling in Latin
// (as `spelling` says), unless `keep_case`.
ParseResult<DiscogsAlbum> album_from_discogs(const DiscogsColumns& columns,
                                             const std::vector<std::string>& fields, bool keep_case,
                                             const Spelling& spelling = {});

}  // namespace kv::tool
