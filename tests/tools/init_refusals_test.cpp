// init where no catalogue can be made: each cause told in its own words, nothing made, and an
// empty directory name a usage error rather than the current directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/catalogue_dir.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

struct Said {
  int status = -1;
  std::string text;
};

Said init_in(const std::string& directory, const std::string& as = "") {
  Said said;
  said.text = run_command(as + util_path() + " -C '" + directory + "' init 2>&1", &said.status);
  return said;
}

TEST(InitRefusals, EachCauseIsToldAsWhatItIs) {
  CatalogueDir dir(true);
  write_file(dir.path() / "a-file", "");
  const std::string long_name(300, 'x');
  const struct {
    std::string directory, words;
  } cases[] = {
      {"a-file", "a-file: not a directory"},
      {"/dev/null", "/dev/null: not a directory"},
      {"a-file/below", "a-file/below: not a directory"},
      {"missing", "missing: does not exist"},
      {long_name, long_name + ": name too long"},
  };
  for (const auto& c : cases) {
    const Said said = init_in(c.directory);
    EXPECT_EQ(said.status, 1) << c.directory << ": " << said.text;
    EXPECT_NE(said.text.find(c.words + "; no catalogue made"), std::string::npos) << said.text;
    EXPECT_EQ(said.text.find("exists already"), std::string::npos) << said.text;
  }
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "a-file");
}

// A directory whose names may be read but not looked up (no search right): as root the tool is
// run as nobody, who has only the read right on it.
TEST(InitRefusals, ADirectoryItMayNotSearchIsPermissionDenied) {
  CatalogueDir dir(true);
  const fs::path closed = dir.path() / "closed";
  fs::create_directory(closed);
  std::string as;
  if (geteuid() == 0) {
    if (run_command("command -v setpriv").empty()) GTEST_SKIP() << "no setpriv to run as nobody";
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(closed, fs::perms::owner_all | fs::perms::others_read);
    as = "setpriv --reuid=nobody --regid=nogroup --clear-groups -- ";
  } else {
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write);
  }
  const Said said = init_in(closed.string(), as);
  fs::permissions(closed, fs::perms::owner_all);
  EXPECT_EQ(said.status, 1) << said.text;
  EXPECT_NE(said.text.find(": permission denied; no catalogue made"), std::string::npos)
      << said.text;
  EXPECT_TRUE(fs::is_empty(closed));
}

TEST(InitRefusals, AnEmptyDirectoryNameIsAUsageError) {
  CatalogueDir dir(true);
  for (const char* line : {"-C '' init", "init -C ''", "--directory= init", "-C '' export"}) {
    int status = -1;
    const std::string said = run_command(util_path() + " " + line + " 2>&1", &status);
    EXPECT_EQ(status, 2) << line << ": " << said;
    EXPECT_NE(said.find("-C needs a directory"), std::string::npos) << said;
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace kv::testing
