// Album records as CSV rows: the header line, and one row to and from one record, with the text
// fields turned between UTF-8 and code page 437.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/album_record.h"

namespace kv {

inline constexpr const char* kAlbumCsvHeader = "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER";
std::vector<std::string> album_csv_header_fields();

struct AlbumRow {
  AlbumRecord record;
  bool tape_given = false;  // false: TAPENUM was empty and takes the next number
};

// The row as a record, or the reason it does not fit ("NAME is too long ...").
std::optional<AlbumRow> album_from_csv(const std::vector<std::string>& fields,
                                       std::string& problem);
std::vector<std::string> album_to_csv(const AlbumRecord& record);

}  // namespace kv
