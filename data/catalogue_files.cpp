#include "data/catalogue_files.h"

#include <array>
#include <cerrno>
#include <optional>

#include "data/album_record.h"
#include "data/declarations.h"
#include "data/release_ids.h"
#include "engine/bytes.h"
#include "engine/data_file.h"
#include "engine/file_version.h"
#include "engine/key_file.h"

namespace kv {
namespace {

// What stands under a name. A name taken by something other than a regular file (a directory,
// a FIFO, a device) is never opened, removed or written over.
enum class NameHolds { kNothing, kFile, kNotAFile, kUnseen };

NameHolds what_is_at(FileIo& io, const std::string& path, int* unseen = nullptr) {
  int handle = -1;
  const int error = io.open(path, OpenMode::kReadOnly, handle);
  if (error == 0) io.close(handle);
  if (error == EISDIR || error == ENXIO) return NameHolds::kNotAFile;
  // A name that cannot be looked up at all: what holds it cannot be told, only why.
  if (error == EACCES || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP) {
    if (unseen) *unseen = error;
    return NameHolds::kUnseen;
  }
  return error == ENOENT ? NameHolds::kNothing : NameHolds::kFile;
}

bool exists(FileIo& io, const std::string& path) {
  return what_is_at(io, path) != NameHolds::kNothing;
}

using HeaderBytes = std::array<uint8_t, kHeaderBytes>;

// The first bytes of a data or key file, where its header stands; nothing when the file is
// missing or shorter.
std::optional<HeaderBytes> header_of(FileIo& io, const std::string& path) {
  int handle = -1;
  if (io.open(path, OpenMode::kReadOnly, handle) != 0) return std::nullopt;
  HeaderBytes header{};
  const IoResult r = io.read_at(handle, 0, header.data(), header.size());
  io.close(handle);
  if (r.error != 0 || r.bytes < header.size()) return std::nullopt;
  return header;
}

// The catalogue a data or key file belongs to, read from its header; nothing when the file is
// missing or its header does not hold together.
std::optional<uint64_t> catalogue_of(FileIo& io, const std::string& path) {
  const std::optional<HeaderBytes> header = header_of(io, path);
  if (!header) return std::nullopt;
  DataFileHeader data;
  if (data.decode(header->data()) == FrameState::kWhole) return data.identity;
  KeyFileHeader key;
  if (key.decode(header->data()) == FrameState::kWhole) return key.identity;
  return std::nullopt;
}

// The catalogue's files, in the order they are put in place: KVTRACK.DAT last.
std::vector<std::string> catalogue_paths(const std::string& directory) {
  const FileDeclaration& album = album_file_declaration();
  std::vector<std::string> paths;
  for (size_t k = 0; k < album.keys.size(); ++k) {
    paths.push_back(path_in(directory, key_file_name(album.name, static_cast<int>(k) + 1)));
  }
  paths.push_back(path_in(directory, control_file_declaration().name));
  paths.push_back(path_in(directory, album.name));
  return paths;
}

void write_new_file(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                    const std::string& bytes) {
  DiskFile file(io, device_errors, path);
  file.open(OpenMode::kCreateNew, stage::kOpen);
  file.write(0, bytes.data(), bytes.size(), stage::kOpen);
  file.sync(stage::kOpen);
  file.close(stage::kClose);
}

// A file made to replace another takes the mode and group of the first of `like` there.
void create_control_file(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                         int16_t last_tape, uint64_t catalogue_id,
                         const std::vector<std::string>& like = {}) {
  const FileDeclaration& control = control_file_declaration();
  DataFile::create(io, device_errors, path, control.data_shape(), catalogue_id, like);
  DataFile file(io, device_errors, path, control.data_shape(), control.set_aside_name);
  std::vector<uint8_t> record(ControlRecord::kLength);
  put_int16(record.data(), last_tape);
  file.append(record, stage::kOpen);
  file.close(true);
}

void put_in_place(FileIo& io, const std::string& from, const std::string& to) {
  if (int error = io.rename(from, to)) throw FileError::os(error, stage::kOpen, to, true);
}

// The layout the program declares of the records of the data file at a catalogue path (a key
// file's is its data file's, and not looked at).
uint16_t layout_declared(const std::string& directory, const std::string& path,
                         const FileDeclaration& album) {
  const FileDeclaration& control = control_file_declaration();
  return path == path_in(directory, control.name) ? control.layout : album.layout;
}

// What makes a data or key file one that a newer KIVOTRACK wrote ("file version 5; this program
// reads up to 4", "record layout 2; this program reads up to 1"), or nothing.
std::optional<std::string> newer_version_of(FileIo& io, const std::string& path, uint16_t layout) {
  const std::optional<HeaderBytes> header = header_of(io, path);
  if (!header) return std::nullopt;
  if (std::optional<std::string> detail = kv::newer_version_of(header->data(), layout)) {
    return detail;
  }
  if (read_frame(header->data(), release_layout::kMagic, kReleaseFileVersion) ==
      FrameState::kNewer) {
    return newer_version_detail(frame_version(header->data()), kReleaseFileVersion);
  }
  return std::nullopt;
}

}  // namespace

void refuse_newer_files(FileIo& io, const std::string& directory, const FileDeclaration& album) {
  std::vector<std::string> paths = catalogue_paths(directory);
  paths.push_back(path_in(directory, kReleaseFileName));
  for (const std::string& path : paths) {
    if (std::optional<std::string> newer =
            newer_version_of(io, path, layout_declared(directory, path, album))) {
      throw FileError::of(FileFault::kNewerVersion, stage::kOpen, path, *newer);
    }
  }
}

void refuse_newer_files(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                        const std::string& opening, const FileDeclaration& album) {
  for (const std::string& path : catalogue_paths(directory)) {
    if (path != path_in(directory, opening)) {
      refuse_newer_version(io, device_errors, path, layout_declared(directory, path, album),
                           stage::kOpen);
    }
  }
}

std::vector<InTheWay> files_in_the_way(FileIo& io, const std::string& directory) {
  const std::vector<std::string> paths = catalogue_paths(directory);
  for (const auto& path : paths) {
    for (const auto& name : {path, pending_path(path)}) {
      int unseen = 0;
      const NameHolds holds = what_is_at(io, name, &unseen);
      if (holds == NameHolds::kNotAFile) return {{name, true}};
      if (holds == NameHolds::kUnseen) return {{name, false, unseen}};
    }
  }
  const std::string& album = paths.back();
  if (exists(io, album)) return {{album}};
  // Init never makes the release ids of a catalogue: one there is another catalogue's.
  const std::string releases = path_in(directory, kReleaseFileName);
  if (const NameHolds holds = what_is_at(io, releases); holds != NameHolds::kNothing) {
    return {{releases, holds == NameHolds::kNotAFile}};
  }
  // An init cut short leaves the album file under its pending name, made first and renamed
  // last; the files it had already put in place carry the same identity.
  std::optional<uint64_t> left_by_init = catalogue_of(io, pending_path(album));
  std::vector<InTheWay> in_the_way;
  for (size_t i = 0; i + 1 < paths.size(); ++i) {
    if (!exists(io, paths[i])) continue;
    if (left_by_init && catalogue_of(io, paths[i]) == left_by_init) continue;
    in_the_way.push_back({paths[i]});
  }
  return in_the_way;
}

void create_catalogue(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                      const std::vector<std::pair<std::string, std::string>>& extras) {
  const FileDeclaration& album = album_file_declaration();
  const std::vector<std::string> paths = catalogue_paths(directory);
  const uint64_t id = new_set_identity();
  for (const auto& path : paths) io.remove(pending_path(path));
  const uint64_t fingerprint =
      DataFile::create(io, device_errors, pending_path(paths.back()), album.data_shape(), id);
  for (size_t k = 0; k < album.keys.size(); ++k) {
    const KeyDeclaration& key = album.keys[k];
    KeyFile::create(io, device_errors, pending_path(paths[k]), key.length(),
                    key.new_file_attributes, KeyStamp{1, id, fingerprint});
  }
  create_control_file(io, device_errors, pending_path(paths[album.keys.size()]), 0, id);
  std::vector<std::pair<std::string, std::string>> moves;
  for (const auto& [name, bytes] : extras) {
    const std::string path = path_in(directory, name);
    if (exists(io, path)) continue;
    io.remove(pending_path(path));
    write_new_file(io, device_errors, pending_path(path), bytes);
    moves.emplace_back(pending_path(path), path);
  }
  for (size_t i = 0; i + 1 < paths.size(); ++i)
    moves.emplace_back(pending_path(paths[i]), paths[i]);
  for (const auto& [from, to] : moves) put_in_place(io, from, to);
  io.sync_directory(directory);
  put_in_place(io, pending_path(paths.back()), paths.back());
  io.sync_directory(directory);
}

void replace_control_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                          int16_t last_tape, uint64_t catalogue_id) {
  const std::string path = path_in(directory, control_file_declaration().name);
  io.remove(pending_path(path));
  create_control_file(io, device_errors, pending_path(path), last_tape, catalogue_id,
                      {path, path_in(directory, album_file_declaration().name)});
  put_in_place(io, pending_path(path), path);
  io.sync_directory(directory_of(path));
}

}  // namespace kv
