// kvtrack-util find: the albums whose group name, album name or order number holds a text, or
// whose tape number it is, for the user who has a tape in hand and no wish to walk the form for
// it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/album_record.h"
#include "platform/file_io.h"
#include "tools/commands.h"

namespace kv::tool {

// What find looks for: the TEXT as the fields are compared (code page 437 in plain capitals,
// without accents and without blanks), in each of the spellings an import may have stored it
// in, and the tape number it names when it is a whole number.
struct FindText {
  std::vector<std::string> folded;  // none empty
  std::optional<int16_t> tape;
};
// The TEXT in each of its stored spellings, `cp437_texts`, folded.
FindText find_text(const std::vector<std::string>& cp437_texts, std::optional<int16_t> tape);

// The one test find puts an album to, apart from the walk over the albums (which a faster scan
// may replace): the album of the tape number sought, or one whose group name, album name or
// order number (without its trailing blanks) holds one of its spellings, case, blanks and
// accents folded.
// `buffer` is room to fold a field in, kept by the caller so that a scan makes no string an
// album.
bool album_matches(const AlbumRecord& album, const FindText& sought, std::string& buffer);

// `utf8` (the TEXT of "find TEXT", "--" before one that begins with "-") is taken as import would
// store it (what code page 437 lacks spelled in Latin, said on `s.err`) and looked for in any case,
// with or without blanks and without accents: e, E, é and É are one letter, æ is AE and ß is SS,
// HRB3042 finds HRB 3042; a TEXT that is a whole number (1026, or 1,026 as the form shows it) also
// finds the album of that tape number. Writes the albums found as a table on `s.out`, in group and
// album name order. Exit status: 0 albums were found, 1 none
// was (a TEXT with a character that has no spelling finds none), 2 a usage error (an empty TEXT,
// or not UTF-8), 255 the catalogue could not be read or the table not written. Slots that do not
// hold together are named on `s.err`; the status is still that of the search.
int find_albums(const std::string& utf8, FileIo& io, const std::string& directory, Streams& s);

}  // namespace kv::tool
