// One open file of the manager: every read and write of a data or key file goes through here,
// so a disk fault asks the user RETRY or ABORT and every other failure becomes a FileError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/file_error.h"
#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

class SyncGroup;

class DiskFile {
 public:
  DiskFile(FileIo& io, DeviceErrors& device_errors, std::string path);
  ~DiskFile();  // closes without reporting: close() is the checked way
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  // Throws FileError with `stage` on failure.
  void open(OpenMode mode, const char* stage);
  // Opens a file that may not be there yet, following no link in its place (a set-aside file): one
  // made now takes the mode and group of the file at `model` (take_mode_of).
  void open_or_create_like(const std::string& model, const char* stage);
  // Gives the open file the mode and group of the first of `models` that is there
  // (FileIo::take_mode_of): a file written anew is shared as the file it replaces, or as the
  // data file beside it when it replaces none. Quiet: a file left with the mode it was made
  // with is still whole.
  void take_mode_of(const std::vector<std::string>& models);
  // Byte-range locks (engine/file_sharing.h): true when taken, false when a lock of another open
  // file description is in the way; any other failure throws.
  bool try_lock(uint64_t offset, uint64_t length, RangeLock lock, const char* stage);
  void unlock(uint64_t offset, uint64_t length);
  // The first byte of another's lock in the range that an exclusive lock would meet.
  std::optional<uint64_t> lock_in_the_way(uint64_t offset, uint64_t length);
  // Reads up to `length` bytes; returns how many there were before the end of the file.
  size_t read(uint64_t offset, void* buffer, size_t length, const char* stage);
  void write(uint64_t offset, const void* buffer, size_t length, const char* stage);
  uint64_t size(const char* stage);
  void truncate(uint64_t size, const char* stage);
  void sync(const char* stage);
  void close(const char* stage);
  void close_quietly();

  bool is_open() const { return handle_ >= 0; }
  // Writes and truncations made through this file: whether an operation changed it.
  uint64_t writes() const { return writes_; }
  // Whether anything written since the file was opened may not be on the disk yet: true from the
  // open (an earlier run may have left its writes unsynced) and after each write, false after a
  // sync succeeds. A sync with nothing new to make durable is left out.
  bool has_unsynced_writes() const { return unsynced_; }
  const std::string& path() const { return path_; }
  FileIo& io() { return io_; }
  DeviceErrors& device_errors() { return device_errors_; }

 private:
  friend class SyncGroup;
  // Runs `call` until it succeeds or fails with something other than a disk fault.
  template <typename Call>
  int with_retry(bool writing, Call call);
  // Asks the user RETRY or ABORT after a disk fault (ABORT ends the run).
  void ask_after_disk_fault(bool writing) const;
  // The outcome of a sync made beside others, taken as sync() takes its own.
  void take_sync_result(int error, const char* stage);
  // `writing`: the call that failed would have changed the disk (FileError::writing).
  [[noreturn]] void fail(int error, const char* stage, bool writing = false) const;
  [[noreturn]] void refuse_open(int error, OpenMode mode, const char* stage) const;

  FileIo& io_;
  DeviceErrors& device_errors_;
  std::string path_;
  int handle_ = -1;
  uint64_t writes_ = 0;
  bool unsynced_ = true;
};

// Files of one FileIo whose writes must all be on the disk before anything relies on one of
// them, and whose order among themselves does not matter (the slots of a batch and the key
// files that will name them): synced side by side (FileIo::sync_each), so that their waits for
// the disk overlap. Each outcome is taken as DiskFile::sync takes its own, in the order the
// files were added: a disk fault asks RETRY or ABORT and a retry syncs that file alone; the
// first other failure throws, with the stage given for that file.
class SyncGroup {
 public:
  void add(DiskFile& file, const char* stage) { files_.emplace_back(&file, stage); }
  void sync();

 private:
  std::vector<std::pair<DiskFile*, const char*>> files_;
};

}  // namespace kv
