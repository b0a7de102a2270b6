#include "engine/file_declaration.h"

#include <cstring>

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

}  // namespace kv
