// What stops a file operation: raised inside the keyed file manager, turned by the record
// operations into an error code (a full disk) or a fatal stop (everything else).
#pragma once

#include <string>
#include <utility>

namespace kv {

enum class FileFault {
  kOs,                 // the operating system reported `os_error`
  kNotDataFile,        // the stored description is not that of a data file
  kInvalidDataFile,    // "INVALID DATA FILE": a data file damaged
  kInvalidKeyFile,     // "INVALID KEY FILE": a key file damaged or not fitting its key
  kRecordDeclaration,  // "INVALID RECORD DECLARATION": record length or key count differs
  kNoMemory,           // "INSUFFICIENT MEMORY"
  kInUse,              // another writer has the file open; `detail` names it
  kBusy,               // the writer kept a reader waiting too long; `detail` names it
  kEarlierVersion,     // a file of an earlier format version: a salvage upgrades it
  kNewerVersion,       // a file a newer release wrote; `detail` says its version and ours
  kNotRegularFile,     // the name is a directory, a FIFO, a device or a link not followed; which
                       // one `os_error` tells (EISDIR, ENXIO, ELOOP)
};

// The manager's step messages, shown under the description of the fault.
namespace stage {
inline constexpr const char* kOpen = "ERROR IN OPEN";
inline constexpr const char* kOpenKeys = "ERROR IN OPNKEYS";
inline constexpr const char* kReadRecord = "ERROR IN READ I/O";
inline constexpr const char* kDeleteKey = "ERROR IN DELKEY ";
inline constexpr const char* kGetNode = "ERROR IN GETNODE";
inline constexpr const char* kPutNode = "ERROR IN PUTNODE";
inline constexpr const char* kClose = "ERROR IN CLOSE";
}  // namespace stage

struct FileError {
  FileFault fault = FileFault::kOs;
  int os_error = 0;   // read only for kOs
  std::string stage;  // empty: the message of the record operation that was running
  std::string path;
  std::string detail;  // for a verification of the files: what exactly is wrong
  // A change that could not be made durable and could not be taken back either: the disk may
  // hold it or not.
  bool outcome_unknown = false;
  // The operating system refused a write, a sync, a truncation, the making of a file or a
  // rename: what changes the disk (an open of a file that is there is none of these).
  bool writing = false;

  // The operating system reported `error` at `stage` on `path`.
  static FileError os(int error, std::string stage, std::string path, bool writing = false) {
    return {FileFault::kOs, error, std::move(stage), std::move(path), {}, false, writing};
  }
  // One of the manager's own faults, found at `stage` in `path` (both may be empty: the
  // operation's message, no file).
  static FileError of(FileFault fault, std::string stage = {}, std::string path = {},
                      std::string detail = {}) {
    return {fault, 0, std::move(stage), std::move(path), std::move(detail), false, false};
  }

  // No room for what is written: a full disk, a quota, the file-size limit (platform/os_error.h).
  bool is_file_space() const;
  // The operating system refused to write the file, for want of room or of permission: a
  // record operation refuses itself with code 5 "FILE SPACE NOT AVAILABLE" instead of stopping.
  bool refuses_write() const;
};

}  // namespace kv
