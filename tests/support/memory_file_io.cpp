/*
 * Simulates a file system in memory that can fail on demand, lose unsynced data or outlive its
 * process. Writes and truncations change a file's current bytes, which reads see at once, and are
 * also queued; a sync makes the current bytes durable and empties the queue, while a power cut
 * replays a random part of it over the durable bytes. Handles and the name table share the file
 * objects, so renaming or removing a name leaves open handles working. Reads, writes, truncations
 * and syncs look for an injected fault before they take effect.
 */
#include "tests/support/memory_file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kv {

// Between calls, `durable` with `pending` applied in order gives `current`. Whatever changes
// `current` must queue the same change, or a power cut would leave bytes no real sequence of
// writes explains.
struct MemoryFileIo::File {
  struct Pending {
    bool is_truncate = false;
    uint64_t offset = 0;  // or the new size
    std::string bytes;
  };
  std::string current;
  std::string durable;
  std::vector<Pending> pending;
  struct RangeHeld {
    int handle;
    uint64_t offset, length;
    bool exclusive;
  };
  std::vector<RangeHeld> locks;

  // A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make 7
  // bytes, with bytes 3 and 4 zero. A truncation may lengthen the file the same way.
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
  // The name after a symlink is followed, which later faults are matched against; a rename does
  // not change it.
  std::string path;
  bool alive = true;
  bool read_only = false;
};

MemoryFileIo::MemoryFileIo() = default;
MemoryFileIo::~MemoryFileIo() = default;

// Puts a new object under the name, durable from the start. Handles open on a file that had this
// name keep the old object and its bytes.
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
      // Each change is kept or dropped whole, so a later one can survive an earlier one that is
      // lost: from durable "ab", dropping a write at 0 but keeping "Y" at 4 leaves "ab", two zeros
      // and "Y".
      if (rng() % 2 == 0) File::apply(file->durable, p);
    }
    file->pending.clear();
    file->current = file->durable;
  }
  kill_process();
}

void MemoryFileIo::kill_process() {
  // The handles stay in the table, marked dead, so that objects of the dead process can still be
  // destroyed: their writes report success and change nothing. Bytes already written stay current,
  // since only a power cut loses them.
  for (auto& [h, open_file] : handles_) open_file.alive = false;
  for (auto& [path, file] : files_) file->locks.clear();
  directory_locks_.clear();
}

// The first rule that matches and has no skips left decides. A rule still skipping counts the call
// and lets the search go on, so one call can count down several rules. With `skip` 2 and `times` 1
// the third matching call fails and the fourth passes; a negative `times` never runs out.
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

