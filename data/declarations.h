// The files of the catalogue as the program declares them: names, record lengths and keys, and
// the name of the form's help file beside them.
// A key's value is the concatenation of its components, stored so that plain unsigned byte
// order is the key order: a text component as its bytes, an integer with its sign bit turned
// over and the high byte first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/key_index.h"

namespace kv {

struct KeyComponent {
  size_t offset;
  size_t width;
  bool is_integer;  // a 16-bit signed integer, low byte first in the record
};

struct KeyDeclaration {
  std::string name;
  std::vector<KeyComponent> components;
  KeyAttributes new_file_attributes;  // what kvtrack-util init gives a new key file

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
  std::vector<KeyDeclaration> keys;
};

const FileDeclaration& album_file_declaration();    // KVTRACK.DAT with TAPEKEY and NAMEKEY
const FileDeclaration& control_file_declaration();  // CONTROL.DAT, no keys

// The help texts of the album form, in the catalogue's directory; kvtrack-util init gives a new
// catalogue its copy.
inline constexpr const char* kHelpFileName = "KVTRACK.HLP";

// A key file's name: the data file's name with its extension replaced by "K" and the key's
// position (from 1) as two base-36 digits.
std::string key_file_name(const std::string& data_file_name, int position);

// The name of `name` inside `directory`.
std::string path_in(const std::string& directory, const std::string& name);
// The directory of a path: what stands before its last '/', empty when there is none.
std::string directory_of(const std::string& path);

// The name a file is written under until a rename puts it in place whole: its own with ".NEW"
// added.
std::string pending_path(const std::string& path);

}  // namespace kv
