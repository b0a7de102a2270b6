// Album records of an earlier layout carried over to the current one: the upgrade of a data file
// whose version changed the record's fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/album_record.h"
#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

// The record in `to`'s layout: each field that `from` has too (by name, of the same kind) keeps
// its value, a text cut or filled with blanks to its new width; a field new in `to` is blank, a
// number 0.
std::vector<uint8_t> carried_over(const RecordLayout& from, const RecordLayout& to,
                                  const uint8_t* record);

// When the data file at `path` has a whole header and records of one of `earlier`'s layouts (told
// by the layout version its header carries), it is salvaged in that layout (damaged slots set
// aside), written anew in `to`'s under a temporary name with every record under its own number,
// deleted ones still deleted, and renamed over the old file; the key files are then out of date,
// for the caller to rebuild. Gives the layout the records were carried over from, or nothing when
// the file was left as it was.
std::optional<RecordLayout> carry_over_records(FileIo& io, DeviceErrors& device_errors,
                                               const std::string& path, uint16_t key_count,
                                               std::span<const RecordLayout> earlier,
                                               const RecordLayout& to);

}  // namespace kv
