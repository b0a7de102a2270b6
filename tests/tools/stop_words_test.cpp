// kvtrack-util's words for a stop, from the one table of the operating system's errors: a write
// refused for want of room or of permission is said in plain words with the file's full path
// first, then the stop's lines as the program's window gives them; every other stop as before.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <sstream>

#include "data/fatal_stop_lines.h"
#include "platform/os_error.h"
#include "tests/support/memory_file_io.h"
#include "tools/command_support.h"

namespace kv::tool {
namespace {

std::string told(const FileError& e, MemoryFileIo& io) {
  std::istringstream in;
  std::ostringstream out, err;
  Streams s{in, out, err};
  EXPECT_EQ(print_stop(e, s, io), exit_status::kFatalStop);
  EXPECT_EQ(out.str(), "");
  return err.str();
}

TEST(StopWords, AWriteRefusedIsToldAsWhatRefusedItWithTheFile) {
  MemoryFileIo io;
  for (const OsError& row : std::span(kOsErrors, kOsErrorCount)) {
    SCOPED_TRACE(std::strerror(row.error));
    const FileError e = FileError::os(row.error, stage::kPutNode, "dir/KVTRACK.K01.NEW", true);
    std::string expected;
    if (row.words) expected = "kvtrack-util: dir/KVTRACK.K01.NEW: " + std::string(row.words) + "\n";
    for (const auto& line : fatal_stop_lines(e, stage::kOpen, io)) {
      expected += "kvtrack-util: " + line + "\n";
    }
    const std::string said = told(e, io);
    EXPECT_EQ(said, expected);
    for (const OsError& other : std::span(kOsErrors, kOsErrorCount)) {
      if (other.words && other.fault != row.fault) {
        EXPECT_EQ(said.find(other.words), std::string::npos) << "told as " << other.words;
      }
    }
  }
}

}  // namespace
}  // namespace kv::tool
