// kvtrack-util labels: a sheet of labels for the tapes, each with its tape number as a barcode,
// so that a tape found on the shelf is one scan from its album (find -). The albums are read as
// export reads them (beside a running program, as of its last finished operation), and the PDF is
// drawn with the preview's route (tools/pdf_document.h), the barcodes by libzint's module
// (tools/barcode.h).
#pragma once

#include <string>

#include "platform/file_io.h"
#include "tools/commands.h"

namespace kv::tool {

// The command line's words, as given; empty where an option was not.
struct LabelsRequest {
  std::string pdf_path;
  std::string tapes;  // FIRST-LAST
  bool reorder = false;
  std::string paper;  // letter or a4
  std::string sheet;  // a name of kLabelSheets
  std::string start;  // the labels of the first sheet used before
};

// A label for each album whose tape number is in the range (every one without --tapes), of the
// albums marked Y for reorder with --reorder, in tape number order, from the place --start gives
// on the first sheet. Exit status: 0 done; 1 no album to label (nothing written), a damaged
// catalogue (the albums that could be read labelled, the damage named), or a PDF that could not
// be written (none is left); 2 a usage error (nothing written); 75 and 255 as the other
// commands.
int print_labels(const LabelsRequest& request, FileIo& io, const std::string& directory,
                 Streams& s);

// A line for --help when this build cannot make labels; empty when it can.
const char* labels_build_note();

}  // namespace kv::tool
