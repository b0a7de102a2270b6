/*
 * Turns slots of raw bytes into one readable text entry and adds it to a file in the data file's
 * directory. The whole entry is built in memory before that file is opened, then goes out in a
 * single write. The functions share no state: the path, the slots and the time are passed in.
 */
#include "engine/set_aside.h"

#include <cstdio>

#include "platform/cp437.h"

namespace kv {
namespace {

constexpr size_t kBytesPerLine = 16;

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dump_line(const std::string& bytes, size_t at) {
  char hex[24];
  std::snprintf(hex, sizeof hex, "  %04zx ", at);
  std::string line = hex;
  std::string text;
  for (size_t i = at; i < at + kBytesPerLine; ++i) {
    // A short last line is padded with three blanks for each missing byte, so its text column
    // still lines up: 20 bytes give a second line, 0010, with 4 bytes and 12 pads.
    if (i >= bytes.size()) {
      line += "   ";
      continue;
    }
    auto byte = static_cast<unsigned char>(bytes[i]);
    std::snprintf(hex, sizeof hex, " %02X", byte);
    line += hex;
    text += cp437::is_control(byte) ? "." : cp437::glyph_utf8(byte);
  }
  return line + "  " + text + "\n";
}

}  // namespace

std::string set_aside_path(const std::string& data_path, const std::string& set_aside_name) {
  size_t slash = data_path.find_last_of('/');
  return slash == std::string::npos ? set_aside_name
                                    : data_path.substr(0, slash + 1) + set_aside_name;
}

std::string set_aside_text(const std::string& data_name, const std::vector<SetAsideSlot>& slots,
                           std::time_t when) {
  // Stays as the stamp when the local time cannot be had.
  char stamp[32] = "0000-00-00 00:00:00";
  std::tm local{};
  if (localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string text = std::string("*** ") + stamp + " " + data_name + ": " +
                     std::to_string(slots.size()) + (slots.size() == 1 ? " slot" : " slots") +
                     " set aside\n";
  for (const auto& s : slots) {
    text += "slot " + std::to_string(s.slot) + " at byte " + std::to_string(s.offset) + ", " +
            std::to_string(s.bytes.size()) + " bytes:\n";
    for (size_t at = 0; at < s.bytes.size(); at += kBytesPerLine) text += dump_line(s.bytes, at);
  }
  return text + "\n";
}

void append_set_aside(FileIo& io, DeviceErrors& device_errors, const std::string& data_path,
                      const std::string& set_aside_name, const std::vector<SetAsideSlot>& slots) {
  // With no slots the file is neither opened nor created.
  if (slots.empty()) return;
  const std::string text = set_aside_text(base_name(data_path), slots, std::time(nullptr));
  DiskFile file(io, device_errors, set_aside_path(data_path, set_aside_name));
  file.open_or_create_like(data_path, stage::kOpen);
  // Writing from the present end keeps the entries of earlier runs.
  uint64_t end = file.size(stage::kOpen);
  file.write(end, text.data(), text.size(), stage::kOpen);
  file.sync(stage::kOpen);
  file.close(stage::kClose);
}

}  // namespace kv
