// The one narrow interface all file access goes through. The program's own files (data, key,
// control and log files) are reached only through it, so tests can swap in an in-memory file
// system that injects faults and simulates a power cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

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

class FileIo {
 public:
  virtual ~FileIo() = default;

  // Opens for reading and writing. On success `handle` is set.
  virtual int open(const std::string& path, OpenMode mode, int& handle) = 0;
  // An exclusive advisory lock held until the handle is closed; EWOULDBLOCK when another
  // open file description holds it.
  virtual int lock_exclusive(int handle) = 0;
  // A shared lock: any number of readers at once, never beside an exclusive lock.
  virtual int lock_shared(int handle) = 0;
  virtual IoResult read_at(int handle, uint64_t offset, void* buffer, size_t length) = 0;
  virtual IoResult write_at(int handle, uint64_t offset, const void* buffer, size_t length) = 0;
  virtual int size(int handle, uint64_t& size) = 0;
  virtual int truncate(int handle, uint64_t size) = 0;
  virtual int sync(int handle) = 0;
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

// An in-memory file system for tests. Writes since a file's last sync are pending; a simulated
// power cut keeps a random selection of them and drops the rest. Faults are injected by rules.
class MemoryFileIo : public FileIo {
 public:
  enum class Call { kOpen, kRead, kWrite, kSync, kTruncate, kRename, kAny };
  struct Fault {
    Call call = Call::kAny;
    std::string path_part;     // matches files whose path contains it; empty matches all
    int skip = 0;              // matching calls let through before the fault strikes
    int times = 1;             // how often it strikes; -1 for ever
    int error = 5;             // the errno value returned (EIO by default)
    bool short_write = false;  // write half the bytes and report success for them
  };

  MemoryFileIo();
  ~MemoryFileIo() override;

  void put_file(const std::string& path, std::string bytes);
  // A symbolic link at `path` to `target`: opening `path` opens `target` (creating it when the
  // mode allows), unless the mode refuses links.
  void put_symlink(const std::string& path, const std::string& target);
  std::optional<std::string> file(const std::string& path) const;
  void remove_file(const std::string& path);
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
  int syncs() const { return syncs_; }

  int open(const std::string& path, OpenMode mode, int& handle) override;
  int lock_exclusive(int handle) override;
  int lock_shared(int handle) override;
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
  OpenFile* live(int handle);

  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<std::string, std::string> symlinks_;  // path -> target
  std::map<int, OpenFile> handles_;
  std::vector<std::string> directories_;
  std::vector<Fault> faults_;
  std::optional<uint64_t> size_limit_;
  std::optional<uint64_t> space_limit_;
  int next_handle_ = 3;
  int syncs_ = 0;
};

}  // namespace kv
