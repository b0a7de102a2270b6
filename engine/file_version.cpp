/*
 * Tells from the first 64 bytes whether a data or key file comes from a newer release, and refuses
 * it if so. refuse_newer_version reads the header through a read-only open of its own, and
 * newer_version_of judges it.
 */
#include "engine/file_version.h"

#include <array>

#include "engine/data_file.h"
#include "engine/key_file.h"

namespace kv {

std::optional<std::string> newer_version_of(const uint8_t* header, uint16_t layout) {
  DataFileHeader data;
  const FrameState data_state = data.decode(header);
  if (data_state == FrameState::kNewer) {
    return newer_version_detail(data.version, kDataFileVersion);
  }
  // The layout is compared only in a whole header, because decode does not vouch for the fields of
  // any other.
  if (data_state == FrameState::kWhole && data.layout > layout) {
    return newer_layout_detail(data.layout, layout);
  }
  // A data file's header fails the test of the key file magic here, so trying both kinds in turn
  // cannot confuse them.
  if (read_frame(header, KeyFileHeader::kMagic, kKeyFileVersion) == FrameState::kNewer) {
    return newer_version_detail(frame_version(header), kKeyFileVersion);
  }
  return std::nullopt;
}

void refuse_newer_version(FileIo& io, DeviceErrors& device_errors, const std::string& path,
                          uint16_t layout, const char* stage) {
  std::array<uint8_t, kHeaderBytes> header{};
  size_t got = 0;
  try {
    DiskFile file(io, device_errors, path);
    file.open(OpenMode::kReadOnly, stage);
    got = file.read(0, header.data(), header.size(), stage);
    file.close_quietly();
  } catch (const FileError&) {
    return;  // the file's own open tells what stands in its place
  }
  if (got < header.size()) return;
  if (std::optional<std::string> newer = newer_version_of(header.data(), layout)) {
    throw FileError::of(FileFault::kNewerVersion, stage, path, *newer);
  }
}

}  // namespace kv
