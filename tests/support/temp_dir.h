// Test support: a directory of the test's own under $TMPDIR (/tmp when TMPDIR is not set),
// removed with everything in it when the TempDir goes out of scope, also when a failed ASSERT
// ends the test early. Every test that makes files makes them in one:
//
//   kv::testing::TempDir dir("kvlisting");  // $TMPDIR/kvlisting.XXXXXX
//   write_file(dir / "keys.txt", ...);      // dir / name: a std::filesystem::path in it
//   run("cd '" + dir.str() + "' && ...");   // dir.str(): the directory as text
//
// A full disk makes every test that writes fail at once, each in its own words (a program that
// ends with 255, a file that is short): every failure in a test program that includes this file
// is followed by the line "(the disk holding $TMPDIR is full)" when it is, and disk_full_note
// gives the same words for a message of a test's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kv::testing {

// " (the disk holding DIR is full)" when the file system of `dir` has next to no room or no
// free inodes left, else nothing: added to the message of a failure that may come from it.
inline std::string disk_full_note(const std::filesystem::path& dir) {
  struct statvfs fs {};
  if (statvfs(dir.c_str(), &fs) != 0) return {};
  constexpr unsigned long long kNearlyFull = 1 << 20;  // less than 1 MiB for an ordinary user
  bool no_room = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < kNearlyFull;
  bool no_inodes = fs.f_files != 0 && fs.f_favail == 0;
  return no_room || no_inodes ? " (the disk holding " + dir.string() + " is full)" : "";
}

// Adds the line to every failure while the disk of TMPDIR is full.
class DiskFullReporter : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    std::string note = disk_full_note(std::filesystem::temp_directory_path());
    if (!note.empty()) std::printf("%s\n", note.c_str() + 1);
  }
};
inline const bool kDiskFullReported = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DiskFullReporter);
  return true;
}();

class TempDir {
 public:
  // Makes $TMPDIR/<prefix>.XXXXXX; `prefix` names the test that made it.
  explicit TempDir(const std::string& prefix = "kvtest") {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / (prefix + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      int error = errno;
      throw std::runtime_error("cannot make a directory in " + base.string() + ": " +
                               (error == ENOSPC ? "the disk is full" : std::strerror(error)));
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  std::string disk_full_note() const { return testing::disk_full_note(path_); }

 private:
  std::filesystem::path path_;
};

}  // namespace kv::testing
