/*
 * Carries out the FileIo interface with direct POSIX and Linux calls, handing back 0 or the errno
 * value so that a failed system call is reported by value. Opening yields a plain descriptor that
 * the caller passes to the reading, writing, locking and syncing calls and finally to close. The
 * object itself keeps no state; locks live with the descriptors. Durability takes separate steps:
 * data is synced through its handle, names through a sync of their directory.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

namespace kv {
namespace {

// errno belongs to the calling thread, so it has to be read here, on the thread that made the
// sync.
int data_sync(int handle) {
  return ::fdatasync(handle) == 0 ? 0 : errno;
}

// Each sync but the first on a thread of its own, the first on the caller's: a sync waits for
// the disk, and the system gathers syncs that wait at once into one flush of its journal. The
// threads take no signal (the caller's handlers run on the caller); a thread that cannot be
// started leaves its sync to the caller, after the others.
void sync_side_by_side(std::span<const int> handles, std::span<int> errors) {
  // A new thread inherits its creator's signal mask, so the signals are blocked before the first
  // thread starts and restored before the caller's own sync.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::vector<std::thread> threads;
  std::vector<size_t> left;
  for (size_t i = 1; i < handles.size(); ++i) {
    try {
      // `i` is captured by value because the loop goes on changing it; each thread writes only its
      // own element of `errors`, so no lock is needed.
      threads.emplace_back([&, i] { errors[i] = data_sync(handles[i]); });
    } catch (const std::system_error&) {
      left.push_back(i);
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errors[0] = data_sync(handles[0]);
  for (size_t i : left) errors[i] = data_sync(handles[i]);
  // The threads use this call's parameters by reference, so all must have ended before it returns.
  for (std::thread& t : threads) t.join();
}

class SystemFileIo : public FileIo {
 public:
  int open(const std::string& path, OpenMode mode, int& handle) override {
    int flags = (mode == OpenMode::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
    if (mode == OpenMode::kCreateNew) flags |= O_CREAT | O_EXCL;
    if (mode == OpenMode::kCreateOrOpen) flags |= O_CREAT;
    if (mode == OpenMode::kCreateOrOpenNoFollow) flags |= O_CREAT | O_NOFOLLOW;
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st {};
    // The type is checked on the open descriptor, not the path, so the file examined is the very
    // one handed out.
    const int refusal = ::fstat(fd, &st) != 0 ? errno
                        : S_ISREG(st.st_mode) ? 0
                        : S_ISDIR(st.st_mode) ? EISDIR
                                              : ENXIO;
    if (refusal) {
      ::close(fd);
      return refusal;
    }
    handle = fd;
    return 0;
  }

  int take_mode_of(int handle, const std::string& model) override {
    struct stat like {
    }, now{};
    if (::stat(model.c_str(), &like) != 0 || ::fstat(handle, &now) != 0) return errno;
    mode_t mode = like.st_mode & 0777;
    // A uid of -1 leaves the owner alone. With a model of 0664 and a file of 0600, a refused group
    // change leaves 0600.
    if (now.st_gid != like.st_gid && ::fchown(handle, static_cast<uid_t>(-1), like.st_gid) != 0) {
      mode &= now.st_mode;  // not of the model's group: no bit wider than the file has
    }
    return ::fchmod(handle, mode) == 0 ? 0 : errno;
  }

  int lock_range(int handle, uint64_t offset, uint64_t length, RangeLock lock) override {
    struct flock range = describe(offset, length, lock);
    int rc;
    do {
      rc = ::fcntl(handle, F_OFD_SETLK, &range);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) return 0;
    // A conflicting lock may be reported as EACCES or EAGAIN; callers see just EWOULDBLOCK.
    return errno == EACCES ? EWOULDBLOCK : errno;
  }

  int lock_in_the_way(int handle, uint64_t offset, uint64_t length, RangeLock lock,
                      std::optional<uint64_t>& first_byte) override {
    struct flock range = describe(offset, length, lock);
    // The call overwrites `range` with a lock in the way, or sets its type to F_UNLCK when there
    // is none.
    if (::fcntl(handle, F_OFD_GETLK, &range) != 0) return errno;
    first_byte.reset();
    if (range.l_type != F_UNLCK) first_byte = static_cast<uint64_t>(range.l_start);
    return 0;
  }

  int lock_directory(const std::string& directory, int& handle) override {
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc < 0 && errno == EINTR);
    if (rc != 0) {
      // Saved first, since close may change errno.
      int error = errno;
      ::close(fd);
      return error;
    }
    handle = fd;
    return 0;
  }

  IoResult read_at(int handle, uint64_t offset, void* buffer, size_t length) override {
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < length) {
      ssize_t n = ::pread(handle, out + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return {errno, done};
      // End of file is no error: 100 bytes asked for at offset 50 of a 120-byte file give {0, 70},
      // so callers must compare the count.
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return {0, done};
  }

  IoResult write_at(int handle, uint64_t offset, const void* buffer, size_t length) override {
    size_t done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < length) {
      ssize_t n = ::pwrite(handle, in + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // Bytes written before the failure stay in the file and are counted in the result.
      if (n < 0) return {errno, done};
      done += static_cast<size_t>(n);
    }
    return {0, done};
  }

  int size(int handle, uint64_t& size) override {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return errno;
    size = static_cast<uint64_t>(st.st_size);
    return 0;
  }

  int truncate(int handle, uint64_t size) override {
    return ::ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : errno;
  }
  int sync(int handle) override { return data_sync(handle); }
  void sync_each(std::span<const int> handles, std::span<int> errors) override {
    // The side-by-side path uses element 0 unconditionally, so an empty list must not reach it.
    if (handles.size() < 2) return FileIo::sync_each(handles, errors);
    sync_side_by_side(handles, errors);
  }
  int close(int handle) override { return ::close(handle) == 0 ? 0 : errno; }
  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

  static struct flock describe(uint64_t offset, uint64_t length, RangeLock lock) {
    // Zeroed because the open-file-description lock commands require l_pid to be 0.
    struct flock range {};
    range.l_type = lock == RangeLock::kShared      ? F_RDLCK
                   : lock == RangeLock::kExclusive ? F_WRLCK
                                                   : F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    // To fcntl a length of 0 means from `offset` to the end of the file, however far it grows.
    range.l_len = static_cast<off_t>(length);
    return range;
  }

  int sync_directory(const std::string& directory) override {
    // An empty name, as a bare file name's directory part, means the current directory.
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
  }

  bool is_directory(const std::string& path) override {
    struct stat st {};
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::string full_path(const std::string& path) override {
    std::error_code ec;
    auto full = std::filesystem::absolute(path, ec);
    // Normalising works on the text alone, resolving no symbolic links: "a/../b" under /home
    // becomes "/home/b".
    return ec ? path : full.lexically_normal().string();
  }
};

}  // namespace

// `errors` must be at least as long as `handles`; a failed sync does not stop the later ones.
void FileIo::sync_each(std::span<const int> handles, std::span<int> errors) {
  for (size_t i = 0; i < handles.size(); ++i) errors[i] = sync(handles[i]);
}

FileIo& system_file_io() {
  static SystemFileIo io;
  return io;
}

}  // namespace kv
