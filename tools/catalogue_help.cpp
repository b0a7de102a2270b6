#include "tools/catalogue_help.h"

#include <cerrno>

#include "data/declarations.h"
#include "data/help_file_text.h"
#include "engine/disk_file.h"
#include "engine/file_error.h"
#include "engine/file_names.h"

namespace kv::tool {
namespace {

// Every help file a release before this one wrote.
const std::string_view* const kEarlierTexts[] = {&kEarlierHelpFileText1, &kEarlierHelpFileText2};

// No help file of any release comes near this: a larger file is one of the user's.
constexpr size_t kLongestHelpFile = 64 * 1024;

enum class Found { kNothing, kText, kOther };

// The file under the help file's name: nothing there, its bytes, or something not to be read
// (a directory, a FIFO, a file too long or unreadable).
Found read_help_file(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                     std::string& text) {
  DiskFile file(io, device_errors, path);
  try {
    file.open(OpenMode::kReadOnly, stage::kOpen);
    const uint64_t size = file.size(stage::kOpen);
    if (size > kLongestHelpFile) return Found::kOther;
    text.resize(size);
    text.resize(file.read(0, text.data(), text.size(), stage::kOpen));
    return Found::kText;
  } catch (const FileError& e) {
    return e.fault == FileFault::kOs && e.os_error == ENOENT ? Found::kNothing : Found::kOther;
  }
}

void write_help_file(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                     const std::string& path) {
  const std::string pending = pending_path(path);
  io.remove(pending);
  {
    DiskFile file(io, device_errors, pending);
    file.open(OpenMode::kCreateNew, stage::kClose);
    file.write(0, kHelpFileText.data(), kHelpFileText.size(), stage::kClose);
    file.sync(stage::kClose);
    file.close(stage::kClose);
  }
  if (int error = io.rename(pending, path)) throw FileError::os(error, stage::kClose, path);
  io.sync_directory(directory.empty() ? "." : directory);
}

}  // namespace

bool written_by_an_earlier_release(std::string_view text) {
  for (const std::string_view* earlier : kEarlierTexts) {
    if (text == *earlier && text != kHelpFileText) return true;
  }
  return false;
}

std::optional<std::string> renew_help_file(FileIo& io, DeviceErrors& device_errors,
                                           const std::string& directory) {
  const std::string path = path_in(directory, kHelpFileName);
  std::string text;
  const Found found = read_help_file(io, device_errors, path, text);
  if (found == Found::kOther) return std::nullopt;
  if (found == Found::kText && !written_by_an_earlier_release(text)) return std::nullopt;
  write_help_file(io, device_errors, directory, path);
  return std::string(kHelpFileName) +
         (found == Found::kNothing ? ": missing; this release's help texts written"
                                   : ": the help texts of an earlier release, replaced by this "
                                     "release's");
}

}  // namespace kv::tool
