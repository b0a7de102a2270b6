#include "data/declarations.h"

#include <cstring>

#include "data/album_record.h"

namespace kv {

uint16_t KeyDeclaration::length() const {
  size_t total = 0;
  for (const auto& c : components) total += c.width;
  return static_cast<uint16_t>(total);
}

std::string KeyDeclaration::value(const std::vector<uint8_t>& record) const {
  std::string key;
  append_value(record.data(), key);
  return key;
}

void KeyDeclaration::append_value(const uint8_t* record, std::string& out) const {
  for (const auto& c : components) {
    if (c.is_integer) {
      uint16_t v = static_cast<uint16_t>(record[c.offset] | (record[c.offset + 1] << 8));
      v ^= 0x8000;
      out.push_back(static_cast<char>(v >> 8));
      out.push_back(static_cast<char>(v & 0xFF));
    } else {
      out.append(reinterpret_cast<const char*>(record + c.offset), c.width);
    }
  }
}

bool KeyDeclaration::value_equals(const uint8_t* record, const uint8_t* value) const {
  for (const auto& c : components) {
    if (c.is_integer) {
      const uint16_t v =
          static_cast<uint16_t>(record[c.offset] | (record[c.offset + 1] << 8)) ^ 0x8000;
      if (value[0] != (v >> 8) || value[1] != (v & 0xFF)) return false;
      value += 2;
    } else {
      if (std::memcmp(record + c.offset, value, c.width) != 0) return false;
      value += c.width;
    }
  }
  return true;
}

bool KeyDeclaration::is_blank(const std::vector<uint8_t>& record) const {
  for (const auto& c : components) {
    for (size_t i = 0; i < c.width; ++i) {
      uint8_t b = record[c.offset + i];
      if (c.is_integer ? b != 0 : b != ' ') return false;
    }
  }
  return true;
}

const FileDeclaration& album_file_declaration() {
  using namespace album_layout;
  static const FileDeclaration declaration{
      "KVTRACK.DAT",
      AlbumRecord::kLength,
      {KeyDeclaration{"TAPEKEY", {{kTapenum, 2, true}}, KeyAttributes{false, false}},
       KeyDeclaration{
           "NAMEKEY", {{kName, 30, false}, {kAlbum, 30, false}}, KeyAttributes{true, false}}}};
  return declaration;
}

const FileDeclaration& control_file_declaration() {
  static const FileDeclaration declaration{"CONTROL.DAT", ControlRecord::kLength, {}};
  return declaration;
}

std::string key_file_name(const std::string& data_file_name, int position) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  size_t dot = data_file_name.find_last_of('.');
  size_t slash = data_file_name.find_last_of('/');
  std::string base = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                         ? data_file_name
                         : data_file_name.substr(0, dot);
  std::string name = base + ".K";
  name.push_back(kDigits[(position / 36) % 36]);
  name.push_back(kDigits[position % 36]);
  return name;
}

std::string path_in(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string pending_path(const std::string& path) {
  return path + ".NEW";
}

}  // namespace kv
