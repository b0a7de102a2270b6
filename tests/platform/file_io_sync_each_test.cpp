// The system's files synced side by side: every handle's own outcome in its own place, whatever
// the others do, and the caller's signal mask as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_io.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

TEST(SyncEach, EveryHandleHasItsOwnOutcomeInItsOwnPlace) {
  testing::TempDir dir("kvsync");
  FileIo& io = system_file_io();
  std::vector<int> files;
  for (const char* name : {"A", "B", "C"}) {
    int handle = -1;
    ASSERT_EQ(io.open((dir / name).string(), OpenMode::kCreateNew, handle), 0) << name;
    ASSERT_EQ(io.write_at(handle, 0, name, 1).error, 0);
    files.push_back(handle);
  }
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[1]);
  const int closed = ::dup(pipe_ends[0]);
  ::close(closed);
  // A pipe cannot be synced (EINVAL); a closed descriptor is no file at all (EBADF).
  const std::vector<int> handles{files[0], pipe_ends[0], files[1], closed, files[2]};
  const std::vector<int> expected{0, EINVAL, 0, EBADF, 0};

  sigset_t before, after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  for (size_t count : {handles.size(), size_t{2}, size_t{1}}) {
    std::vector<int> errors(count, -1);
    io.sync_each(std::span(handles).first(count), errors);
    EXPECT_EQ(errors, std::vector<int>(expected.begin(), expected.begin() + count))
        << count << " handles";
  }
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
  for (int signal = 1; signal < NSIG; ++signal) {
    EXPECT_EQ(sigismember(&before, signal), sigismember(&after, signal)) << strsignal(signal);
  }
  ::close(pipe_ends[0]);
  for (int handle : files) EXPECT_EQ(io.close(handle), 0);
}

}  // namespace
}  // namespace kv
