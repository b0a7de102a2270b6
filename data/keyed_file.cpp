/*
 * Joins one data file with the key files that index it. The constructor sets up the data file and
 * leaves each key slot empty; key() fills a slot on first use, and entry_for and open_all_keys go
 * through it. The data file is the authority: a key file not marked clean, or with another
 * generation, is built again from a scan of the records. close() ends the key files first and the
 * data file last.
 */
#include "data/keyed_file.h"

#include <algorithm>

namespace kv {

void KeyedFile::create(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                       const FileDeclaration& declaration) {
  DataFile::create(io, device_errors, path_in(directory, declaration.name),
                   declaration.record_length, static_cast<uint16_t>(declaration.keys.size()));
  // Key files are numbered from 1 while the declaration counts from 0, so keys[0] gets number 1;
  // key_path applies the same shift.
  for (size_t i = 0; i < declaration.keys.size(); ++i) {
    const KeyDeclaration& key = declaration.keys[i];
    KeyFile::create(io, device_errors,
                    path_in(directory, key_file_name(declaration.name, static_cast<int>(i) + 1)),
                    key.length(), key.new_file_attributes, 1);
  }
}

KeyedFile::KeyedFile(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                     const FileDeclaration& declaration)
    : io_(io),
      device_errors_(device_errors),
      directory_(directory),
      declaration_(declaration),
      data_(std::make_unique<DataFile>(io, device_errors, path_in(directory, declaration.name),
                                       declaration.record_length,
                                       static_cast<uint16_t>(declaration.keys.size()))),
      keys_(declaration.keys.size()),
      rebuilt_(declaration.keys.size(), false) {}

KeyedFile::~KeyedFile() = default;

std::string KeyedFile::key_path(size_t index) const {
  return path_in(directory_, key_file_name(declaration_.name, static_cast<int>(index) + 1));
}

KeyFile& KeyedFile::key(size_t index) {
  if (keys_[index]) return *keys_[index];
  auto file = std::make_unique<KeyFile>(io_, device_errors_, key_path(index));
  const KeyFileHeader& header = file->header();
  // A wrong entry length is an error rather than a reason to rebuild.
  if (header.key_length != declaration_.keys[index].length()) {
    FileError e;
    e.fault = FileFault::kInvalidKeyFile;
    e.stage = stage::kOpenKeys;
    e.path = key_path(index);
    e.detail = "entries of " + std::to_string(header.key_length) + " bytes, the key declares " +
               std::to_string(declaration_.keys[index].length());
    throw e;
  }
  if (!header.clean || header.generation != data_->generation()) {
    // Copied before the file is released, because the rebuild must keep the attributes this key
    // file had, not those declared for new files.
    KeyAttributes attributes = header.attributes;
    file->close_quietly();
    file.reset();
    rebuild_key(index, attributes);
    file = std::make_unique<KeyFile>(io_, device_errors_, key_path(index));
    rebuilt_[index] = true;
  }
  file->require_whole();
  // Stored only after the checks pass, so a throw leaves the slot empty and the next call starts
  // over.
  keys_[index] = std::move(file);
  return *keys_[index];
}

void KeyedFile::open_all_keys() {
  for (size_t i = 0; i < keys_.size(); ++i) key(i);
}

std::optional<std::string> KeyedFile::entry_for(size_t index, const std::vector<uint8_t>& record,
                                                uint32_t record_number) {
  const KeyDeclaration& declared = declaration_.keys[index];
  // The key file's own attributes decide whether blanks are left out.
  if (key(index).header().attributes.blanks_left_out && declared.is_blank(record)) {
    return std::nullopt;
  }
  return make_entry(declared.value(record), record_number);
}

std::vector<std::string> KeyedFile::collect_entries(size_t index, KeyAttributes attributes) {
  const KeyDeclaration& declared = declaration_.keys[index];
  std::vector<std::string> entries;
  entries.reserve(data_->live());
  data_->scan([&](uint32_t number, const std::vector<uint8_t>& record) {
    if (attributes.blanks_left_out && declared.is_blank(record)) return;
    entries.push_back(make_entry(declared.value(record), number));
  });
  // The scan need not yield entries in key order, so they are sorted bytewise before the build.
  std::sort(entries.begin(), entries.end());
  return entries;
}

void KeyedFile::rebuild_key(size_t index, KeyAttributes attributes) {
  if (keys_[index]) {
    keys_[index]->close_quietly();
    keys_[index].reset();
  }
  KeyFile::build(io_, device_errors_, key_path(index), declaration_.keys[index].length(),
                 attributes, data_->generation(), collect_entries(index, attributes));
}

void KeyedFile::close(bool clean) {
  // Records are synced before any key file is closed as clean against their generation.
  if (clean && data_->changed()) data_->sync(stage::kClose);
  for (auto& key : keys_) {
    if (!key) continue;
    // Emptying the slot first means a close that throws is not repeated on this key.
    auto closing = std::move(key);
    closing->close(clean, data_->generation());
  }
  data_->close(clean);
}

}  // namespace kv
