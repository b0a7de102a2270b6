// The one table of the operating system's errors (platform/os_error.h), held to what the system
// does with each: every row injected where the catalogue is opened and where an ADD writes its
// album, and the stop, the prompt or the refusal that follows compared with the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "data/error_log.h"
#include "platform/os_error.h"
#include "tests/support/catalogue_fixture.h"

namespace kv {
namespace {

using testing::album;
using testing::RecordingFatalStop;
using testing::RetryingDeviceErrors;
constexpr auto kAlbum = DataFileId::kAlbum;

std::span<const OsError> rows() {
  return {kOsErrors, kOsErrorCount};
}

bool holds_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What a stop names first: the row's words, but "FILE SPACE NOT AVAILABLE" for want of room, as
// the record operations' code says it.
std::string first_line_of(const OsError& row) {
  return row.fault == OsFault::kNoSpace ? "FILE SPACE NOT AVAILABLE" : row.description;
}

TEST(OsErrorTable, AtTheOpenEveryErrorButADiskFaultStopsTheRunWithItsWords) {
  for (const OsError& row : rows()) {
    SCOPED_TRACE(std::string(row.description) + " (" + std::strerror(row.error) + ")");
    MemoryFileIo io;
    testing::create_catalogue(io);
    io.inject({MemoryFileIo::Call::kOpen, "KVTRACK.DAT", 0, 1, row.error});
    RecordingFatalStop fatal;
    RetryingDeviceErrors device;
    Catalogue c(io, "", fatal, device);
    fatal.catalogue = &c;
    int code = -1;
    try {
      code = c.SET(KeyId::kNAMEKEY);
    } catch (const ProgramEnd&) {
    }
    if (row.fault == OsFault::kDisk) {
      EXPECT_EQ(device.faults.size(), 1u) << "asked RETRY or ABORT";
      EXPECT_EQ(code, 0) << "and RETRY opened the file";
      EXPECT_TRUE(fatal.stops.empty());
      continue;
    }
    EXPECT_TRUE(device.faults.empty());
    ASSERT_EQ(fatal.stops.size(), 1u);
    const std::vector<std::string>& lines = fatal.stops[0].lines;
    EXPECT_EQ(lines.at(0), first_line_of(row));
    if (row.error != ENOMEM) {  // the manager's own fault: no DOS line
      EXPECT_TRUE(holds_line(lines, std::string("DOS ERROR: ") + row.description)) << lines.at(2);
    }
  }
}

// A write refused for want of room or of permission refuses the ADD with code 5, leaves nothing
// of the album and writes the cause to the error log; a disk fault asks first; anything else
// stops.
TEST(OsErrorTable, AtAWriteOfAnAddEachErrorIsRefusedAskedOrAStopAsItsRowSays) {
  for (const OsError& row : rows()) {
    SCOPED_TRACE(std::string(row.description) + " (" + std::strerror(row.error) + ")");
    MemoryFileIo io;
    testing::create_catalogue(io);
    RecordingFatalStop fatal;
    RetryingDeviceErrors device;
    Catalogue c(io, "", fatal, device);
    fatal.catalogue = &c;
    c.album = album(1, "FIRST");
    ASSERT_EQ(c.ADD(kAlbum), 0);
    io.inject({MemoryFileIo::Call::kWrite, "KVTRACK.DAT", 0, 1, row.error});
    c.album = album(2, "SECOND");
    int code = -1;
    try {
      code = c.ADD(kAlbum);
    } catch (const ProgramEnd&) {
    }
    switch (row.fault) {
      case OsFault::kDisk:
        EXPECT_EQ(device.faults.size(), 1u);
        EXPECT_EQ(code, 0);
        break;
      case OsFault::kNoSpace:
      case OsFault::kNoPermission: {
        EXPECT_EQ(code, err::kFileSpace);
        EXPECT_EQ(c.last_error(), "FILE SPACE NOT AVAILABLE");
        EXPECT_EQ(c.GET(kAlbum, 2), err::kRecordNotFound) << "refused, yet stored";
        const std::string log = io.file(kErrorLogName).value_or("");
        EXPECT_NE(log.find(std::string(" OPERATION REFUSED\nFILE SPACE NOT AVAILABLE\n"
                                       "FILE SYSTEM ERROR IN ADD\nDOS ERROR: ") +
                           row.description + "\nKVTRACK.DAT\n"),
                  std::string::npos)
            << log;
        break;
      }
      case OsFault::kOther:
        ASSERT_EQ(fatal.stops.size(), 1u);
        EXPECT_EQ(fatal.stops[0].lines.at(0), row.description);
        break;
    }
    EXPECT_EQ(fatal.stops.empty(), row.fault != OsFault::kOther);
    EXPECT_EQ(device.faults.empty(), row.fault != OsFault::kDisk);
  }
}

// A row that names a write refused has kvtrack-util's words for it, and no two kinds share one.
TEST(OsErrorTable, EveryRefusalOfAWriteHasWordsOfItsKindOnly) {
  for (const OsError& row : rows()) {
    const bool refusal = row.fault == OsFault::kNoSpace || row.fault == OsFault::kNoPermission;
    EXPECT_EQ(row.words != nullptr, refusal) << row.description;
    for (const OsError& other : rows()) {
      if (row.words && other.words && other.fault != row.fault) {
        EXPECT_STRNE(row.words, other.words);
      }
    }
    EXPECT_EQ(os_error(row.error), &row) << "one row an error";
  }
  EXPECT_EQ(os_error_description(EXDEV), "INVALID CROSS-DEVICE LINK");  // the system's own words
  EXPECT_EQ(os_fault(EXDEV), OsFault::kOther);
}

}  // namespace
}  // namespace kv
