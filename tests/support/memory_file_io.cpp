#include "tests/support/memory_file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kv {

struct MemoryFileIo::File {
  struct Pending {
    bool is_truncate = false;
    uint64_t offset = 0;  // or the new size
    std::string bytes;
  };
  std::string current;
  std::string durable;
  std::vector<Pending> pending;
  int lock_holder = -1;             // the handle holding the exclusive lock
  std::vector<int> shared_holders;  // the handles holding a shared lock

  static void apply(std::string& s, const Pending& p) {
    if (p.is_truncate) {
      s.resize(p.offset, '\0');
      return;
    }
    if (s.size() < p.offset + p.bytes.size()) s.resize(p.offset + p.bytes.size(), '\0');
    std::memcpy(s.data() + p.offset, p.bytes.data(), p.bytes.size());
  }
};

struct MemoryFileIo::OpenFile {
  std::shared_ptr<File> file;
  std::string path;
  bool alive = true;
  bool read_only = false;
};

MemoryFileIo::MemoryFileIo() = default;
MemoryFileIo::~MemoryFileIo() = default;

void MemoryFileIo::put_file(const std::string& path, std::string bytes) {
  auto f = std::make_shared<File>();
  f->current = bytes;
  f->durable = std::move(bytes);
  files_[path] = f;
}

void MemoryFileIo::put_symlink(const std::string& path, const std::string& target) {
  symlinks_[path] = target;
}

std::optional<std::string> MemoryFileIo::file(const std::string& path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second->current;
}

std::vector<std::string> MemoryFileIo::paths() const {
  std::vector<std::string> out;
  for (const auto& [path, file] : files_) out.push_back(path);
  return out;
}

void MemoryFileIo::add_directory(const std::string& path) {
  directories_.push_back(path);
}
void MemoryFileIo::inject(const Fault& fault) {
  faults_.push_back(fault);
}
void MemoryFileIo::clear_faults() {
  faults_.clear();
}
void MemoryFileIo::set_size_limit(std::optional<uint64_t> limit) {
  size_limit_ = limit;
}

void MemoryFileIo::set_space_limit(std::optional<uint64_t> bytes) {
  space_limit_ = bytes;
}

uint64_t MemoryFileIo::bytes_used() const {
  uint64_t total = 0;
  for (const auto& [path, file] : files_) total += file->current.size();
  return total;
}

void MemoryFileIo::power_cut(std::mt19937& rng) {
  for (auto& [path, file] : files_) {
    for (const auto& p : file->pending) {
      if (rng() % 2 == 0) File::apply(file->durable, p);
    }
    file->pending.clear();
    file->current = file->durable;
  }
  kill_process();
}

void MemoryFileIo::kill_process() {
  for (auto& [h, open_file] : handles_) open_file.alive = false;
  for (auto& [path, file] : files_) {
    file->lock_holder = -1;
    file->shared_holders.clear();
  }
}

int MemoryFileIo::fault_for(Call call, const std::string& path, bool* short_write) {
  for (auto& f : faults_) {
    if (f.times == 0) continue;
    if (f.call != Call::kAny && f.call != call) continue;
    if (!f.path_part.empty() && path.find(f.path_part) == std::string::npos) continue;
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    if (f.times > 0) --f.times;
    if (f.short_write && short_write) {
      *short_write = true;
      return 0;
    }
    return f.error;
  }
  return 0;
}

