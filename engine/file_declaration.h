// A keyed file as a program declares it: the data file's name, its record length and its keys.
// A key's value is the concatenation of its components, stored so that plain unsigned byte
// order is the key order: a text component as its bytes, an integer with its sign bit turned
// over and the high byte first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/data_file.h"
#include "engine/key_index.h"

namespace kv {

struct KeyComponent {
  size_t offset;
  size_t width;
  bool is_integer;  // a 16-bit signed integer, low byte first in the record
};

struct KeyDeclaration {
  std::string name;
  std::vector<KeyComponent> components;
  KeyAttributes new_file_attributes;  // what a new key file of this key is given

  uint16_t length() const;
  std::string value(const std::vector<uint8_t>& record) const;
  // The value appended to `out`, for many entries built in one block.
  void append_value(const uint8_t* record, std::string& out) const;
  // Whether the `length()` bytes at `value` are the record's value.
  bool value_equals(const uint8_t* record, const uint8_t* value) const;
  // All text components blank and all integers zero.
  bool is_blank(const std::vector<uint8_t>& record) const;
};

struct FileDeclaration {
  std::string name;  // no drive or directory
  uint16_t record_length;
  // The version of the records' layout, the caller's own numbering from kFirstRecordLayout: one
  // higher with each change of the record, which the data file's header carries apart from its
  // own format version, so that only the files whose records changed are upgraded.
  uint16_t layout;
  std::vector<KeyDeclaration> keys;
  // The file beside the data file that slots which do not hold together are copied to before
  // anything writes over them (engine/set_aside.h).
  std::string set_aside_name;
  // The layouts before `layout` whose records the caller carries over, with their lengths.
  std::vector<EarlierShape> earlier = {};

  DataShape data_shape() const {
    return {record_length, layout, static_cast<uint16_t>(keys.size()), earlier};
  }
};

}  // namespace kv
