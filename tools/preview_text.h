// A laid-out listing as UTF-8 text: one text line per printed line, 62 to a page, each page
// ended by a form feed (as pdftotext writes pages). A glyph stands in the column its pitch gives
// it; a blank printed over a glyph leaves the glyph, as on paper.
#pragma once

#include <optional>
#include <string>

#include "tools/preview_pages.h"

namespace kv::tool::preview {

// The line's text, blanks at its end trimmed, without its line break.
std::string line_text(const PrintedLine& line);
std::string page_text(const PrintedPage& page);
std::string stream_text(const PrintedStream& stream);

// The line on which a listing's footer stands (line 61 of the page), and the page number it
// prints there ("PAGE #  1"), if the line is such a footer.
constexpr int kFooterLine = 60;
std::optional<int> footer_page_number(const PrintedLine& line);

}  // namespace kv::tool::preview
