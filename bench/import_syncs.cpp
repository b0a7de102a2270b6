// The disk's part of an import of 1,000 albums alone: the same writes to the same files, and the
// import's seven flushes, with the four that guard nothing from one another (the slots, both new
// key files, the counter) made one after another or side by side (FileIo::sync_each). Prints the
// median, smallest and largest of each, in milliseconds, the two taken in turn.
//   import_syncs DIRECTORY [RUNS]      (DIRECTORY is made and removed again; RUNS default 40)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace {

namespace fs = std::filesystem;
using kv::FileIo;
using kv::OpenMode;

// The sizes an import of 1,000 albums writes: the album file's slots, the two key files' pages.
constexpr size_t kSlots = 128000, kTapeKeyPages = 12288, kNameKeyPages = 69632;
const std::vector<char> kBytes(kSlots, 'x');

struct Files {
  FileIo& io;
  std::string dir;

  std::string at(const char* name) const { return dir + "/" + name; }
  int open(const char* name, OpenMode mode) const {
    int handle = -1;
    if (io.open(at(name), mode, handle) != 0) {
      std::perror(name);
      std::exit(1);
    }
    return handle;
  }
  void make(const char* name, size_t size) const {
    fs::remove(at(name));
    int h = open(name, OpenMode::kCreateNew);
    io.write_at(h, 0, kBytes.data(), std::min(size, kBytes.size()));
    io.sync(h);
    io.close(h);
  }
  int key_file(const char* name, size_t pages) const {
    int h = open(name, OpenMode::kCreateNew);
    io.write_at(h, 4096, kBytes.data(), pages);
    io.write_at(h, 0, kBytes.data(), 4096);
    return h;
  }
};

double import_disk_part(const Files& f, bool side_by_side) {
  f.make("KVTRACK.DAT", 4096);
  f.make("CONTROL.DAT", 4112);
  f.make("KVTRACK.K01", 8192);
  f.make("KVTRACK.K02", 8192);
  f.io.sync_directory(f.dir);
  const auto start = std::chrono::steady_clock::now();
  const int data = f.open("KVTRACK.DAT", OpenMode::kExisting);
  const int control = f.open("CONTROL.DAT", OpenMode::kExisting);
  f.io.write_at(data, 0, kBytes.data(), 64);  // the in-use mark
  f.io.sync(data);
  f.io.write_at(data, 4096, kBytes.data(), kSlots);
  const int tape_key = f.key_file("KVTRACK.K01.NEW", kTapeKeyPages);
  const int name_key = f.key_file("KVTRACK.K02.NEW", kNameKeyPages);
  f.io.write_at(control, 4096, kBytes.data(), 16);  // the counter
  const std::vector<int> four{data, tape_key, name_key, control};
  std::vector<int> errors(four.size());
  if (side_by_side) {
    f.io.sync_each(four, errors);
  } else {
    for (size_t i = 0; i < four.size(); ++i) errors[i] = f.io.sync(four[i]);
  }
  f.io.close(tape_key);
  f.io.close(name_key);
  f.io.rename(f.at("KVTRACK.K01.NEW"), f.at("KVTRACK.K01"));
  f.io.rename(f.at("KVTRACK.K02.NEW"), f.at("KVTRACK.K02"));
  f.io.sync_directory(f.dir);
  f.io.write_at(data, 0, kBytes.data(), 64);  // the commit
  f.io.sync(data);
  const auto end = std::chrono::steady_clock::now();
  f.io.close(data);
  f.io.close(control);
  for (int e : errors) {
    if (e != 0) std::fprintf(stderr, "import_syncs: a sync failed (errno %d)\n", e);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void report(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-28s median %.3f ms  (%.3f - %.3f)\n", name, ms[ms.size() / 2], ms.front(),
              ms.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: import_syncs DIRECTORY [RUNS]\n");
    return 2;
  }
  const int runs = argc == 3 ? std::atoi(argv[2]) : 40;
  if (runs < 1) return 2;
  Files f{kv::system_file_io(), fs::absolute(argv[1]).string()};
  fs::create_directories(f.dir);
  std::vector<double> in_turn, together;
  for (int i = 0; i < runs; ++i) {
    in_turn.push_back(import_disk_part(f, false));
    together.push_back(import_disk_part(f, true));
  }
  fs::remove_all(f.dir);
  report("one after another", in_turn);
  report("side by side", together);
  return 0;
}
