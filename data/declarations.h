// The files of the catalogue as the program declares them: names, record lengths, keys and the
// file damaged slots are set aside into, and the name of the form's help file beside them.
#pragma once

#include <span>

#include "data/album_record.h"
#include "engine/file_declaration.h"
#include "engine/file_names.h"

namespace kv {

const FileDeclaration& album_file_declaration();    // KVTRACK.DAT with TAPEKEY and NAMEKEY
const FileDeclaration& control_file_declaration();  // CONTROL.DAT, no keys

// The album file as a program reads it: its declaration (whose record length and layout are
// `current`'s), the record's layout, and the layouts of earlier releases that repair carries
// records over from. album_file_layout() is this program's; a test gives another to try a change
// of layout through the same code.
struct AlbumFileLayout {
  const FileDeclaration& declaration;
  RecordLayout current;
  std::span<const RecordLayout> earlier;
};
const AlbumFileLayout& album_file_layout();

// Where the damaged slots of both data files are set aside, so that an album can still be read
// from their bytes.
inline constexpr const char* kSetAsideName = "KVTRACK.BAD";

// The help texts of the album form, in the catalogue's directory; kvtrack-util init gives a new
// catalogue its copy.
inline constexpr const char* kHelpFileName = "KVTRACK.HLP";

}  // namespace kv