// Finds handles of a killed process too; callers must test `alive` themselves.
MemoryFileIo::OpenFile* MemoryFileIo::live(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

int MemoryFileIo::open(const std::string& given, OpenMode mode, int& handle) {
  if (int e = fault_for(Call::kOpen, given, nullptr)) return e;
  auto link = symlinks_.find(given);
  if (link != symlinks_.end() && mode == OpenMode::kCreateOrOpenNoFollow) return ELOOP;
  if (link != symlinks_.end() && mode == OpenMode::kCreateNew) return EEXIST;  // as O_EXCL
  // One link is followed, with its target taken as a plain file name. A mode that may create makes
  // a missing target.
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

int MemoryFileIo::take_mode_of(int handle, const std::string& model) {
  if (!live(handle)) return EBADF;
  return files_.count(model) ? 0 : ENOENT;
}

namespace {

bool overlaps(uint64_t a, uint64_t a_length, uint64_t b, uint64_t b_length) {
  // Ranges are half open: 10 bytes from 0 and 5 bytes from 10 do not overlap.
  return a < b + b_length && b < a + a_length;
}

}  // namespace

// As the operating system's locks of open file descriptions: a lock of another handle that
// overlaps the range stands in the way of an exclusive lock, an exclusive one in the way of a
// shared lock. The handles of a process that died lock nothing.
std::optional<uint64_t> MemoryFileIo::first_in_the_way(int handle, uint64_t offset, uint64_t length,
                                                       bool exclusive) {
  // Throws for an unknown handle, so callers check it with live() first.
  const File& f = *handles_.at(handle).file;
  std::optional<uint64_t> first;
  for (const auto& held : f.locks) {
    if (held.handle == handle || !overlaps(held.offset, held.length, offset, length)) continue;
    if (!exclusive && !held.exclusive) continue;
    // The start of the held lock, which can lie before the range asked about: a lock of 20 bytes
    // from 90 answers 90 to a question about 100.
    if (!first || held.offset < *first) first = held.offset;
  }
  return first;
}

int MemoryFileIo::lock_range(int handle, uint64_t offset, uint64_t length, RangeLock lock) {
  OpenFile* of = live(handle);
  if (!of) return EBADF;
  if (!of->alive) return 0;
  const bool exclusive = lock == RangeLock::kExclusive;
  if (exclusive && of->read_only) return EBADF;
  // Tested before the handle's own locks are dropped, so a refused change from shared to exclusive
  // leaves the old lock in place.
  if (lock != RangeLock::kUnlock && first_in_the_way(handle, offset, length, exclusive)) {
    return EWOULDBLOCK;
  }
  auto& locks = of->file->locks;
  // An overlapping lock of this handle goes whole, even when the range covers just part of it.
  std::erase_if(locks, [&](const File::RangeHeld& held) {
    return held.handle == handle && overlaps(held.offset, held.length, offset, length);
  });
  if (lock != RangeLock::kUnlock) locks.push_back({handle, offset, length, exclusive});
  return 0;
}

int MemoryFileIo::lock_in_the_way(int handle, uint64_t offset, uint64_t length, RangeLock lock,
                                  std::optional<uint64_t>& first_byte) {
  if (!live(handle)) return EBADF;
  first_byte = first_in_the_way(handle, offset, length, lock == RangeLock::kExclusive);
  return 0;
}

int MemoryFileIo::lock_directory(const std::string& directory, int& handle) {
  if (!is_directory(directory)) return ENOENT;
  if (directory_locks_.count(directory)) return EWOULDBLOCK;
  // Drawn from the same counter as file handles, so close() can tell the two kinds apart by
  // number.
  handle = next_handle_++;
  directory_locks_[directory] = handle;
  return 0;
}

IoResult MemoryFileIo::read_at(int handle, uint64_t offset, void* buffer, size_t length) {
  OpenFile* of = live(handle);
  if (!of) return {EBADF, 0};
  if (!of->alive) return {0, 0};
  if (int e = fault_for(Call::kRead, of->path, nullptr)) return {e, 0};
  const std::string& s = of->file->current;
  // Also keeps the subtraction below from wrapping.
  if (offset >= s.size()) return {0, 0};
  size_t n = std::min<uint64_t>(length, s.size() - offset);
  std::memcpy(buffer, s.data() + offset, n);
  return {0, n};
}

IoResult MemoryFileIo::write_at(int handle, uint64_t offset, const void* buffer, size_t length) {
  OpenFile* of = live(handle);
  if (!of) return {EBADF, 0};
  // Claims the full length, so that a caller looping until all is written comes to an end.
  if (!of->alive) return {0, length};
  if (of->read_only) return {EBADF, 0};
  bool short_write = false;
  if (int e = fault_for(Call::kWrite, of->path, &short_write)) return {e, 0};
  if (short_write) length /= 2;
  size_t allowed = length;
  // The part below the limit is written: with a limit of 100, 20 bytes at 90 become 10, and a
  // write at 100 gets EFBIG.
  if (size_limit_ && offset + length > *size_limit_) {
    allowed = offset >= *size_limit_ ? 0 : static_cast<size_t>(*size_limit_ - offset);
    if (allowed == 0) return {EFBIG, 0};
  }
  const uint64_t end = offset + allowed;
  const uint64_t size = of->file->current.size();
  // Only growth counts, so overwriting in place works on a full disk. With a limit of 100 and 95
  // bytes used, growing by 5 passes; growing by 6 is refused whole.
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
  // A failed sync leaves the queue as it was, so a later power cut can still drop those writes.
  if (int e = fault_for(Call::kSync, of->path, nullptr)) return e;
  of->file->durable = of->file->current;
  of->file->pending.clear();
  return 0;
}

int MemoryFileIo::close(int handle) {
  const size_t before = directory_locks_.size();
  std::erase_if(directory_locks_, [&](const auto& held) { return held.second == handle; });
  OpenFile* of = live(handle);
  // A directory handle is not in the file table; the shrunken lock table shows that it was valid.
  if (!of) return directory_locks_.size() < before ? 0 : EBADF;
  // Closing syncs nothing: queued writes stay with the file, still at risk from a power cut.
  std::erase_if(of->file->locks,
                [&](const File::RangeHeld& held) { return held.handle == handle; });
  handles_.erase(handle);
  return 0;
}

// Directory entries are taken as durable at once: the simulated cut loses file contents only.
int MemoryFileIo::rename(const std::string& from, const std::string& to) {
  if (int e = fault_for(Call::kRename, from, nullptr)) return e;
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  // Held here because the erase ends the iterator. Erasing before inserting also lets a file be
  // renamed to its own name.
  auto f = it->second;
  files_.erase(it);
  files_[to] = f;
  return 0;
}

int MemoryFileIo::remove(const std::string& path) {
  // A link is removed itself, and its target stays.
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
  // Names are compared as spelled, so two spellings of one path are two files.
  return path;
}

}  // namespace kv
