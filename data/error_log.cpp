#include "data/error_log.h"

#include <cerrno>

#include "data/declarations.h"

namespace kv {

bool append_error_log(FileIo& io, const std::string& directory,
                      const std::vector<std::string>& lines, std::time_t when, const char* what) {
  char stamp[32] = "0000-00-00 00:00:00";
  std::tm local{};
  if (localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string text = std::string("*** ") + stamp + " " + what + "\n";
  for (const auto& line : lines) text += line + "\n";
  text += "\n";

  // The catalogue's directory may be one that others write to: a link planted as the log is
  // not followed, and the stop goes on without its log. A log made now is shared as the album
  // file is (its mode and group).
  const std::string path = path_in(directory, kErrorLogName);
  int handle = -1;
  int error = io.open(path, OpenMode::kCreateNew, handle);
  if (error == 0) {
    io.take_mode_of(handle, path_in(directory, album_file_declaration().name));
  } else if (error != EEXIST || io.open(path, OpenMode::kCreateOrOpenNoFollow, handle) != 0) {
    return false;
  }
  uint64_t size = 0;
  bool ok = io.size(handle, size) == 0;
  if (ok) {
    IoResult r = io.write_at(handle, size, text.data(), text.size());
    ok = r.error == 0 && r.bytes == text.size();
  }
  ok = io.sync(handle) == 0 && ok;
  return io.close(handle) == 0 && ok;
}

bool append_error_log(const std::string& directory, const std::vector<std::string>& lines) {
  return append_error_log(system_file_io(), directory, lines, std::time(nullptr));
}

}  // namespace kv
