// Test support: a catalogue in memory, made and opened as the program opens it, its check, and
// albums made for the tests (the error doubles are in tests/support/error_doubles.h).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/catalogue_check.h"
#include "data/declarations.h"
#include "data/record_access.h"
#include "engine/keyed_file.h"
#include "platform/program_end.h"
#include "tests/support/error_doubles.h"
#include "tests/support/memory_file_io.h"

namespace kv::testing {

// Creates the four files of an empty catalogue, with record 1 of CONTROL.DAT holding 0.
inline void create_catalogue(FileIo& io, const std::string& directory = "") {
  RetryingDeviceErrors device;
  RecordingFatalStop fatal;
  KeyedFile::create(io, device, directory, album_file_declaration());
  KeyedFile::create(io, device, directory, control_file_declaration());
  Catalogue c(io, directory, fatal, device);
  c.control.LASTTAPE = 0;
  c.ADD(DataFileId::kControl);
  c.close_all();
}

// kvtrack-util check over the catalogue; every problem is reported as a test failure.
inline bool check_catalogue_ok(FileIo& io, const std::string& directory = "") {
  RetryingDeviceErrors device;
  CheckReport report = check_catalogue(io, device, directory);
  for (const auto& p : report.problems) ADD_FAILURE() << p;
  return report.ok();
}

inline AlbumRecord album(int16_t tape, std::string_view name, std::string_view title = "T",
                         std::string_view order = "ORD", int16_t year = 1980,
                         std::string_view reorder = "N") {
  AlbumRecord r;
  r.TAPENUM = tape;
  r.NAME.assign(name);
  r.ALBUM.assign(title);
  r.ORDERNUM.assign(order);
  r.YEARREL = year;
  r.REORDER.assign(reorder);
  return r;
}

// A catalogue in memory, opened like the program opens it.
struct MemoryCatalogue {
  MemoryFileIo io;
  RetryingDeviceErrors device;
  RecordingFatalStop fatal;
  std::unique_ptr<Catalogue> catalogue;

  MemoryCatalogue() {
    create_catalogue(io);
    reopen();
  }
  void reopen() {
    catalogue.reset();
    catalogue = std::make_unique<Catalogue>(io, "", fatal, device);
    fatal.catalogue = catalogue.get();
  }
  Catalogue& c() { return *catalogue; }
  // Adds albums in the order given; returns nothing, asserts each add.
  void add(const std::vector<AlbumRecord>& records) {
    for (const auto& r : records) {
      c().album = r;
      ASSERT_EQ(c().ADD(DataFileId::kAlbum), 0);
    }
  }
};

}  // namespace kv::testing
