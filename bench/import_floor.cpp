// The floor of an import: what any program that reads the CSV file once and leaves the files
// kvtrack-util import leaves must do, and no more. It reads the file in 64 KiB reads, finds the
// six fields of every row and copies them into a 128-byte slot, and makes the same system calls
// on the same files, in the same order, as kvtrack-util import of a fresh catalogue: the headers
// read, the album file marked with one 64-byte write and synced, the slots in writes of 256 KiB,
// synced; each key file written anew under .NEW in 64 KiB writes and the same last writes, synced,
// renamed over the old, the directory synced; CONTROL.DAT's counter written and synced twice; the
// album file's header, synced; CONTROL.DAT closed clean, synced (10 syncs, 2 renames). The key
// files hold the rows' key bytes in the order read, not a tree, and nothing is checked or
// summed: the sizes of what kvtrack wrote are taken from SHAPE, a catalogue it imported the same
// file into.
//
//   import_floor CSV SHAPE      (in a fresh kvtrack-util init catalogue)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kPage = 4096, kSlot = 128, kSlotBlock = 256 * 1024, kKeyBlock = 64 * 1024;

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

int open_file(const std::string& path, int flags, mode_t mode = 0644) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) fail(path.c_str());
  return fd;
}

void write_at(int fd, const void* bytes, size_t length, off_t at) {
  if (pwrite(fd, bytes, length, at) != static_cast<ssize_t>(length)) fail("pwrite");
}

void read_at(int fd, void* bytes, size_t length, off_t at) {
  if (pread(fd, bytes, length, at) < 0) fail("pread");
}

void sync_file(int fd) {
  if (fsync(fd) != 0) fail("fsync");
}

off_t size_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) fail(path.c_str());
  return st.st_size;
}

// A key file written anew as kvtrack's builder writes it: its body in 64 KiB writes, then the
// tail that is left (branches) and the header page, synced, renamed, the directory synced.
void write_key_file(const std::string& name, const std::string& entries, off_t size) {
  const int fd = open_file(name + ".NEW", O_RDWR | O_CREAT | O_EXCL);
  std::string body(static_cast<size_t>(size), '\0');
  std::memcpy(body.data() + kPage, entries.data(), std::min(entries.size(), body.size() - kPage));
  off_t at = kPage;
  for (; at + static_cast<off_t>(kKeyBlock) <= size; at += kKeyBlock) {
    write_at(fd, body.data() + at, kKeyBlock, at);
  }
  if (at < size) write_at(fd, body.data() + at, static_cast<size_t>(size - at), at);
  write_at(fd, body.data(), kPage, 0);
  sync_file(fd);
  close(fd);
  if (rename((name + ".NEW").c_str(), name.c_str()) != 0) fail("rename");
  const int dir = open(".", O_RDONLY | O_DIRECTORY);
  sync_file(dir);
  close(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: import_floor CSV SHAPE\n");
    return 2;
  }
  const std::string shape = argv[2];
  const int csv = open_file(argv[1], O_RDONLY);
  const int control = open_file("CONTROL.DAT", O_RDWR);
  const int albums = open_file("KVTRACK.DAT", O_RDWR);
  const int tape_key = open_file("KVTRACK.K01", O_RDWR);
  const int name_key = open_file("KVTRACK.K02", O_RDWR);
  char header[kPage];
  read_at(control, header, 64, 0);
  read_at(albums, header, 64, 0);
  read_at(tape_key, header, 64, 0);
  read_at(tape_key, header, kPage, kPage);
  read_at(control, header, 16, kPage);
  read_at(name_key, header, 64, 0);
  write_at(albums, header, 64, 0);  // marked in use
  sync_file(albums);

  // The rows: six fields found, copied into a slot; the slots written 256 KiB at a time.
  std::string text, tape_entries, name_entries;
  std::vector<char> slots;
  slots.reserve(kSlotBlock);
  off_t written = kPage;
  size_t start = 0;
  bool header_line = true;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(csv, buffer, sizeof buffer);
    if (n < 0) fail("read");
    text.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = text.find('\n', start)) != std::string::npos || (n == 0 && start < text.size())) {
      if (end == std::string::npos) end = text.size();
      const char* row = text.data() + start;
      const size_t length = end - start;
      start = end + 1;
      if (header_line) {
        header_line = false;
        continue;
      }
      char slot[kSlot] = {1};
      const char* field = row;
      size_t at = 8;
      for (int f = 0; f < 6; ++f) {
        const char* comma = static_cast<const char*>(std::memchr(field, ',', row + length - field));
        const char* stop = comma ? comma : row + length;
        const size_t width = std::min<size_t>(stop - field, kSlot - 4 - at);
        std::memcpy(slot + at, field, width);
        at += width;
        if (f == 1 || f == 2) name_entries.append(field, std::min<size_t>(stop - field, 30));
        if (f == 0) tape_entries.append(field, std::min<size_t>(stop - field, 6));
        field = comma ? comma + 1 : stop;
      }
      slots.insert(slots.end(), slot, slot + kSlot);
      if (slots.size() == kSlotBlock) {
        write_at(albums, slots.data(), slots.size(), written);
        written += static_cast<off_t>(slots.size());
        slots.clear();
      }
    }
    text.erase(0, start);
    start = 0;
    if (n == 0) break;
  }
  if (!slots.empty()) write_at(albums, slots.data(), slots.size(), written);
  sync_file(albums);

  write_key_file("KVTRACK.K01", tape_entries, size_of(shape + "/KVTRACK.K01"));
  close(tape_key);
  write_key_file("KVTRACK.K02", name_entries, size_of(shape + "/KVTRACK.K02"));
  close(name_key);
  write_at(control, header, 64, 0);  // CONTROL.DAT in use, then its counter
  sync_file(control);
  write_at(control, header, 16, kPage);
  sync_file(control);
  write_at(albums, header, 64, 0);  // the commit
  sync_file(albums);
  close(albums);
  write_at(control, header, 64, 0);  // CONTROL.DAT closed clean
  sync_file(control);
  close(control);
  close(csv);
  std::printf("floor: %lld bytes of slots\n",
              static_cast<long long>(written + slots.size() - kPage));
  return 0;
}
