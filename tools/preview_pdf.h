// A laid-out listing as a PDF file: one PDF page per listing page, on US letter or A4, the
// printer's 8-inch line centred on the sheet, in DejaVu Sans Mono (its box characters render
// the footer rule). Needs libharu (libhpdf); without it the tool is built with no PDF output.
#pragma once

#include <string>

#include "platform/parse_result.h"
#include "tools/preview_pages.h"

namespace kv::tool::preview {

enum class Paper { kLetter, kA4 };

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Whether this build can write PDF.
bool pdf_available();

// Writes the PDF to `path`, or says why it cannot.
ParseResult<void> write_pdf(const PrintedStream& stream, Paper paper, const std::string& path);

}  // namespace kv::tool::preview
