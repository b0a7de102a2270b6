/*
 * Carries each operation on one open file down to FileIo and turns the error codes that come back
 * into either a question to the user or a thrown FileError. Opening, reading, writing, sizing,
 * truncating and syncing run through a retry loop that repeats while the failure is a disk fault;
 * locking and closing do not. A write or truncation raises a flag that only a successful sync
 * lowers, and a sync does nothing while it is down. A group of files shares that flag, so that
 * only files with something pending are synced together.
 */
#include "engine/disk_file.h"

#include <cerrno>

#include "platform/os_error.h"

namespace kv {

bool FileError::is_file_space() const {
  return fault == FileFault::kOs && os_fault(os_error) == OsFault::kNoSpace;
}

bool FileError::refuses_write() const {
  // Testing the fault as well matters because refuse_open stores an os_error in a kNotRegularFile
  // failure too.
  const OsFault kind = os_fault(os_error);
  return fault == FileFault::kOs && writing &&
         (kind == OsFault::kNoSpace || kind == OsFault::kNoPermission);
}

DiskFile::DiskFile(FileIo& io, DeviceErrors& device_errors, std::string path)
    : io_(io), device_errors_(device_errors), path_(std::move(path)) {}

DiskFile::~DiskFile() {
  close_quietly();
}

void DiskFile::ask_after_disk_fault(bool writing) const {
  device_errors_.disk_fault(DiskFault{'C', writing, DiskCondition::kGeneralFailure});
}

// The whole call is repeated after each disk fault, so it must overwrite its earlier results and
// bear being run again.
template <typename Call>
int DiskFile::with_retry(bool writing, Call call) {
  for (;;) {
    int error = call();
    if (os_fault(error) != OsFault::kDisk) return error;
    ask_after_disk_fault(writing);
  }
}

void DiskFile::fail(int error, const char* stage, bool writing) const {
  if (error == ENOMEM) throw FileError::of(FileFault::kNoMemory, stage, path_);
  throw FileError::os(error, stage, path_, writing);
}

void DiskFile::refuse_open(int error, OpenMode mode, const char* stage) const {
  // ELOOP means a refused link only in the no-follow mode; in other modes it is reported as an
  // ordinary system error.
  const bool link_refused = error == ELOOP && mode == OpenMode::kCreateOrOpenNoFollow;
  if (error == EISDIR || error == ENXIO || link_refused) {
    FileError refused = FileError::of(FileFault::kNotRegularFile, stage, path_);
    refused.os_error = error;
    throw refused;
  }
  fail(error, stage, mode != OpenMode::kExisting && mode != OpenMode::kReadOnly);
}

void DiskFile::open(OpenMode mode, const char* stage) {
  int handle = -1;
  int error = with_retry(false, [&] { return io_.open(path_, mode, handle); });
  if (error) refuse_open(error, mode, stage);
  handle_ = handle;
  unsynced_ = true;
}

void DiskFile::open_or_create_like(const std::string& model, const char* stage) {
  int handle = -1;
  int error = with_retry(false, [&] { return io_.open(path_, OpenMode::kCreateNew, handle); });
  // A file already there keeps its own mode; only one made by the exclusive create above takes the
  // model's.
  if (error == EEXIST) return open(OpenMode::kCreateOrOpenNoFollow, stage);
  if (error) refuse_open(error, OpenMode::kCreateNew, stage);
  handle_ = handle;
  unsynced_ = true;
  take_mode_of({model});
}

void DiskFile::take_mode_of(const std::vector<std::string>& models) {
  for (const std::string& model : models) {
    if (model.empty()) continue;
    // Only a missing model passes the search on to the next one. Success or another error ends it.
    if (io_.take_mode_of(handle_, model) != ENOENT) return;
  }
}

bool DiskFile::try_lock(uint64_t offset, uint64_t length, RangeLock lock, const char* stage) {
  int error = io_.lock_range(handle_, offset, length, lock);
  if (error == EWOULDBLOCK || error == EAGAIN) return false;
  if (error) fail(error, stage);
  return true;
}

void DiskFile::unlock(uint64_t offset, uint64_t length) {
  io_.lock_range(handle_, offset, length, RangeLock::kUnlock);
}

std::optional<uint64_t> DiskFile::lock_in_the_way(uint64_t offset, uint64_t length) {
  std::optional<uint64_t> first;
  // A failed query gives the same answer as no lock in the way.
  if (io_.lock_in_the_way(handle_, offset, length, RangeLock::kExclusive, first) != 0) return {};
  return first;
}

size_t DiskFile::read(uint64_t offset, void* buffer, size_t length, const char* stage) {
  IoResult r;
  int error = with_retry(false, [&] {
    r = io_.read_at(handle_, offset, buffer, length);
    return r.error;
  });
  if (error) fail(error, stage);
  return r.bytes;
}

// A short write that reports no error is retried from where it stopped; one that ends in an
// error is reported as that error, and the caller decides what to do with the partial bytes.
void DiskFile::write(uint64_t offset, const void* buffer, size_t length, const char* stage) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  ++writes_;
  // Set before the first attempt, since a write that ends in an error may still have changed part
  // of the file.
  unsynced_ = true;
  while (done < length) {
    IoResult r;
    int error = with_retry(true, [&] {
      // If 1000 of 4096 bytes are written, the next pass writes the other 3096 at offset + 1000; a
      // retry repeats only what is left.
      r = io_.write_at(handle_, offset + done, in + done, length - done);
      return r.error;
    });
    if (error) fail(error, stage, true);
    // No progress and no error would loop forever, so it is raised as EIO, without asking for a
    // retry.
    if (r.bytes == 0) fail(EIO, stage, true);
    done += r.bytes;
  }
}

