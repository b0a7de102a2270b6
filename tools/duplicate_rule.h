// A second import of the same albums adds only what is new. Before an import, the albums the
// catalogue holds are counted by NAME, ALBUM and ORDERNUM as they are stored; a row that names
// no tape number and comes out, after the form's rules, as such an album is a copy the catalogue
// holds already and is skipped, for as many rows as the catalogue holds copies. So the same
// export imported again adds nothing, a copy bought since the last export still comes in (the
// catalogue holds one, the export names two), and two copies in one file both come in the first
// time: the count is of the catalogue alone, and owning a second copy is the user's affair. A row
// with a tape number is never skipped: it names its own tape, and a tape number held is an
// error, as it always was.
//
// A catalogue imported by release 1.0 holds that release's spelling of the names in other
// scripts (CERNYJ where this one spells CHERNYY, tools/transliteration.h): a row matches an album
// held under its spelling now or under release 1.0's, so that the same export imported again
// still adds nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "data/album_record.h"

namespace kv::tool {

class DuplicateRule {
 public:
  // An album the catalogue holds.
  void held(const AlbumRecord& album);
  // Whether the album of a row without a tape number is a copy the catalogue holds, of those not
  // yet matched by an earlier row, as the row is spelled now or, where that differs, as
  // release 1.0 spelled it (`previous_spelling`); a copy it matches is taken.
  bool already_held(const AlbumRecord& album,
                    const std::optional<AlbumRecord>& previous_spelling = std::nullopt);
  // The catalogue holds no album: no row is a copy.
  bool holds_none() const { return copies_.empty(); }

 private:
  static std::string key(const AlbumRecord& album);
  bool take(const AlbumRecord& album);
  std::unordered_map<std::string, uint32_t> copies_;  // by NAME, ALBUM and ORDERNUM, 72 bytes
};

}  // namespace kv::tool
