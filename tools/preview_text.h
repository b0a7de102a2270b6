// A laid-out listing as UTF-8 text: one text line per printed line, 62 to a page, each page
// ended by a form feed (as pdftotext writes pages). A glyph stands in the column its pitch gives
// it; a blank printed over a glyph leaves the glyph, as on paper.
#pragma once

#include <string>

#include "tools/preview_pages.h"

namespace kv::tool::preview {

std::string page_text(const PrintedPage& page);
std::string stream_text(const PrintedStream& stream);

}  // namespace kv::tool::preview
