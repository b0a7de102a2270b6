// An in-memory file system for the tests and the fuzz runners: the FileIo every catalogue test
// runs on. Writes since a file's last sync are pending; a simulated power cut keeps a random
// selection of them and drops the rest. Faults are injected by rules, the disk can be given a
// size, and a symbolic link can stand in a file's place. It is built into the test-support
// library only, never into the programs.
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace kv {

class MemoryFileIo : public FileIo {
 public:
  enum class Call { kOpen, kRead, kWrite, kSync, kTruncate, kRename, kAny };
  struct Fault {
    Call call = Call::kAny;
    std::string path_part;     // matches files whose path contains it; empty matches all
    int skip = 0;              // matching calls let through before the fault strikes
    int times = 1;             // how often it strikes; -1 for ever
    int error = EIO;           // the errno value returned
    bool short_write = false;  // write half the bytes and report success for them
  };

  MemoryFileIo();
  ~MemoryFileIo() override;

  void put_file(const std::string& path, std::string bytes);
  // A symbolic link at `path` to `target`: opening `path` opens `target` (creating it when the
  // mode allows), unless the mode refuses links; to kCreateNew the name is taken, as to O_EXCL.
  void put_symlink(const std::string& path, const std::string& target);
  std::optional<std::string> file(const std::string& path) const;
  std::vector<std::string> paths() const;
  void add_directory(const std::string& path);

  void inject(const Fault& fault);
  void clear_faults();
  // Writes that would make a file longer than this fail with EFBIG.
  void set_size_limit(std::optional<uint64_t> limit);
  // A disk of this many bytes: writes that would make all files together longer fail with
  // ENOSPC, having written nothing.
  void set_space_limit(std::optional<uint64_t> bytes);
  uint64_t bytes_used() const;
  // A power cut: every file keeps a random subset of its pending writes, in order; the handles
  // of the process that was running die (their writes are ignored, their locks released).
  void power_cut(std::mt19937& rng);
  // A killed process: pending writes survive (the kernel holds them); handles die.
  void kill_process();

  int open(const std::string& path, OpenMode mode, int& handle) override;
  // Files here have no mode; a model that is there is taken.
  int take_mode_of(int handle, const std::string& model) override;
  int lock_range(int handle, uint64_t offset, uint64_t length, RangeLock lock) override;
  int lock_in_the_way(int handle, uint64_t offset, uint64_t length, RangeLock lock,
                      std::optional<uint64_t>& first_byte) override;
  int lock_directory(const std::string& directory, int& handle) override;
  IoResult read_at(int handle, uint64_t offset, void* buffer, size_t length) override;
  IoResult write_at(int handle, uint64_t offset, const void* buffer, size_t length) override;
  int size(int handle, uint64_t& size) override;
  int truncate(int handle, uint64_t size) override;
  int sync(int handle) override;
  int close(int handle) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int sync_directory(const std::string& directory) override;
  bool is_directory(const std::string& path) override;
  std::string full_path(const std::string& path) override;

 private:
  struct File;
  struct OpenFile;
  int fault_for(Call call, const std::string& path, bool* short_write);
  std::optional<uint64_t> first_in_the_way(int handle, uint64_t offset, uint64_t length,
                                           bool exclusive);
  OpenFile* live(int handle);

  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<std::string, std::string> symlinks_;  // path -> target
  std::map<int, OpenFile> handles_;
  std::vector<std::string> directories_;
  std::map<std::string, int> directory_locks_;  // directory -> the handle locking it
  std::vector<Fault> faults_;
  std::optional<uint64_t> size_limit_;
  std::optional<uint64_t> space_limit_;
  int next_handle_ = 3;
};

}  // namespace kv
