// A FileIo in front of another that fails one chosen call: the Nth I/O call of an operation
// with EIO, or the Nth call that can report a full disk with ENOSPC, or the Nth write that
// extends a file with a short write, or (as a copy-on-write file system or a thin-provisioned
// disk does) the Nth write of any kind, an overwrite in place too, with ENOSPC. A transient fault
// strikes once; a persistent one strikes that call and every later call of its kind (after a
// short write the disk is full: later writes get ENOSPC). A plan may count only the calls on
// files whose path holds a given part.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>

#include "platform/file_io.h"

namespace kv::reliability {

enum class FaultKind { kEio, kEnospc, kShortWrite, kEnospcInPlace };

struct FaultPlan {
  FaultKind kind = FaultKind::kEio;
  int nth = 0;  // 1-based among the calls the kind applies to; 0 never strikes
  bool persistent = false;
  std::string path_part = {};  // only calls on files whose path holds it; empty: every file
};

class FaultingFileIo : public FileIo {
 public:
  explicit FaultingFileIo(FileIo& inner) : inner_(inner) {}

  void arm(const FaultPlan& plan) {
    plan_ = plan;
    counted_ = 0;
    struck_ = false;
    struck_call_ = "";
  }
  void disarm() { plan_.nth = 0; }
  bool struck() const { return struck_; }
  const char* struck_call() const { return struck_call_; }  // the call the fault first hit
  int counted() const { return counted_; }

  int open(const std::string& path, OpenMode mode, int& handle) override {
    if (int e = fault(Call::kOther, "open", path)) return e;
    int e = inner_.open(path, mode, handle);
    if (e == 0) paths_[handle] = path;
    return e;
  }
  // What fails here fails unseen (a file keeps the mode it was made with): no fault point.
  int take_mode_of(int handle, const std::string& model) override {
    return inner_.take_mode_of(handle, model);
  }
  int lock_range(int handle, uint64_t offset, uint64_t length, RangeLock lock) override {
    return inner_.lock_range(handle, offset, length, lock);
  }
  int lock_in_the_way(int handle, uint64_t offset, uint64_t length, RangeLock lock,
                      std::optional<uint64_t>& first_byte) override {
    return inner_.lock_in_the_way(handle, offset, length, lock, first_byte);
  }
  int lock_directory(const std::string& directory, int& handle) override {
    return inner_.lock_directory(directory, handle);
  }
  IoResult read_at(int handle, uint64_t offset, void* buffer, size_t length) override {
    if (int e = fault(Call::kOther, "read", path_of(handle))) return {e, 0};
    return inner_.read_at(handle, offset, buffer, length);
  }
  IoResult write_at(int handle, uint64_t offset, const void* buffer, size_t length) override {
    // Only a write that makes the file longer needs new blocks, and so only it can find the
    // disk full (as on ext4 and xfs; an overwrite in place keeps its blocks).
    uint64_t now = 0;
    inner_.size(handle, now);
    const Call call = offset + length > now ? Call::kWrite : Call::kOverwrite;
    bool short_write = false;
    if (int e = fault(call, "write", path_of(handle), &short_write)) return {e, 0};
    if (short_write && length > 1) length /= 2;
    return inner_.write_at(handle, offset, buffer, length);
  }
  int size(int handle, uint64_t& size) override { return inner_.size(handle, size); }
  int truncate(int handle, uint64_t size) override {
    if (int e = fault(Call::kSpace, "truncate", path_of(handle))) return e;
    return inner_.truncate(handle, size);
  }
  int sync(int handle) override {
    if (int e = fault(Call::kSpace, "sync", path_of(handle))) return e;
    return inner_.sync(handle);
  }
  int close(int handle) override {
    int e = fault(Call::kOther, "close", path_of(handle));
    paths_.erase(handle);
    int closed = inner_.close(handle);
    return e ? e : closed;  // the handle is gone either way, as with close(2)
  }
  int rename(const std::string& from, const std::string& to) override {
    if (int e = fault(Call::kOther, "rename", from)) return e;
    return inner_.rename(from, to);
  }
  int remove(const std::string& path) override {
    if (int e = fault(Call::kOther, "remove", path)) return e;
    return inner_.remove(path);
  }
  int sync_directory(const std::string& directory) override {
    if (int e = fault(Call::kOther, "sync_directory", directory)) return e;
    return inner_.sync_directory(directory);
  }
  bool is_directory(const std::string& path) override { return inner_.is_directory(path); }
  std::string full_path(const std::string& path) override { return inner_.full_path(path); }

 private:
  // kSpace (sync, truncate) and kWrite (a write that extends the file) can report a full disk.
  enum class Call { kOther, kOverwrite, kSpace, kWrite };

  bool applies(Call call) const {
    switch (plan_.kind) {
      case FaultKind::kEio:
        return true;
      case FaultKind::kEnospc:
        return call == Call::kSpace || call == Call::kWrite;
      case FaultKind::kShortWrite:
        return call == Call::kWrite;
      case FaultKind::kEnospcInPlace:
        return call != Call::kOther;
    }
    return false;
  }

  std::string path_of(int handle) const {
    auto it = paths_.find(handle);
    return it == paths_.end() ? std::string() : it->second;
  }

  // The errno value for this call, or 0; sets `short_write` when the write is to stop short.
  int fault(Call call, const char* name, const std::string& path, bool* short_write = nullptr) {
    if (plan_.nth == 0) return 0;
    if (!plan_.path_part.empty() && path.find(plan_.path_part) == std::string::npos) return 0;
    if (struck_ && plan_.persistent) return after_strike(call);
    if (struck_ || !applies(call)) return 0;
    if (++counted_ < plan_.nth) return 0;
    struck_ = true;
    struck_call_ = name;
    if (plan_.kind == FaultKind::kShortWrite) {
      *short_write = true;
      return 0;
    }
    return plan_.kind == FaultKind::kEio ? EIO : ENOSPC;
  }

  int after_strike(Call call) const {
    if (plan_.kind == FaultKind::kEio) return EIO;
    return applies(call) || call == Call::kSpace || call == Call::kWrite ? ENOSPC : 0;
  }

  FileIo& inner_;
  std::map<int, std::string> paths_;  // the open files' paths, for a plan of some files only
  FaultPlan plan_;
  int counted_ = 0;
  bool struck_ = false;
  const char* struck_call_ = "";
};

}  // namespace kv::reliability
