// Timings of the keyed file manager on real files: a full catalogue added, opened, browsed in
// name order, searched by tape number, checked and its keys rebuilt. Run by hand:
//   catalogue_bench [DIRECTORY]   (default: a new directory under /tmp, removed afterwards)
#include <unistd.h>
#include <cstdlib>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "data/catalogue_check.h"
#include "data/declarations.h"
#include "data/record_access.h"
#include "engine/keyed_file.h"
#include "platform/program_end.h"
#include "tests/support/error_doubles.h"

namespace {

// Runs the body once and prints its total time and the time per item. The count is only the
// divisor and is not checked against what the body did: 0.5 s for 10000 items prints 50.0 us each.
template <typename Body>
void timed(const char* what, long count, Body body) {
  auto start = std::chrono::steady_clock::now();
  body();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-36s %8ld in %8.3f s  %10.1f us each\n", what, count, seconds,
              count ? seconds * 1e6 / count : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // A TMPDIR that is set and not empty takes the place of /tmp.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvbench-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs the string's own writable buffer.
  std::string dir = argc > 1 ? argv[1] : mkdtemp(pattern.data());
  kv::testing::ExitingFatalStop stop;
  kv::testing::RetryingDeviceErrors retry;
  // One album for each value an int16_t can hold.
  constexpr int kAlbums = 65536;
  try {
    kv::KeyedFile::create(kv::system_file_io(), retry, dir, kv::album_file_declaration());
    kv::KeyedFile::create(kv::system_file_io(), retry, dir, kv::control_file_declaration());
    // The fixed seed gives every run the same names and lookups, so timings can be compared.
    std::mt19937 rng(1);
    {
      // This catalogue is closed and gone before the next one opens the same files, so the open is
      // timed from a closed state.
      kv::Catalogue c(kv::system_file_io(), dir, stop, retry);
      timed("ADD (every tape number)", kAlbums, [&] {
        for (int i = 0; i < kAlbums; ++i) {
          c.album = kv::AlbumRecord{};
          // Runs from -32768 at i = 0 to 32767 at i = 65535, each number once.
          c.album.TAPENUM = static_cast<int16_t>(i - 32768);
          // Only 5000 names for 65536 albums, so about 13 share each name and NAMEKEY holds many
          // duplicates.
          c.album.NAME.assign("GROUP " + std::to_string(rng() % 5000));
          c.album.ALBUM.assign("ALBUM " + std::to_string(rng() % 20));
          c.ADD(kv::DataFileId::kAlbum);
        }
      });
      timed("close (sync and stamp)", 1, [&] { c.close_all(); });
    }
    kv::Catalogue c(kv::system_file_io(), dir, stop, retry);
    timed("open and SET NAMEKEY", 1, [&] { c.SET(kv::KeyId::kNAMEKEY); });
    long read = 0;
    timed("NEXT through NAMEKEY", kAlbums, [&] {
      while (!c.EOF_(kv::DataFileId::kAlbum) && c.NEXT(kv::DataFileId::kAlbum) == 0) ++read;
    });
    timed("GET by TAPEKEY, random", 100000, [&] {
      for (int i = 0; i < 100000; ++i) {
        // The cast keeps the low 16 bits, so each draw is a tape number added above.
        c.album.TAPENUM = static_cast<int16_t>(rng());
        c.GET(kv::DataFileId::kAlbum, kv::KeyId::kTAPEKEY);
      }
    });
    timed("PUT with a new name, random", 10000, [&] {
      for (int i = 0; i < 10000; ++i) {
        c.album.TAPENUM = static_cast<int16_t>(rng());
        // The record is fetched first so that PUT changes only its name; the time printed includes
        // this GET.
        c.GET(kv::DataFileId::kAlbum, kv::KeyId::kTAPEKEY);
        c.album.NAME.assign("RENAMED " + std::to_string(rng() % 5000));
        c.PUT(kv::DataFileId::kAlbum);
      }
    });
    // The check and the repair get the directory, not this catalogue, so its files are closed
    // first.
    c.close_all();
    timed("check (whole catalogue)", 1,
          [&] { kv::check_catalogue(kv::system_file_io(), retry, dir); });
    timed("repair (rebuild both keys)", 1,
          [&] { kv::repair_catalogue(kv::system_file_io(), retry, dir); });
    // The key file sizes are those after the rebuild, not after the PUTs.
    std::printf("read %ld albums; files: %ju bytes data, %ju + %ju bytes keys\n", read,
                static_cast<uintmax_t>(fs::file_size(dir + "/KVTRACK.DAT")),
                static_cast<uintmax_t>(fs::file_size(dir + "/KVTRACK.K01")),
                static_cast<uintmax_t>(fs::file_size(dir + "/KVTRACK.K02")));
  } catch (const kv::ProgramEnd& end) {
    return end.status;
  }
  // Only the directory made here is removed; one named by the user stays, and so does either after
  // a ProgramEnd.
  if (argc <= 1) fs::remove_all(dir);
  return 0;
}
