/*
 * Turns a failure of the file manager into the lines shown when the program stops. An error of the
 * operating system is described from its error number, and any other fault from a fixed text
 * followed by advice and the file's path. Nothing is written here; the FileIo is only asked for
 * full paths and whether a directory exists.
 */
#include "data/fatal_stop_lines.h"

#include <cctype>
#include <cerrno>

#include "platform/os_error.h"

namespace kv {
namespace {

constexpr const char* kOutcomeUnknown =
    "IT IS NOT KNOWN WHETHER THE CHANGE WAS MADE: RUN kvtrack-util check";

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The root keeps its slash: "/KVTRACK.DAT" gives "/", while "cat/KVTRACK.DAT" gives "cat". A name
// without a slash gives an empty string.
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
    case FileFault::kNewerVersion:
      return "CATALOGUE FILE OF A NEWER VERSION";
    case FileFault::kNotRegularFile:
      return "ACCESS DENIED";
    // fatal_stop_lines describes this fault from its error number and returns before asking for a
    // text here.
    case FileFault::kOs:
      break;
  }
  return "";
}

// What stands under a file's name, for a name that is not a regular file.
const char* not_a_file(int os_error) {
  switch (os_error) {
    case EISDIR:
      return "THIS NAME IS A DIRECTORY, NOT A FILE:";
    case ELOOP:
      return "THIS NAME IS A SYMBOLIC LINK, WHICH IS NOT FOLLOWED:";
    default:
      return "THIS NAME IS A FIFO OR A DEVICE, NOT A FILE:";
  }
}

// The lines that follow the description and the step: what the user can do, and the file.
void closing_lines(const FileError& error, FileIo& io, std::vector<std::string>& lines) {
  switch (error.fault) {
    case FileFault::kInvalidKeyFile:
      lines.push_back("TO REBUILD THE KEY FILES RUN: kvtrack-util repair");
      break;
    case FileFault::kInvalidDataFile:
      lines.push_back("TO SALVAGE THE ALBUMS RUN: kvtrack-util repair");
      break;
    case FileFault::kEarlierVersion:
      lines.push_back("TO UPGRADE THE CATALOGUE RUN: kvtrack-util repair");
      break;
    case FileFault::kNewerVersion:
      // The detail completes the sentence: "record layout 2; this program reads up to 1" is shown
      // in capitals between the brackets.
      lines.push_back("WRITTEN BY A NEWER KIVOTRACK (" + upper(error.detail) + ")");
      break;
    case FileFault::kInUse:
    case FileFault::kBusy:
      lines.push_back("DOS ERROR: SHARING VIOLATION");
      lines.push_back(error.fault == FileFault::kInUse
                          ? "THE FILE IS IN USE BY ANOTHER KIVOTRACK PROGRAM:"
                          : "THE FILE IS BEING CHANGED BY ANOTHER KIVOTRACK PROGRAM:");
      break;
    case FileFault::kNotRegularFile:
      lines.push_back("DOS ERROR: ACCESS DENIED");
      lines.push_back(not_a_file(error.os_error));
      break;
    default:
      break;
  }
  // The advice comes before the path because several of its lines end in a colon that introduces
  // it.
  if (error.outcome_unknown) lines.push_back(kOutcomeUnknown);
  if (!error.path.empty()) lines.push_back(io.full_path(error.path));
  // Who has the file: "KVTRACK (PROCESS 4242)".
  const bool shared = error.fault == FileFault::kInUse || error.fault == FileFault::kBusy;
  if (shared) lines.push_back(upper(holder_named(error.detail)));
}

}  // namespace

std::string holder_named(const std::string& writer) {
  return writer.empty() ? "another KIVOTRACK program" : writer;
}

std::vector<std::string> fatal_stop_lines(const FileError& error,
                                          const std::string& operation_message, FileIo& io) {
  std::vector<std::string> lines;
  const std::string step = error.stage.empty() ? operation_message : error.stage;
  if (error.fault == FileFault::kOs) {
    std::string description = os_error_description(error.os_error);
    bool not_found = error.os_error == ENOENT || error.os_error == ENOTDIR;
    // ENOENT alone does not tell a missing file from a missing directory, so the parent is looked
    // up: if "cat" is not a directory, "cat/KVTRACK.DAT" is reported as PATH NOT FOUND.
    if (error.os_error == ENOENT && !io.is_directory(parent_of(error.path))) {
      description = "PATH NOT FOUND";
    }
    // Only the first line changes for a lack of file space; the DOS ERROR line below still gives
    // the system's own description.
    if (error.is_file_space()) {
      lines.push_back("FILE SPACE NOT AVAILABLE");
    } else {
      lines.push_back(description);
    }
    // A data file that is not there is named by its full path instead of the step.
    const bool path_as_step = not_found && step == stage::kOpen;
    lines.push_back(path_as_step ? io.full_path(error.path) : step);
    lines.push_back("DOS ERROR: " + description);
    if (error.outcome_unknown) lines.push_back(kOutcomeUnknown);
    if (!path_as_step && !error.path.empty()) lines.push_back(io.full_path(error.path));
    return lines;
  }
  lines.push_back(fault_text(error.fault));
  lines.push_back(step);
  closing_lines(error, io, lines);
  return lines;
}
}  // namespace kv
