// kvtrack-util preview on streams that are no listing, or no file: each is refused or ended with
// a message naming it and status 1, in the memory of a line, and nothing waits for ever (each run
// is under `timeout`, so that a wait ends it with 124; under an address-space limit, so that a
// preview that holds what it reads ends in std::bad_alloc instead of taking the machine's memory).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/address_space.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

const std::string kBin = KV_BINARY_DIR;
// A preview that lays out a line at a time needs a few MiB; one that holds the stream, far more.
const std::string kBounded = kv::testing::address_space_bound() + "timeout 60 ";

struct Result {
  int status;
  std::string out, err;
};

class PreviewBounds : public ::testing::Test {
 protected:
  Result util(const std::string& arguments) {
    const std::string command = "cd '" + dir_.string() + "' && (" + kBounded + kBin +
                                "/kvtrack-util " + arguments + ") >out.txt 2>err.txt </dev/null";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing::read_file(dir_ / "out.txt"),
            testing::read_file(dir_ / "err.txt")};
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  kv::testing::TempDir temp_{"kvpreviewbounds"};
  const fs::path& dir_ = temp_.path();
};

struct RefusalCase {
  const char* name;
  const char* arguments;
  const char* message;
};

TEST_F(PreviewBounds, WhatIsNoRegularFileIsRefusedByName) {
  ASSERT_EQ(mkfifo((dir_ / "KVTRACK.PRN").c_str(), 0600), 0);
  fs::create_directory(dir_ / "listing.d");
  const RefusalCase cases[] = {
      {"a FIFO as KVTRACK.PRN", "preview --text", "KVTRACK.PRN is not a regular file"},
      {"a FIFO named", "preview KVTRACK.PRN --pdf out.pdf", "KVTRACK.PRN is not a regular file"},
      {"an endless device", "preview /dev/zero --text", "/dev/zero is not a regular file"},
      {"a directory", "preview listing.d --text", "listing.d is not a regular file"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = util(c.arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "out.pdf"));
}

// A line longer than a row of an import may be ends the preview at that line; one of exactly
// that length is laid out. The pages before it are shown.
TEST_F(PreviewBounds, ALineLongerThanAnyListingPrintsEndsThePreview) {
  const std::string page(62, '\n');
  write("long.prn", page + std::string(40 << 20, 'A') + "\n");
  write("zeros.prn", page + page + std::string(1 << 20, '\0'));
  write("returns.prn", page + std::string(100000, '\r'));
  write("widest.prn", std::string(64 * 1024, '\r') + "\nA");
  struct LineCase {
    const char* file;
    const char* message;
  };
  const LineCase cases[] = {
      {"long.prn", "long.prn: line 63 holds more than 64 KiB, which no listing prints"},
      {"zeros.prn", "zeros.prn: line 125 holds more than 64 KiB"},
      {"returns.prn", "returns.prn: line 63 holds more than 64 KiB"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.file);
    Result r = util(std::string("preview ") + c.file + " --text");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.substr(0, 63), page + "\f") << "the pages before the line are shown";
  }
  // A PDF begun for such a stream is not left half made; one of a whole stream is.
  EXPECT_EQ(util("preview long.prn --pdf out.pdf").status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "out.pdf"));
  Result widest = util("preview widest.prn --text");
  EXPECT_EQ(widest.status, 0) << widest.err;
  EXPECT_EQ(widest.out, "\nA" + std::string(61, '\n') + "\f");
}

// The stream read while another program cuts it short or goes on writing to it: the preview is
// read up to the size the file had when opened, and says that it is not the whole of it. The
// file is changed once the preview has written its first page to a pipe that is not read
// further: it cannot then have read more than a few blocks of a stream of many pages.
class PreviewOfAChangingFile : public PreviewBounds {
 protected:
  static constexpr size_t kPages = 400;

  void SetUp() override {
    std::string line = std::string(100, 'X') + "\n\r";
    for (size_t i = 0; i < kPages * 62; ++i) stream_ += line;
    write("KVTRACK.PRN", stream_);
  }

  // Starts the preview, changes the file with `change` once the first page came, and gives what
  // the preview said and its status.
  template <class Change>
  Result preview_while(Change change) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(out[0]);
      int err = open((dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (chdir(dir_.c_str()) != 0 || dup2(out[1], 1) < 0 || err < 0 || dup2(err, 2) < 0)
        _exit(126);
      const std::string util = kBin + "/kvtrack-util";
      execl(util.c_str(), util.c_str(), "preview", "--text", nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    while (text.find('\f') == std::string::npos) {
      ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    change();
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text,
            testing::read_file(dir_ / "err.txt")};
  }

  std::string stream_;
};

TEST_F(PreviewOfAChangingFile, ACutShortFileSaysSo) {
  const size_t kept = stream_.size() / 2;
  Result r = preview_while([&] { fs::resize_file(dir_ / "KVTRACK.PRN", kept); });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("KVTRACK.PRN was cut short while it was read: it ends at byte " +
                       std::to_string(kept) + " of the " + std::to_string(stream_.size())),
            std::string::npos)
      << r.err;
  EXPECT_LT(r.out.size(), stream_.size());
}

TEST_F(PreviewOfAChangingFile, AFileThatGrowsWhileItIsReadSaysSo) {
  Result r = preview_while(
      [&] { std::ofstream(dir_ / "KVTRACK.PRN", std::ios::binary | std::ios::app) << stream_; });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("KVTRACK.PRN grew while it was read (is a listing printing into it?): "
                       "only the " +
                       std::to_string(stream_.size()) + " bytes it held at first are shown"),
            std::string::npos)
      << r.err;
  // Every page it held when opened, and none of what came after.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\f'), static_cast<long>(kPages));
}

}  // namespace
}  // namespace kv::test
