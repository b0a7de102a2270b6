#include "data/album_reader.h"

#include <memory>

#include "data/catalogue_files.h"
#include "data/declarations.h"
#include "engine/key_sort.h"
#include "engine/keyed_file.h"

namespace kv {
namespace {

// NAMEKEY's attributes as its key file holds them, when it can be read; else a new file's.
KeyAttributes name_key_attributes(FileIo& io, DeviceErrors& device_errors,
                                  const std::string& directory, const FileDeclaration& album) {
  const KeyDeclaration& name_key = album.keys[1];
  try {
    KeyFile key(io, device_errors, path_in(directory, key_file_name(album.name, 2)), 8, true);
    if (key.header().key_length == name_key.length()) return key.header().attributes;
  } catch (const FileError&) {
  }
  return name_key.new_file_attributes;
}

ReadDamage damage_of(const DataFile& data) {
  ReadDamage damage;
  for (const auto& slot : data.census().damaged) {
    damage.lines.push_back(data.path() + ": slot " + std::to_string(slot.slot) + " at byte " +
                           std::to_string(slot.offset) +
                           " does not hold together; what it held was left out (kvtrack-util " +
                           "repair sets it aside into " + kSetAsideName + ")");
  }
  return damage;
}

}  // namespace

// The records are gathered while the album file is open and visited once it is closed again,
// so that a reader beside the program keeps it waiting only as long as the reading takes, not
// as long as its output does (a pipe to a pager, say).
ReadDamage read_albums(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                       AlbumOrder order, const std::function<void(const AlbumRecord&)>& visit,
                       const AlbumFilter& keep, const FileDeclaration& album) {
  refuse_newer_files(io, directory, album);
  const KeyDeclaration& name_key = album.keys[1];
  const size_t length = album.record_length;
  std::string records;
  ReadDamage damage;
  {
    DataFile data(io, device_errors, path_in(directory, album.name), album.data_shape(),
                  album.set_aside_name, DataOpen::kReadOnly);
    const bool all = order == AlbumOrder::kRecord ||
                     !name_key_attributes(io, device_errors, directory, album).blanks_left_out;
    if (!keep) records.reserve(static_cast<size_t>(data.live()) * length);
    data.scan([&](uint32_t, const std::vector<uint8_t>& r) {
      if ((all || !name_key.is_blank(r)) && (!keep || keep(r.data())))
        records.append(reinterpret_cast<const char*>(r.data()), length);
    });
    damage = damage_of(data);
  }
  const auto* base = reinterpret_cast<const uint8_t*>(records.data());
  const uint32_t count = static_cast<uint32_t>(records.size() / length);
  if (order == AlbumOrder::kRecord) {
    for (uint32_t i = 0; i < count; ++i) visit(decode_album(base + i * length));
    return damage;
  }
  // NAMEKEY's value is the record's bytes from NAME to the end of ALBUM as they stand, so the
  // order is those 60 bytes compared, then the record number (engine/key_sort.h).
  constexpr size_t kFrom = album_layout::kName,
                   kLength = album_field("NAME").width + album_field("ALBUM").width;
  const std::vector<uint32_t> in_order =
      sort_keys(count, kLength, [&](uint32_t i) { return base + i * length + kFrom; });
  // The records lie far apart in this order: each is asked of the memory a few ahead of its use.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < in_order.size(); ++i) {
    if (i + kAhead < in_order.size()) {
      __builtin_prefetch(base + in_order[i + kAhead] * length);
      __builtin_prefetch(base + in_order[i + kAhead] * length + length - 1);
    }
    visit(decode_album(base + in_order[i] * length));
  }
  return damage;
}

}  // namespace kv
