// A FileIo in front of another that fails one chosen call, and, in front of the in-memory one,
// offers at every sync what a power cut at that moment could leave. The one fault injector the
// tests put in front of a file system; the in-memory file system's own rules
// (tests/support/memory_file_io.h) are the other way to fault a call.
//
// Faults: the Nth I/O call of an operation with EIO, or the Nth call that can report a full disk
// with ENOSPC, or the Nth write that extends a file with a short write, or (as a copy-on-write
// file system or a thin-provisioned disk does) the Nth write of any kind, an overwrite in place
// too, with ENOSPC. A transient fault strikes once; a persistent one strikes that call and every
// later call of its kind (after a short write the disk is full: later writes get ENOSPC). A plan
// may count only the calls on files whose path holds a given part.
//
// The power-cut mode remembers, for every file, its bytes as of the last sync and the writes
// since; at every sync it shows them to the test, which may lay out what a power cut then leaves:
// each unsynced write dropped, kept, or torn at 512-byte sector boundaries.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "tests/support/memory_file_io.h"

namespace kv::testing {

enum class FaultKind { kEio, kEnospc, kShortWrite, kEnospcInPlace };

struct FaultPlan {
  FaultKind kind = FaultKind::kEio;
  int nth = 0;  // 1-based among the calls the kind applies to; 0 never strikes
  bool persistent = false;
  std::string path_part = {};  // only calls on files whose path holds it; empty: every file
};

constexpr uint64_t kSector = 512;

struct PendingWrite {
  bool is_truncate = false;
  uint64_t offset = 0;  // or the new size
  std::string bytes;
};

struct FileState {
  std::string durable;
  std::vector<PendingWrite> pending;
};

using DiskState = std::map<std::string, FileState>;

inline void apply(std::string& s, const PendingWrite& w) {
  if (w.is_truncate) {
    s.resize(w.offset, '\0');
    return;
  }
  if (s.size() < w.offset + w.bytes.size()) s.resize(w.offset + w.bytes.size(), '\0');
  s.replace(w.offset, w.bytes.size(), w.bytes);
}

// Splits a write at the sector boundaries of the file: each piece reaches the disk whole or not.
inline std::vector<PendingWrite> sectors_of(const PendingWrite& w) {
  if (w.is_truncate) return {w};
  std::vector<PendingWrite> out;
  uint64_t at = w.offset, end = w.offset + w.bytes.size();
  while (at < end) {
    uint64_t stop = std::min(end, (at / kSector + 1) * kSector);
    out.push_back({false, at, w.bytes.substr(at - w.offset, stop - at)});
    at = stop;
  }
  return out;
}

enum class CutKind { kDropAll, kKeepAll, kRandomTorn };

// The files a power cut leaves. kRandomTorn keeps each sector of each unsynced write with
// even odds, in order.
inline std::map<std::string, std::string> after_cut(const DiskState& disk, CutKind kind,
                                                    std::mt19937& rng) {
  std::map<std::string, std::string> out;
  for (const auto& [path, file] : disk) {
    std::string bytes = file.durable;
    for (const auto& w : file.pending) {
      if (kind == CutKind::kDropAll) break;
      for (const auto& piece : sectors_of(w)) {
        if (kind == CutKind::kKeepAll || rng() % 2 == 0) apply(bytes, piece);
      }
    }
    out[path] = bytes;
  }
  return out;
}

class FaultingFileIo : public FileIo {
 public:
  // Called at each sync, before it takes effect, with the file and every file's state.
  using SyncWatch = std::function<void(const std::string& path, const DiskState& disk)>;

  // Faults only, in front of any file system.
  explicit FaultingFileIo(FileIo& inner) : inner_(inner) {}
  // The power-cut mode, in front of an in-memory file system whose files are durable now.
  FaultingFileIo(MemoryFileIo& inner, SyncWatch on_sync)
      : inner_(inner), memory_(&inner), on_sync_(std::move(on_sync)) {
    for (const std::string& path : inner.paths()) disk_[path].durable = *inner.file(path);
  }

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

  // The running process dies: its handles write nothing any more (the power-cut mode).
  void kill_process() {
    if (memory_) memory_->kill_process();
    paths_.clear();
  }

  int open(const std::string& path, OpenMode mode, int& handle) override {
    if (int e = fault(Call::kOther, "open", path)) return e;
    int e = inner_.open(path, mode, handle);
    if (e == 0) {
      paths_[handle] = path;
      if (watching() && !disk_.count(path)) disk_[path].durable = "";
    }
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
    IoResult r = inner_.write_at(handle, offset, buffer, length);
    if (watching() && r.error == 0 && r.bytes > 0 && paths_.count(handle)) {
      disk_[paths_[handle]].pending.push_back(
          {false, offset, std::string(static_cast<const char*>(buffer), r.bytes)});
    }
    return r;
  }
  int size(int handle, uint64_t& size) override { return inner_.size(handle, size); }
  int truncate(int handle, uint64_t size) override {
    if (int e = fault(Call::kSpace, "truncate", path_of(handle))) return e;
    int e = inner_.truncate(handle, size);
    if (watching() && e == 0 && paths_.count(handle)) {
      disk_[paths_[handle]].pending.push_back({true, size, {}});
    }
    return e;
  }
  int sync(int handle) override {
    if (int e = fault(Call::kSpace, "sync", path_of(handle))) return e;
    if (!watching() || !paths_.count(handle)) return inner_.sync(handle);
    const std::string path = paths_[handle];
    on_sync_(path, disk_);
    int e = inner_.sync(handle);
    if (e == 0) {
      FileState& f = disk_[path];
      for (const auto& w : f.pending) apply(f.durable, w);
      f.pending.clear();
    }
    return e;
  }
  int close(int handle) override {
    int e = fault(Call::kOther, "close", path_of(handle));
    paths_.erase(handle);
    int closed = inner_.close(handle);
    return e ? e : closed;  // the handle is gone either way, as with close(2)
  }
  // Directory entries are durable at once, as in the in-memory file system beneath.
  int rename(const std::string& from, const std::string& to) override {
    if (int e = fault(Call::kOther, "rename", from)) return e;
    int e = inner_.rename(from, to);
    if (watching() && e == 0) {
      disk_[to] = disk_[from];
      disk_.erase(from);
      for (auto& [h, p] : paths_) {
        if (p == from) p = to;
      }
    }
    return e;
  }
  int remove(const std::string& path) override {
    if (int e = fault(Call::kOther, "remove", path)) return e;
    int e = inner_.remove(path);
    if (watching() && e == 0) disk_.erase(path);
    return e;
  }
  int sync_directory(const std::string& directory) override {
    if (int e = fault(Call::kOther, "sync_directory", directory)) return e;
    return inner_.sync_directory(directory);
  }
  bool is_directory(const std::string& path) override { return inner_.is_directory(path); }
  std::string full_path(const std::string& path) override { return inner_.full_path(path); }

 private:
  bool watching() const { return static_cast<bool>(on_sync_); }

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
  MemoryFileIo* memory_ = nullptr;  // the power-cut mode's file system
  SyncWatch on_sync_;
  DiskState disk_;
  std::map<int, std::string> paths_;  // the open files' paths
  FaultPlan plan_;
  int counted_ = 0;
  bool struck_ = false;
  const char* struck_call_ = "";
};

}  // namespace kv::testing
