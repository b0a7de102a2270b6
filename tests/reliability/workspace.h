// Shared by the tests that run the programs as the user does: the workspace of every such test
// (tests/support/workspace.h), and albums as an import file.
#pragma once

#include <string>
#include <vector>

#include "data/album_record.h"
#include "tests/support/csv_rows.h"
#include "tests/support/workspace.h"

namespace kv::reliability {

using testing::Workspace;
inline const std::string kBin = testing::kBinaryDir;
inline const std::string kCsvHeader = testing::csv_header("\r\n");

// The albums as the rows of an import file, the header line first.
inline std::string csv_of(const std::vector<AlbumRecord>& albums) {
  return kCsvHeader + testing::csv_rows(albums, "\r\n");
}

}  // namespace kv::reliability
