// kvtrack-util export --html: the whole catalogue as one web page, for the collector at a record
// fair who wants to know from the phone in hand whether an album is on a tape already. The page
// stands alone: it asks for nothing outside itself (no script, style, font or image from
// elsewhere), so that it works opened from a phone's files with no network. Without scripts it
// is the whole table in name order; its script adds a search box that finds what find finds, a
// switch for the albums marked for reorder and the order by tape number.
#pragma once

#include <ctime>
#include <string>

#include "platform/file_io.h"
#include "tools/commands.h"

namespace kv::tool {

// Writes the page of every album that can be read on `s.out`, as of the catalogue's last
// finished operation, saying that it was written at `written`. What could not be read is named
// on `s.err`, and told on the page. Exit status: 0 done, 1 the catalogue is damaged (the page
// holds every album that could be read), 255 the catalogue could not be read or the page not
// written, 75 a writer kept the catalogue too long (as for every reader).
int export_html(FileIo& io, const std::string& directory, std::time_t written, Streams& s);

}  // namespace kv::tool
