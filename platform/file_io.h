// The one narrow interface all file access goes through. The program's own files (data, key,
// control and log files) are reached only through it, so tests can swap in an in-memory file
// system that injects faults and simulates a power cut (tests/support/memory_file_io.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kv {

// Every call returns 0 or the errno value the operating system reported.
struct IoResult {
  int error = 0;
  size_t bytes = 0;  // bytes moved; a read stops short at the end of the file
};

enum class OpenMode {
  kExisting,      // the file must exist
  kCreateNew,     // the file must not exist yet
  kCreateOrOpen,  // either
  kReadOnly,      // the file must exist; it is only read (check, export and the like)
  // Either, but a symbolic link in the file's place is refused (ELOOP) and its target left
  // alone: for a file the program writes in a directory that others may write to.
  kCreateOrOpenNoFollow,
};

enum class RangeLock { kShared, kExclusive, kUnlock };

class FileIo {
 public:
  virtual ~FileIo() = default;

  // Opens for reading and writing. On success `handle` is set. Only a regular file is opened,
  // and the open never waits (a FIFO without a writer would): a directory is refused with EISDIR,
  // a FIFO, a device or a socket with ENXIO, a symbolic link where the mode refuses links with
  // ELOOP. A file made by the open has the mode 0666 less the umask, as other programs make
  // theirs.
  virtual int open(const std::string& path, OpenMode mode, int& handle) = 0;
  // Gives the open file `handle` the group and the permission bits of the file at `model`: a
  // file written anew in the place of another (a key file rebuilt) or beside it (KVTRACK.BAD)
  // stays open to whoever shares the catalogue. The group is given where this user may give it
  // (a member of the group may); where not, the file keeps its own group and takes no bit of
  // the model's that it does not have already. ENOENT when there is no file at `model`.
  virtual int take_mode_of(int handle, const std::string& model) = 0;
  // Advisory locks on byte ranges of a file, each held by the handle that took it (an open file
  // description, not a process): two locks of one handle are independent of those of another
  // handle of the same process, and a lock goes only when its own handle is closed or its process
  // ends. A range may lie beyond the end of the file. Never waits: EWOULDBLOCK when a lock of
  // another handle is in the way.
  virtual int lock_range(int handle, uint64_t offset, uint64_t length, RangeLock lock) = 0;
  // The first byte of a lock that another handle holds in the range and that would stand in the
  // way of `lock`, or nothing when none would.
  virtual int lock_in_the_way(int handle, uint64_t offset, uint64_t length, RangeLock lock,
                              std::optional<uint64_t>& first_byte) = 0;
  // An exclusive lock on a directory, held until `handle` is closed with close(); EWOULDBLOCK
  // when another holds it.
  virtual int lock_directory(const std::string& directory, int& handle) = 0;
  virtual IoResult read_at(int handle, uint64_t offset, void* buffer, size_t length) = 0;
  virtual IoResult write_at(int handle, uint64_t offset, const void* buffer, size_t length) = 0;
  virtual int size(int handle, uint64_t& size) = 0;
  virtual int truncate(int handle, uint64_t size) = 0;
  virtual int sync(int handle) = 0;
  // Syncs each of `handles`, its result in the same place of `errors`: for files whose writes
  // must all be on the disk before anything relies on one of them, in no order among
  // themselves. The system's files are synced side by side, so the disk's flushes overlap;
  // this default syncs them one by one, in the order given.
  virtual void sync_each(std::span<const int> handles, std::span<int> errors);
  virtual int close(int handle) = 0;

  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  virtual int sync_directory(const std::string& directory) = 0;
  virtual bool is_directory(const std::string& path) = 0;
  // The path completed with the current directory.
  virtual std::string full_path(const std::string& path) = 0;
};

// The operating system's files.
FileIo& system_file_io();

}  // namespace kv
