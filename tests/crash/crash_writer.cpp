// The writer of the kill loop: adds, changes and deletes albums through the record operations
// for ever, writing to a side log, synced, what it is about to do ("B ...") and that it has
// done it ("D"). It is killed at random moments; the loop then checks the catalogue against
// the log. With --form-adds it adds albums as the form does, for ever, and keeps no log. With
// --form-session it makes one session of the form (a few ADDs, then the close) and with --import
// one import of 300 albums, logging "closing" or "committing" just before the step the loop
// kills it around, and "closed" or "committed" after it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "data/bulk_import.h"
#include "data/record_access.h"
#include "platform/file_io.h"
#include "platform/program_end.h"
#include "tests/support/error_doubles.h"

namespace {

void log_line(int fd, const std::string& line) {
  std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
  fsync(fd);
}

// The form's add, for ever: the counter read, the album added under the next number, the
// counter rewritten, as PROCESS_SCRN does it.
int add_as_the_form_does(const std::string& directory) {
  kv::testing::ExitingFatalStop stop("crash_writer: ");
  kv::testing::RetryingDeviceErrors retry;
  kv::Catalogue c(kv::system_file_io(), directory, stop, retry);
  c.SET(kv::KeyId::kNAMEKEY);
  for (int n = 0;; ++n) {
    c.GET(kv::DataFileId::kControl, 1);
    c.control.LASTTAPE = static_cast<int16_t>(c.control.LASTTAPE + 1);
    c.album = kv::AlbumRecord{};
    c.album.TAPENUM = c.control.LASTTAPE;
    c.album.NAME.assign("FORM " + std::to_string(n % 13));
    c.album.ALBUM.assign(std::to_string(n));
    if (c.ADD(kv::DataFileId::kAlbum) != 0) return 4;
    c.SET(kv::DataFileId::kAlbum);
    if (c.PUT(kv::DataFileId::kControl) != 0) return 5;
  }
}

// The form's ADD, once: the counter read and counted on, the album added, the counter rewritten.
int form_add(kv::Catalogue& c, const std::string& name) {
  c.GET(kv::DataFileId::kControl, 1);
  c.control.LASTTAPE = static_cast<int16_t>(c.control.LASTTAPE + 1);
  c.album = kv::AlbumRecord{};
  c.album.TAPENUM = c.control.LASTTAPE;
  c.album.NAME.assign(name);
  c.album.ALBUM.assign("SESSION");
  if (c.ADD(kv::DataFileId::kAlbum) != 0) return 4;
  c.SET(kv::DataFileId::kAlbum);
  return c.PUT(kv::DataFileId::kControl) != 0 ? 5 : 0;
}

// One session of the form: each ADD logged once done, then the close.
int form_session(const std::string& directory, int log, unsigned seed) {
  kv::testing::ExitingFatalStop stop("crash_writer: ");
  kv::testing::RetryingDeviceErrors retry;
  kv::Catalogue c(kv::system_file_io(), directory, stop, retry);
  c.SET(kv::KeyId::kNAMEKEY);
  for (unsigned i = 0; i <= seed % 3; ++i) {
    const std::string name =
        std::string("S").append(std::to_string(seed)).append("-").append(std::to_string(i));
    if (int failed = form_add(c, name)) return failed;
    log_line(log,
             std::string("ADD ").append(std::to_string(c.album.TAPENUM)).append(" ").append(name));
  }
  log_line(log, "closing");
  c.close_all();
  log_line(log, "closed");
  return 0;
}

// One import of 300 albums, numbered on from the counter as the rows without a number of an
// import file are.
int import_albums(const std::string& directory, int log, unsigned seed) {
  kv::testing::RetryingDeviceErrors retry;
  kv::AlbumImport import(kv::system_file_io(), retry, directory);
  int16_t tape = import.last_tape().value_or(0);
  for (int i = 0; i < 300; ++i) {
    kv::AlbumRecord album;
    album.TAPENUM = ++tape;
    album.NAME.assign(std::string("I").append(std::to_string(seed % 41)));
    album.ALBUM.assign(std::to_string(i));
    import.add(album);
  }
  log_line(log, "committing");
  import.commit(tape);
  log_line(log, "committed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[2]) == "--form-adds") return add_as_the_form_does(argv[1]);
  if (argc == 5 &&
      (std::string(argv[2]) == "--form-session" || std::string(argv[2]) == "--import")) {
    const int log = open(argv[3], O_WRONLY | O_APPEND | O_CREAT, 0644);
    const auto seed = static_cast<unsigned>(std::stoul(argv[4]));
    return std::string(argv[2]) == "--import" ? import_albums(argv[1], log, seed)
                                              : form_session(argv[1], log, seed);
  }
  if (argc != 4) return 2;
  std::string directory = argv[1];
  int log = open(argv[2], O_WRONLY | O_APPEND | O_CREAT, 0644);
  std::mt19937 rng(static_cast<unsigned>(std::stoul(argv[3])));
  kv::testing::ExitingFatalStop stop("crash_writer: ");
  kv::testing::RetryingDeviceErrors retry;
  auto catalogue = std::make_unique<kv::Catalogue>(kv::system_file_io(), directory, stop, retry);
  // The albums held now, by tape number.
  std::map<int16_t, bool> held;
  kv::Catalogue& opening = *catalogue;
  opening.SET(kv::DataFileId::kAlbum);
  while (!opening.EOF_(kv::DataFileId::kAlbum) && opening.NEXT(kv::DataFileId::kAlbum) == 0) {
    held[opening.album.TAPENUM] = true;
  }
  int16_t next_tape = held.empty() ? 1 : static_cast<int16_t>(held.rbegin()->first + 1);
  for (;;) {
    kv::Catalogue& c = *catalogue;
    int pick = static_cast<int>(rng() % 10);
    if (held.size() < 20 || pick < 5) {
      std::string name = std::string("G").append(std::to_string(rng() % 97));
      std::string title = std::to_string(rng());
      log_line(log, "B ADD " + std::to_string(next_tape) + " " + name + " " + title);
      c.album = kv::AlbumRecord{};
      c.album.TAPENUM = next_tape;
      c.album.NAME.assign(name);
      c.album.ALBUM.assign(title);
      if (c.ADD(kv::DataFileId::kAlbum) != 0) return 4;
      held[next_tape++] = true;
    } else {
      auto it = held.begin();
      std::advance(it, rng() % held.size());
      c.album.TAPENUM = it->first;
      if (c.GET(kv::DataFileId::kAlbum, kv::KeyId::kTAPEKEY) != 0) return 5;
      if (pick < 8) {
        std::string name = std::string("H").append(std::to_string(rng() % 97));
        log_line(log, "B PUT " + std::to_string(it->first) + " " + name);
        c.album.NAME.assign(name);
        if (c.PUT(kv::DataFileId::kAlbum) != 0) return 6;
      } else {
        log_line(log, "B DEL " + std::to_string(it->first));
        if (c.DELETE(kv::DataFileId::kAlbum) != 0) return 7;
        held.erase(it);
      }
    }
    log_line(log, "D");
    if (rng() % 50 == 0) {  // now and then a normal end and a new run
      catalogue.reset();
      catalogue = std::make_unique<kv::Catalogue>(kv::system_file_io(), directory, stop, retry);
    }
  }
}