MemoryFileIo::OpenFile* MemoryFileIo::live(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

int MemoryFileIo::open(const std::string& given, OpenMode mode, int& handle) {
  if (int e = fault_for(Call::kOpen, given, nullptr)) return e;
  auto link = symlinks_.find(given);
  if (link != symlinks_.end() && mode == OpenMode::kCreateOrOpenNoFollow) return ELOOP;
  const std::string& path = link == symlinks_.end() ? given : link->second;
  auto it = files_.find(path);
  if (it == files_.end()) {
    if (mode == OpenMode::kExisting || mode == OpenMode::kReadOnly) return ENOENT;
    put_file(path, "");
    it = files_.find(path);
  } else if (mode == OpenMode::kCreateNew) {
    return EEXIST;
  }
  handle = next_handle_++;
  handles_[handle] = OpenFile{it->second, path, true, mode == OpenMode::kReadOnly};
  return 0;
}

// As flock: an exclusive lock stands beside no lock of another handle, a shared one beside no
// exclusive lock of another handle. The handles of a process that died lock nothing.
int MemoryFileIo::lock(int handle, bool exclusive) {
  OpenFile* of = live(handle);
  if (!of) return EBADF;
  if (!of->alive) return 0;
  File& f = *of->file;
  const bool other_exclusive = f.lock_holder >= 0 && f.lock_holder != handle;
  const bool other_shared = std::any_of(f.shared_holders.begin(), f.shared_holders.end(),
                                        [&](int h) { return h != handle; });
  if (other_exclusive || (exclusive && other_shared)) return EWOULDBLOCK;
  if (exclusive) {
    f.lock_holder = handle;
  } else {
    f.shared_holders.push_back(handle);
  }
  return 0;
}

int MemoryFileIo::lock_exclusive(int handle) {
  return lock(handle, true);
}

int MemoryFileIo::lock_shared(int handle) {
  return lock(handle, false);
}

IoResult MemoryFileIo::read_at(int handle, uint64_t offset, void* buffer, size_t length) {
  OpenFile* of = live(handle);
  if (!of) return {EBADF, 0};
  if (!of->alive) return {0, 0};
  if (int e = fault_for(Call::kRead, of->path, nullptr)) return {e, 0};
  const std::string& s = of->file->current;
  if (offset >= s.size()) return {0, 0};
  size_t n = std::min<uint64_t>(length, s.size() - offset);
  std::memcpy(buffer, s.data() + offset, n);
  return {0, n};
}

IoResult MemoryFileIo::write_at(int handle, uint64_t offset, const void* buffer, size_t length) {
  OpenFile* of = live(handle);
  if (!of) return {EBADF, 0};
  if (!of->alive) return {0, length};
  if (of->read_only) return {EBADF, 0};
  bool short_write = false;
  if (int e = fault_for(Call::kWrite, of->path, &short_write)) return {e, 0};
  if (short_write) length /= 2;
  size_t allowed = length;
  if (size_limit_ && offset + length > *size_limit_) {
    allowed = offset >= *size_limit_ ? 0 : static_cast<size_t>(*size_limit_ - offset);
    if (allowed == 0) return {EFBIG, 0};
  }
  const uint64_t end = offset + allowed;
  const uint64_t size = of->file->current.size();
  if (space_limit_ && end > size && bytes_used() + (end - size) > *space_limit_) {
    return {ENOSPC, 0};
  }
  File::Pending p{false, offset, std::string(static_cast<const char*>(buffer), allowed)};
  File::apply(of->file->current, p);
  of->file->pending.push_back(std::move(p));
  return {0, allowed};
}

int MemoryFileIo::size(int handle, uint64_t& size) {
  OpenFile* of = live(handle);
  if (!of) return EBADF;
  size = of->file->current.size();
  return 0;
}

int MemoryFileIo::truncate(int handle, uint64_t size) {
  OpenFile* of = live(handle);
  if (!of) return EBADF;
  if (!of->alive) return 0;
  if (of->read_only) return EBADF;
  if (int e = fault_for(Call::kTruncate, of->path, nullptr)) return e;
  File::Pending p{true, size, {}};
  File::apply(of->file->current, p);
  of->file->pending.push_back(std::move(p));
  return 0;
}

int MemoryFileIo::sync(int handle) {
  OpenFile* of = live(handle);
  if (!of) return EBADF;
  if (!of->alive) return 0;
  if (int e = fault_for(Call::kSync, of->path, nullptr)) return e;
  of->file->durable = of->file->current;
  of->file->pending.clear();
  return 0;
}

int MemoryFileIo::close(int handle) {
  OpenFile* of = live(handle);
  if (!of) return EBADF;
  if (of->file->lock_holder == handle) of->file->lock_holder = -1;
  std::erase(of->file->shared_holders, handle);
  handles_.erase(handle);
  return 0;
}

// Directory entries are taken as durable at once: the simulated cut loses file contents only.
int MemoryFileIo::rename(const std::string& from, const std::string& to) {
  if (int e = fault_for(Call::kRename, from, nullptr)) return e;
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  auto f = it->second;
  files_.erase(it);
  files_[to] = f;
  return 0;
}

int MemoryFileIo::remove(const std::string& path) {
  if (symlinks_.erase(path)) return 0;
  return files_.erase(path) ? 0 : ENOENT;
}

int MemoryFileIo::sync_directory(const std::string&) {
  return 0;
}

bool MemoryFileIo::is_directory(const std::string& path) {
  return path.empty() ||
         std::find(directories_.begin(), directories_.end(), path) != directories_.end();
}

std::string MemoryFileIo::full_path(const std::string& path) {
  return path;
}

}  // namespace kv
