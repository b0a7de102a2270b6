// kvtrack-util find: the albums whose group name, album name or order number holds a text, or
// whose tape number it is, for the user who has a tape in hand and no wish to walk the form for
// it.
#pragma once

#include <string>

#include "platform/file_io.h"
#include "tools/commands.h"

namespace kv::tool {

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

// "find -": each line of `s.in` a TEXT, answered as find_albums answers it and written out before
// the next line is read, so that a barcode scanner at the shelf (a keyboard that types the
// digits and Enter) shows each album as it is scanned; the end of the input ends it. An empty
// line is passed over, and a line's carriage return is no part of its TEXT. Exit status: 0 every
// TEXT found albums, 1 one found none or was refused, 75 or 255 as find_albums, at once.
int find_albums_by_line(FileIo& io, const std::string& directory, Streams& s);

}  // namespace kv::tool
