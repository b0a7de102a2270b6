// kvtrack-util preview: a printed listing looked at before paper is spent. Reads the printer
// stream (KVTRACK.PRN by default) and writes it as the printer would print it, as a PDF file or
// as UTF-8 text on standard output.
#pragma once

#include <string>

#include "platform/file_io.h"
#include "tools/commands.h"
#include "tools/preview_pdf.h"

namespace kv::tool {

struct PreviewRequest {
  std::string stream_path;  // empty: KVTRACK.PRN in the catalogue's directory
  std::string pdf_path;     // empty: text on standard output
  bool text = false;        // one of a PDF and the text is asked for
  bool last = false;        // only the listing printed last
  preview::Paper paper = preview::Paper::kLetter;
};

// Exit status: 0 done; 1 the stream cannot be read (not a regular file, a line longer than any
// listing prints, cut short or grown while it was read), holds nothing (or, for --last, no
// listing's first page), or the PDF cannot be written; 2 a usage error (neither or both of a PDF
// and the text asked for).
int preview_listing(PreviewRequest request, FileIo& io, const std::string& directory, Streams& s);

// A line for --help when this build cannot write PDF; empty when it can.
const char* preview_build_note();

}  // namespace kv::tool
