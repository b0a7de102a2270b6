/*
 * Builds and checks the frame that data file and key file headers share. A header is written by
 * start_frame, then the caller's fields, then seal_frame; a field changed after the seal makes
 * read_frame report damage.
 */
#include "engine/file_header.h"

#include <cstring>

#include "engine/bytes.h"
#include "engine/crc32.h"

namespace kv {

void start_frame(uint8_t* header, const uint8_t (&magic)[8], uint16_t version) {
  std::memset(header, 0, kHeaderBytes);
  std::memcpy(header + frame::kMagic, magic, sizeof magic);
  bytes::put16(header + frame::kVersion, version);
}

void seal_frame(uint8_t* header) {
  // The checksum covers bytes 0 to 59 and stops short of its own four bytes, so sealing the same
  // fields again gives the same result.
  bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
}

FrameState read_frame(const uint8_t* header, const uint8_t (&magic)[8], uint16_t known) {
  if (std::memcmp(header + frame::kMagic, magic, sizeof magic) != 0) return FrameState::kNotOurs;
  // The version is looked at only once the checksum holds, so a damaged version field is not
  // mistaken for a newer file.
  if (bytes::get32(header + frame::kCrc) != crc32(header, frame::kCrc)) return FrameState::kDamaged;
  return frame_version(header) > known ? FrameState::kNewer : FrameState::kWhole;
}

std::string newer_version_detail(uint16_t found, uint16_t known) {
  return "file version " + std::to_string(found) + "; this program reads up to " +
         std::to_string(known);
}

std::string newer_layout_detail(uint16_t found, uint16_t known) {
  return "record layout " + std::to_string(found) + "; this program reads up to " +
         std::to_string(known);
}

uint16_t frame_version(const uint8_t* header) {
  return bytes::get16(header + frame::kVersion);
}

}  // namespace kv
