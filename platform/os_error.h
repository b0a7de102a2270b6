// What the system makes of an error the operating system reports: the one table that the stop
// window's words, kvtrack-util's words and the way a run goes on are all taken from, so that no
// fault is ever told as another (a directory that may not be written to as a full disk, say).
#pragma once

#include <string>

namespace kv {

// How a run goes on after the error.
enum class OsFault {
  kDisk,          // the disk device itself: the device-error prompt asks RETRY or ABORT
  kNoSpace,       // no room for what is written: a full disk, a quota, the file-size limit
  kNoPermission,  // this user may not write or make the file, or the file system is read-only
  kOther,         // anything else: the run stops, naming it
};

struct OsError {
  int error;
  const char* description;  // the stop window's words, as DOS put them ("ACCESS DENIED")
  // kvtrack-util's own words for the faults that must never pass for one another (the write
  // refused for want of room or of permission); nothing for the others.
  const char* words;
  OsFault fault;
};

// Every error the system has words of its own for.
extern const OsError kOsErrors[];
extern const size_t kOsErrorCount;

// The row of `error`, or nothing when the table has none.
const OsError* os_error(int error);
// How the run goes on after `error`: kOther for an error the table does not have.
OsFault os_fault(int error);
// The stop window's words for `error`: the table's, else the system's own text in capitals.
std::string os_error_description(int error);
// kvtrack-util's words for a write refused for want of room or of permission ("permission
// denied"); empty for every other error.
std::string os_error_words(int error);

}  // namespace kv
