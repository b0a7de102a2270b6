// Fuzz target over the files of a catalogue: the first byte picks a file of a small valid
// catalogue, the rest replaces it; then the record operations and the check run over it. Any
// outcome but a fatal stop or a sound result (a crash, a hang, undefined behaviour) is a fault.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "data/catalogue_check.h"
#include "data/declarations.h"
#include "data/record_access.h"
#include "engine/keyed_file.h"
#include "platform/program_end.h"
#include "tests/fuzz/file_fuzz_target.h"
#include "tests/support/error_doubles.h"
#include "tests/support/memory_file_io.h"

namespace kv::fuzz {
namespace {

const char* const kFiles[] = {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"};

std::map<std::string, std::string> build_seed() {
  MemoryFileIo io;
  testing::RecordingFatalStop stop;
  testing::RetryingDeviceErrors retry;
  retry.abort_after = 0;
  KeyedFile::create(io, retry, "", album_file_declaration());
  KeyedFile::create(io, retry, "", control_file_declaration());
  Catalogue c(io, "", stop, retry);
  c.ADD(DataFileId::kControl);
  for (int16_t t = 1; t <= 150; ++t) {
    c.album = AlbumRecord{};
    c.album.TAPENUM = t;
    c.album.NAME.assign("GROUP " + std::to_string(t % 37));
    c.ADD(DataFileId::kAlbum);
  }
  c.close_all();
  std::map<std::string, std::string> files;
  for (const char* name : kFiles) files[name] = *io.file(name);
  return files;
}

void exercise(Catalogue& c) {
  c.SET(KeyId::kNAMEKEY);
  for (int i = 0; i < 400 && !c.EOF_(DataFileId::kAlbum); ++i) c.NEXT(DataFileId::kAlbum);
  for (int i = 0; i < 20; ++i) c.PREVIOUS(DataFileId::kAlbum);
  c.SET(DataFileId::kAlbum);
  for (int i = 0; i < 50; ++i) c.NEXT(DataFileId::kAlbum);
  c.GET(DataFileId::kControl, 1);
  c.album.TAPENUM = 7;
  if (c.GET(DataFileId::kAlbum, KeyId::kTAPEKEY) == 0) {
    c.album.NAME.assign("CHANGED");
    c.PUT(DataFileId::kAlbum);
    c.DELETE(DataFileId::kAlbum);
  }
  c.album.TAPENUM = 999;
  c.ADD(DataFileId::kAlbum);
  c.close_all();
}

}  // namespace

const std::map<std::string, std::string>& seed_files() {
  static const auto files = build_seed();
  return files;
}

std::string seed_input(size_t file) {
  return std::string(1, static_cast<char>(file)) + seed_files().at(kFiles[file % 4]);
}

void run_one(const uint8_t* data, size_t size) {
  if (size == 0) return;
  MemoryFileIo io;
  for (const auto& [name, bytes] : seed_files()) io.put_file(name, bytes);
  io.put_file(kFiles[data[0] % 4], std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  testing::RecordingFatalStop stop;
  testing::RetryingDeviceErrors retry;
  retry.abort_after = 0;
  try {
    Catalogue c(io, "", stop, retry);
    exercise(c);
  } catch (const ProgramEnd&) {
  }
  try {
    check_catalogue(io, retry, "");
  } catch (const ProgramEnd&) {
  }
}

}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::run_one(data, size);
  return 0;
}
