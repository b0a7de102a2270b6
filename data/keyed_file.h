// A data file with its key files, as the record operations and kvtrack-util use it: the data
// file is opened at once, each key file when its key is first needed. A key file that is not
// up to date with the data file (left by a run that did not close it) is rebuilt from the data
// file before use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/data_file.h"
#include "data/declarations.h"
#include "data/key_file.h"

namespace kv {

class KeyedFile {
 public:
  // Creates the data file and its key files with the declaration's attributes for new files.
  static void create(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                     const FileDeclaration& declaration);

  KeyedFile(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
            const FileDeclaration& declaration);
  ~KeyedFile();

  DataFile& data() { return *data_; }
  const FileDeclaration& declaration() const { return declaration_; }
  size_t key_count() const { return declaration_.keys.size(); }
  std::string key_path(size_t index) const;

  KeyFile& key(size_t index);  // opens it on first use
  bool key_is_open(size_t index) const { return keys_[index] != nullptr; }
  void open_all_keys();
  // Whether opening the key found it out of date and rebuilt it.
  bool key_was_rebuilt(size_t index) const { return rebuilt_[index]; }

  // The key's entries for a record, or nothing when the key leaves this record out.
  std::optional<std::string> entry_for(size_t index, const std::vector<uint8_t>& record,
                                       uint32_t record_number);

  // Rebuilds a key file from the data file. With the key file unreadable or missing, the
  // attributes given are used.
  void rebuild_key(size_t index, KeyAttributes attributes);

  // Closes the key files and the data file, in the order that keeps them consistent on disk.
  void close(bool clean);

 private:
  std::vector<std::string> collect_entries(size_t index, KeyAttributes attributes);

  FileIo& io_;
  DeviceErrors& device_errors_;
  std::string directory_;
  const FileDeclaration& declaration_;
  std::unique_ptr<DataFile> data_;
  std::vector<std::unique_ptr<KeyFile>> keys_;
  std::vector<bool> rebuilt_;
};

}  // namespace kv
