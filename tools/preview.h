// kvtrack-util preview: a printed listing looked at before paper is spent. Reads the printer
// stream (KVTRACK.PRN by default) and writes it as the printer would print it, as a PDF file or
// as UTF-8 text on standard output.
#pragma once

#include <string>
#include <vector>

#include "tools/commands.h"

namespace kv::tool {

// `args` are the words after "preview". Exit status: 0 done, 1 the stream cannot be read or
// holds nothing or the PDF cannot be written, 2 a usage error.
int preview_listing(const std::vector<std::string>& args, const std::string& directory, Streams& s);

// A line for --help when this build cannot write PDF; empty when it can.
const char* preview_build_note();

}  // namespace kv::tool
