/*
 * Rewrites a data file of an older record layout as a new file in the current one and swaps it in
 * by a rename. The layout number in the old header picks the field list to read by, each slot is
 * converted field by field, and the new file is filled in one batch and closed before it takes the
 * old name. Until that rename the old file keeps its path, and a pending file left by a run cut
 * short is removed by the next.
 */
#include "data/record_carry_over.h"

#include <algorithm>
#include <cstring>

#include "data/declarations.h"
#include "engine/data_file.h"
#include "engine/file_error.h"

namespace kv {
namespace {

const AlbumField* same_field(const RecordLayout& layout, const AlbumField& field) {
  for (const AlbumField& f : layout.fields) {
    // A field whose kind changed counts as missing, so the bytes of a number never end up in a
    // text of the same name.
    if (std::string_view(f.name) == field.name && f.kind == field.kind) return &f;
  }
  return nullptr;
}

const RecordLayout* layout_of_version(std::span<const RecordLayout> layouts, uint16_t version) {
  for (const RecordLayout& layout : layouts) {
    if (layout.version == version) return &layout;
  }
  return nullptr;
}

}  // namespace

std::vector<uint8_t> carried_over(const RecordLayout& from, const RecordLayout& to,
                                  const uint8_t* record) {
  std::vector<uint8_t> out(to.length, 0);
  for (const AlbumField& f : to.fields) {
    uint8_t* at = out.data() + f.offset;
    if (f.kind == FieldKind::kText) std::fill(at, at + f.width, ' ');
    if (const AlbumField* old = same_field(from, f)) {
      // The narrower width bounds the copy: a text of 30 going to 40 keeps 10 blanks at its end,
      // one going to 20 loses its last 10 bytes.
      std::memcpy(at, record + old->offset, std::min(f.width, old->width));
    }
  }
  return out;
}

std::optional<RecordLayout> carry_over_records(FileIo& io, DeviceErrors& device_errors,
                                               const std::string& path, uint16_t key_count,
                                               std::span<const RecordLayout> earlier,
                                               const RecordLayout& to) {
  const std::optional<DataFileHeader> header = whole_header(io, device_errors, path);
  if (!header || header->layout == to.version) return std::nullopt;
  const RecordLayout* from = layout_of_version(earlier, header->layout);
  if (!from) return std::nullopt;  // not a layout this program knows: the open refuses it
  DataFile old(io, device_errors, path, {from->length, from->version, key_count}, kSetAsideName,
               DataOpen::kSalvage);
  ReadersHeldOut carrying(old, stage::kOpen);
  const std::string pending = pending_path(path);
  io.remove(pending);  // left by a carry-over cut short
  const DataShape shape{to.length, to.version, key_count};
  DataFile::create(io, device_errors, pending, shape, old.identity(), {path});
  {
    DataFile fresh(io, device_errors, pending, shape, kSetAsideName);
    std::vector<uint8_t> record;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> deleted;
    fresh.begin_batch(stage::kOpen);
    // Each slot is added whatever its status, because skipping one would shift the numbers of the
    // records after it.
    for (uint32_t n = 1; n <= old.held(); ++n) {
      const SlotStatus status = old.read(n, record);
      std::vector<uint8_t> now = carried_over(*from, to, record.data());
      fresh.add_to_batch(now, stage::kOpen);
      if (status != SlotStatus::kLive) deleted.emplace_back(n, std::move(now));
    }
    fresh.commit_batch(stage::kOpen);
    // Deletions wait for the commit, when the slots they mark are in the file.
    for (const auto& [n, bytes] : deleted) fresh.mark_deleted(n, bytes, stage::kOpen);
    fresh.close(true);
  }
  if (int error = io.rename(pending, path)) throw FileError::os(error, stage::kOpen, path, true);
  // Syncing the directory makes the rename itself last through a power cut.
  io.sync_directory(directory_of(path));
  old.close_quietly();  // the old file is gone; nothing of it is written again
  return *from;
}

}  // namespace kv
