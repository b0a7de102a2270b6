// Shared by the reliability tests: a catalogue's files as plain bytes, the albums a catalogue
// holds, and a quiet check of the whole catalogue.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "data/bulk_import.h"
#include "engine/bytes.h"
#include "engine/crc32.h"
#include "engine/file_header.h"
#include "tests/support/catalogue_fixture.h"

namespace kv::reliability {

using Files = std::map<std::string, std::string>;
using Albums = std::map<int16_t, AlbumRecord>;

inline Files files_of(const MemoryFileIo& io) {
  Files out;
  for (const auto& p : io.paths()) out[p] = *io.file(p);
  return out;
}

inline void load(MemoryFileIo& io, const Files& files) {
  for (const auto& [path, bytes] : files) io.put_file(path, bytes);
}

// A data file as the previous version wrote it: the header of version 3, which had no record
// layout; its slots as this version writes them.
inline std::string as_version_3(std::string data_file) {
  auto* header = reinterpret_cast<uint8_t*>(data_file.data());
  bytes::put16(header + frame::kVersion, 3);
  bytes::put16(header + data_header::kLayout, 0);
  bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
  return data_file;
}
inline uint16_t version_of(const std::string& data_file) {
  return bytes::get16(reinterpret_cast<const uint8_t*>(data_file.data()) + frame::kVersion);
}

// Every album in NAMEKEY order, each also found by TAPEKEY; a fatal stop ends the run and is
// recorded in `fatal`.
inline Albums read_albums(Catalogue& c) {
  Albums out;
  c.SET(KeyId::kNAMEKEY);
  while (!c.EOF_(DataFileId::kAlbum) && c.NEXT(DataFileId::kAlbum) == 0) {
    out[c.album.TAPENUM] = c.album;
  }
  for (const auto& [tape, record] : out) {
    c.album = AlbumRecord{};
    c.album.TAPENUM = tape;
    if (c.GET(DataFileId::kAlbum, KeyId::kTAPEKEY) != 0 || !(c.album == record)) {
      out[tape].ALBUM.assign("<not found by TAPEKEY>");
    }
  }
  return out;
}

// The albums the next run finds on `disk`; a stop at its open is recorded in `fatal`.
inline Albums reopen_and_read(MemoryFileIo& disk, testing::RecordingFatalStop& fatal) {
  testing::RetryingDeviceErrors device;
  Albums found;
  Catalogue c(disk, "", fatal, device);
  fatal.catalogue = &c;
  try {
    found = read_albums(c);
  } catch (const ProgramEnd&) {
  }
  fatal.catalogue = nullptr;  // the catalogue closes as this returns
  return found;
}

// The releases a catalogue holds, as the next import counts them: each album's by its tape
// number, and those of albums deleted since they were imported.
struct Releases {
  std::map<int16_t, uint32_t> of_tape;
  std::multiset<uint32_t> deleted;
  bool operator==(const Releases&) const = default;
};

// Read as the next import reads them, on a catalogue that a run has opened since it was left.
inline Releases releases_held(FileIo& disk) {
  testing::RetryingDeviceErrors device;
  Releases held;
  AlbumImport import(disk, device, "");
  import.each_album_and_release([&](const AlbumRecord* album, uint32_t release) {
    if (release == 0) return;
  if (album) {
    held.of_tape[album->TAPENUM] = release;
  } else {
    held.deleted.insert(release);
  }
});
return held;
}  // namespace kv::reliability

// The first problem kvtrack-util check finds, or "" for a sound catalogue.
inline std::string check_problem(FileIo& io) {
  testing::RetryingDeviceErrors device;
  try {
    CheckReport report = check_catalogue(io, device, "");
    return report.ok() ? "" : report.problems.front();
  } catch (...) {
    return "check could not open the catalogue";
  }
}

// Longer runs by hand: KV_RELIABILITY_LONG=1.
inline bool long_mode() {
  const char* v = std::getenv("KV_RELIABILITY_LONG");
  return v && *v && std::string(v) != "0";
}

}  // namespace kv::reliability
