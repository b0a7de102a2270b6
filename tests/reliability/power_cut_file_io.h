// A FileIo in front of an in-memory one that remembers, for every file, its bytes as of the
// last sync and the writes since, and at every sync offers what a power cut at that moment
// could leave: each unsynced write dropped, kept, or torn at 512-byte sector boundaries.
#pragma once

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/catalogue_state.h"
#include "tests/support/memory_file_io.h"

namespace kv::reliability {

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
inline Files after_cut(const DiskState& disk, CutKind kind, std::mt19937& rng) {
  Files out;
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

class PowerCutFileIo : public FileIo {
 public:
  // `on_sync(path, disk)` is called at each sync, before it takes effect.
  PowerCutFileIo(MemoryFileIo& inner,
                 std::function<void(const std::string&, const DiskState&)> on_sync)
      : inner_(inner), on_sync_(std::move(on_sync)) {
    for (const auto& [path, bytes] : files_of(inner)) disk_[path].durable = bytes;
  }

  int open(const std::string& path, OpenMode mode, int& handle) override {
    int e = inner_.open(path, mode, handle);
    if (e == 0) {
      paths_[handle] = path;
      if (!disk_.count(path)) disk_[path].durable = "";
    }
    return e;
  }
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
    return inner_.read_at(handle, offset, buffer, length);
  }
  // The running process dies: its handles write nothing any more.
  void kill_process() {
    inner_.kill_process();
    paths_.clear();
  }

  IoResult write_at(int handle, uint64_t offset, const void* buffer, size_t length) override {
    IoResult r = inner_.write_at(handle, offset, buffer, length);
    if (r.error == 0 && r.bytes > 0 && paths_.count(handle)) {
      disk_[paths_[handle]].pending.push_back(
          {false, offset, std::string(static_cast<const char*>(buffer), r.bytes)});
    }
    return r;
  }
  int size(int handle, uint64_t& size) override { return inner_.size(handle, size); }
  int truncate(int handle, uint64_t size) override {
    int e = inner_.truncate(handle, size);
    if (e == 0 && paths_.count(handle)) disk_[paths_[handle]].pending.push_back({true, size, {}});
    return e;
  }
  int sync(int handle) override {
    if (!paths_.count(handle)) return inner_.sync(handle);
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
    paths_.erase(handle);
    return inner_.close(handle);
  }
  // Directory entries are durable at once, as in the in-memory file system beneath.
  int rename(const std::string& from, const std::string& to) override {
    int e = inner_.rename(from, to);
    if (e == 0) {
      disk_[to] = disk_[from];
      disk_.erase(from);
      for (auto& [h, p] : paths_) {
        if (p == from) p = to;
      }
    }
    return e;
  }
  int remove(const std::string& path) override {
    int e = inner_.remove(path);
    if (e == 0) disk_.erase(path);
    return e;
  }
  int sync_directory(const std::string& directory) override {
    return inner_.sync_directory(directory);
  }
  bool is_directory(const std::string& path) override { return inner_.is_directory(path); }
  std::string full_path(const std::string& path) override { return inner_.full_path(path); }

 private:
  MemoryFileIo& inner_;
  std::function<void(const std::string&, const DiskState&)> on_sync_;
  DiskState disk_;
  std::map<int, std::string> paths_;
};

}  // namespace kv::reliability
