#include "data/fatal_stop_lines.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace kv {
namespace {

struct ErrnoText {
  int error;
  const char* text;
};

constexpr ErrnoText kErrnoTexts[] = {
    {ENOENT, "FILE NOT FOUND"},         {ENOTDIR, "PATH NOT FOUND"},
    {ENAMETOOLONG, "PATH NOT FOUND"},   {ELOOP, "PATH NOT FOUND"},
    {EMFILE, "TOO MANY OPEN FILES"},    {ENFILE, "TOO MANY OPEN FILES"},
    {EACCES, "ACCESS DENIED"},          {EPERM, "ACCESS DENIED"},
    {EROFS, "ACCESS DENIED"},           {EISDIR, "ACCESS DENIED"},
    {ENOMEM, "INSUFFICIENT MEMORY"},    {EBADF, "INVALID HANDLE"},
    {EIO, "GENERAL FAILURE"},           {ENOSPC, "DISK FULL"},
    {EDQUOT, "DISK QUOTA EXCEEDED"},    {EFBIG, "FILE TOO LARGE"},
    {EWOULDBLOCK, "SHARING VIOLATION"}, {EBUSY, "SHARING VIOLATION"},
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string parent_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

const char* fault_text(FileFault fault) {
  switch (fault) {
    case FileFault::kNotDataFile:
      return "FILE IS NOT A VALID KIVOTRACK DATA FILE";
    case FileFault::kInvalidDataFile:
      return "INVALID DATA FILE";
    case FileFault::kInvalidKeyFile:
      return "INVALID KEY FILE";
    case FileFault::kRecordDeclaration:
      return "INVALID RECORD DECLARATION";
    case FileFault::kNoMemory:
      return "INSUFFICIENT MEMORY";
    case FileFault::kInUse:
    case FileFault::kBusy:
      return "SHARING VIOLATION";
    case FileFault::kEarlierVersion:
      return "CATALOGUE FILE OF AN EARLIER VERSION";
    case FileFault::kOs:
      break;
  }
  return "";
}

}  // namespace

std::string os_error_description(int error) {
  for (const auto& entry : kErrnoTexts) {
    if (entry.error == error) return entry.text;
  }
  return upper(std::strerror(error));
}

std::vector<std::string> fatal_stop_lines(const FileError& error,
                                          const std::string& operation_message, FileIo& io) {
  std::vector<std::string> lines;
  const std::string step = error.stage.empty() ? operation_message : error.stage;
  if (error.fault == FileFault::kOs) {
    std::string description = os_error_description(error.os_error);
    bool not_found = error.os_error == ENOENT || error.os_error == ENOTDIR;
    if (error.os_error == ENOENT && !io.is_directory(parent_of(error.path))) {
      description = "PATH NOT FOUND";
    }
    if (error.is_file_space()) {
      lines.push_back("FILE SPACE NOT AVAILABLE");
    } else {
      lines.push_back(description);
    }
    // A data file that is not there is named by its full path instead of the step.
    lines.push_back(not_found && step == stage::kOpen ? io.full_path(error.path) : step);
    lines.push_back("DOS ERROR: " + description);
    return lines;
  }
  lines.push_back(fault_text(error.fault));
  lines.push_back(step);
  if (error.fault == FileFault::kInvalidKeyFile) {
    lines.push_back("TO REBUILD THE KEY FILES RUN: kvtrack-util repair");
  }
  if (error.fault == FileFault::kInvalidDataFile) {
    lines.push_back("TO SALVAGE THE ALBUMS RUN: kvtrack-util repair");
  }
  if (error.fault == FileFault::kEarlierVersion) {
    lines.push_back("TO UPGRADE THE CATALOGUE RUN: kvtrack-util repair");
  }
  if (error.fault == FileFault::kInUse || error.fault == FileFault::kBusy) {
    lines.push_back("DOS ERROR: SHARING VIOLATION");
    lines.push_back(error.fault == FileFault::kInUse
                        ? "THE FILE IS IN USE BY ANOTHER KIVOTRACK PROGRAM:"
                        : "THE FILE IS BEING CHANGED BY ANOTHER KIVOTRACK PROGRAM:");
    lines.push_back(io.full_path(error.path));
    if (!error.detail.empty()) lines.push_back(upper(error.detail));
  }
  return lines;
}
}  // namespace kv
