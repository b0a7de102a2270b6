// --help and --version of both programs as a user sees them: every line of the help fits the
// 80 columns the program itself needs, and the version is the one the project names.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kivotrack_version.h"
#include "tests/support/catalogue_dir.h"

namespace kv {
namespace {

using testing::run_command;

std::string run(const std::string& program, const std::string& arguments, int* status) {
  return run_command("'" KV_BINARY_DIR "/" + program + "' " + arguments + " 2>&1", status);
}

// Columns on a terminal: every character but the continuation bytes of UTF-8.
size_t columns(const std::string& line) {
  size_t n = 0;
  for (unsigned char c : line)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

TEST(UsageText, EveryLineOfBothHelpsFitsIn80Columns) {
  for (const char* program : {"kvtrack", "kvtrack-util"}) {
    SCOPED_TRACE(program);
    int status = -1;
    std::istringstream help(run(program, "--help", &status));
    EXPECT_EQ(status, 0);
    int lines = 0;
    for (std::string line; std::getline(help, line); ++lines) {
      EXPECT_EQ(line.find('\t'), std::string::npos) << line;
      EXPECT_LE(columns(line), 80u) << line;
    }
    EXPECT_GE(lines, 15) << "the whole help came";
  }
}

TEST(UsageText, BothProgramsTellTheProjectsVersion) {
  int status = -1;
  EXPECT_EQ(run("kvtrack", "--version", &status), "kvtrack " KV_VERSION "\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(run("kvtrack-util", "--version", &status), "kvtrack-util (KIVOTRACK) " KV_VERSION "\n");
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kv
