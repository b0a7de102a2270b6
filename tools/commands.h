// The commands of kvtrack-util. Each works on the catalogue in `directory` through the same
// record operations as the program and returns the exit status: 0 done, 1 the check found
// problems or the import was refused, 255 a fatal stop.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/file_io.h"

namespace kv::tool {

enum class ExportOrder { kName, kRecord };

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool progress = false;  // draw a progress bar on `err`
};

int init(FileIo& io, const std::string& directory, Streams& s);
int export_csv(FileIo& io, const std::string& directory, ExportOrder order, Streams& s);
int check(FileIo& io, const std::string& directory, Streams& s);
int repair(FileIo& io, const std::string& directory, Streams& s);

}  // namespace kv::tool