uint64_t DiskFile::size(const char* stage) {
  uint64_t size = 0;
  int error = with_retry(false, [&] { return io_.size(handle_, size); });
  if (error) fail(error, stage);
  return size;
}

void DiskFile::truncate(uint64_t size, const char* stage) {
  ++writes_;
  unsynced_ = true;
  int error = with_retry(true, [&] { return io_.truncate(handle_, size); });
  if (error) fail(error, stage, true);
}

void DiskFile::sync(const char* stage) {
  if (!unsynced_) return;
  int error = with_retry(true, [&] { return io_.sync(handle_); });
  if (error) fail(error, stage, true);
  unsynced_ = false;
}

void DiskFile::take_sync_result(int error, const char* stage) {
  if (os_fault(error) == OsFault::kDisk) {
    ask_after_disk_fault(true);
    // The flag is still up here, so sync() really runs again instead of returning at once.
    return sync(stage);
  }
  if (error) fail(error, stage, true);
  unsynced_ = false;
}

// The handles, errors and due entries share one index. If an outcome throws, the files after it
// keep their flag up and a later sync takes them again.
void SyncGroup::sync() {
  std::vector<std::pair<DiskFile*, const char*>> due;
  std::vector<int> handles;
  for (const auto& [file, stage] : files_) {
    if (!file->unsynced_) continue;
    due.emplace_back(file, stage);
    handles.push_back(file->handle_);
  }
  if (due.empty()) return;
  std::vector<int> errors(due.size());
  due.front().first->io_.sync_each(handles, errors);
  for (size_t i = 0; i < due.size(); ++i) due[i].first->take_sync_result(errors[i], due[i].second);
}

void DiskFile::close(const char* stage) {
  if (handle_ < 0) return;
  int handle = handle_;
  // Forgotten before the close, so that when it fails the destructor does not close the same
  // number again, which may by then belong to another file.
  handle_ = -1;
  if (int error = io_.close(handle)) fail(error, stage);
}

void DiskFile::close_quietly() {
  if (handle_ < 0) return;
  io_.close(handle_);
  handle_ = -1;
}

}  // namespace kv
