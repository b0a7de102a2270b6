/*
 * Builds and checks key values straight from a record's bytes. append_value is the one encoder,
 * and value_equals walks the components in the same order, so a stored value can be compared
 * without building a new one. Both must keep the same layout, or stored keys stop matching their
 * records.
 */
#include "engine/file_declaration.h"

#include <cstring>

#include "engine/bytes.h"

namespace kv {
namespace {

int16_t integer_at(const uint8_t* record, const KeyComponent& c) {
  return static_cast<int16_t>(bytes::get16(record + c.offset));
}

}  // namespace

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
      uint8_t ordered[2];
      // With the sign bit turned over, -1 becomes 7F FF and 1 becomes 80 01, so bytes sort as the
      // numbers do. Two bytes are written whatever the width says, so an integer's width must be 2
      // for length() to agree.
      bytes::put16_ordered(ordered, integer_at(record, c));
      out.append(reinterpret_cast<const char*>(ordered), sizeof ordered);
    } else {
      out.append(reinterpret_cast<const char*>(record + c.offset), c.width);
    }
  }
}

bool KeyDeclaration::value_equals(const uint8_t* record, const uint8_t* value) const {
  for (const auto& c : components) {
    if (c.is_integer) {
      if (bytes::get16_ordered(value) != integer_at(record, c)) return false;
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
