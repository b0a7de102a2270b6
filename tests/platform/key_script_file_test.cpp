// Reading a --script file: whole up to the size limit, refused beyond it, and refused for a
// directory or a file that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/key_script.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(KeyScriptFile, ReadsUpToTheLimitAndRefusesWhatCannotBeAScript) {
  const testing::TempDir temp("kvscript");
  const fs::path& dir = temp.path();
  constexpr size_t kLimit = 100 << 10;  // more than one chunk of the reader
  const struct {
    const char* what;
    size_t bytes;  // of a file written for the case; 0: the path as it is
    std::string path;
    std::string error;  // empty: read whole
  } cases[] = {
      {"exactly the limit", kLimit, "at-limit", ""},
      {"one byte more", kLimit + 1, "over-limit", "is larger than 102400 bytes"},
      {"an empty file", 0, "empty", ""},
      {"a directory", 0, ".", "is a directory"},
      {"no such file", 0, "missing/keys", "No such file or directory"},
      {"an endless device", 0, "/dev/zero", "is larger than 102400 bytes"},
  };
  std::ofstream(dir / "empty").flush();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.path.front() == '/' ? c.path : (dir / c.path).string();
    if (c.bytes > 0) std::ofstream(path, std::ios::binary) << std::string(c.bytes, 'x');
    auto text = read_key_script_file(path, kLimit);
    EXPECT_EQ(text.ok(), c.error.empty());
    if (text.ok()) {
      EXPECT_EQ(text.value().size(), c.bytes);
    } else {
      EXPECT_EQ(text.error(), (ParseError{0, c.error}));
    }
  }
}

}  // namespace
}  // namespace kv
