// A data file with its key files, as the record operations and the tools use it: the data
// file is opened at once, each key file when its key is first needed. A key file that is not
// up to date with the data file (left by a run that did not close it, of another set of files,
// or of an earlier version) is never used: it is rebuilt from the data file first. Where the
// rebuild cannot be written (a full disk, a directory the user may not write), the key is built
// in memory instead, so that the records are still read in key order; a change then needs the key
// file and is refused as the full disk would refuse it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/data_file.h"
#include "engine/entry_block.h"
#include "engine/file_declaration.h"
#include "engine/key_file.h"

namespace kv {

// Why a key file was not used as it stood.
enum class StaleKey {
  kNone,            // up to date
  kInterrupted,     // a run that changed the files did not close them
  kBeingChanged,    // the writer that has the files open now has changed them since
  kOtherSet,        // it belongs to the files of another set
  kOtherCopy,       // it was brought up to a copy of these files that went its own way
  kEarlierVersion,  // written by an earlier version of the files
};

class KeyedFile {
 public:
  // Creates the data file and its key files with the declaration's attributes for new files,
  // one set of files: all of one identity.
  static void create(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                     const FileDeclaration& declaration, uint64_t identity = new_set_identity());

  KeyedFile(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
            const FileDeclaration& declaration, DataOpen how = DataOpen::kUse,
            RecoveryObserver* observer = nullptr);
  ~KeyedFile();

  DataFile& data() { return *data_; }
  const FileDeclaration& declaration() const { return declaration_; }
  size_t key_count() const { return declaration_.keys.size(); }
  std::string key_path(size_t index) const;

  // The key for reading, opened on first use; built in memory when it cannot be written.
  KeyIndex& key(size_t index);
  // The key file for a change: made on disk now if the key was built in memory.
  KeyFile& writable_key(size_t index);
  bool key_is_open(size_t index) const { return keys_[index] || in_memory_[index]; }
  void open_all_keys();  // every key file, for a change
  // What opening the key found.
  StaleKey key_was_stale(size_t index) const { return stale_[index]; }
  // The key file on disk, once opened and up to date; null while the key is held in memory.
  KeyFile* key_file(size_t index) { return keys_[index].get(); }

  // The key's entry for a record, or nothing when the key leaves this record out.
  std::optional<std::string> entry_for(size_t index, const std::vector<uint8_t>& record,
                                       uint32_t record_number);
  // Whether `entry` is the entry of this record under the key: entry_for's answer, without
  // making it (asked of every record a walk in key order reaches).
  bool is_entry_for(size_t index, const std::vector<uint8_t>& record, uint32_t record_number,
                    const std::string& entry);

  // Rebuilds a key file from the data file. With the key file unreadable or missing, the
  // attributes given are used.
  void rebuild_key(size_t index, KeyAttributes attributes);

  // Closes a key file without writing it, before a new one is put in its place; the next use
  // opens the new one.
  void forget_key(size_t index);
  // A key file whose entries were found not to fit the records: marked out of date, so that the
  // next open rebuilds it, and not used again in this run.
  void set_key_aside(size_t index);
  // A key file, marked in use, that refused a write after the data file was written: closed
  // without another write (the next open rebuilds it, as its header says), and the key held in
  // memory for the rest of the run, built from the data file as it stands.
  void hold_key_in_memory(size_t index);
  // What a key file built now from the data file as it stands must carry.
  KeyStamp stamp() const { return {data_->generation(), data_->identity(), data_->fingerprint()}; }

  // After an operation that failed: the key files give back the pages written ahead for it.
  void give_back_reserved();
  // Writes and truncations made so far, in the data file and its key files.
  uint64_t writes() const;

  // Closes the key files and the data file, in the order that keeps them consistent on disk.
  void close(bool clean);

 private:
  EntryBlock collect_entries(size_t index, KeyAttributes attributes);
  StaleKey staleness(const KeyFile& file) const;
  void open_key(size_t index);
  void keep_in_memory(size_t index, KeyAttributes attributes);

  FileIo& io_;
  DeviceErrors& device_errors_;
  std::string directory_;
  const FileDeclaration& declaration_;
  bool read_only_;
  std::unique_ptr<DataFile> data_;
  std::vector<std::unique_ptr<KeyFile>> keys_;
  std::vector<std::unique_ptr<SortedEntries>> in_memory_;
  std::vector<StaleKey> stale_;
};

}  // namespace kv
