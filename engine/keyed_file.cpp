/*
 * Keeps a data file and its keys together, opening a key when it is first asked for. A key file
 * whose stamp does not match the data file is rebuilt from a scan of the records; when the files
 * are read-only or the write is refused, the entries are sorted in memory instead. Readers get
 * either form through key(), while writable_key() turns a key in memory back into a file. At close
 * the key files are finished before the data file.
 */
#include "engine/keyed_file.h"

#include "engine/file_names.h"
#include "engine/key_file_builder.h"

#include <algorithm>
#include <cerrno>

namespace kv {
namespace {

// A rebuild that the disk or the directory refuses: the run goes on with the key in memory.
bool rebuild_refused(const FileError& e) {
  return e.refuses_write();
}

}  // namespace

// The data file comes first because its fingerprint goes into every key's stamp; key files are
// numbered from 1.
void KeyedFile::create(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                       const FileDeclaration& declaration, uint64_t identity) {
  const uint64_t fingerprint = DataFile::create(
      io, device_errors, path_in(directory, declaration.name), declaration.data_shape(), identity);
  for (size_t i = 0; i < declaration.keys.size(); ++i) {
    const KeyDeclaration& key = declaration.keys[i];
    KeyFile::create(io, device_errors,
                    path_in(directory, key_file_name(declaration.name, static_cast<int>(i) + 1)),
                    key.length(), key.new_file_attributes, KeyStamp{1, identity, fingerprint});
  }
}

KeyedFile::KeyedFile(FileIo& io, DeviceErrors& device_errors, const std::string& directory,
                     const FileDeclaration& declaration, DataOpen how, RecoveryObserver* observer)
    : io_(io),
      device_errors_(device_errors),
      directory_(directory),
      declaration_(declaration),
      read_only_(how == DataOpen::kReadOnly),
      data_(std::make_unique<DataFile>(io, device_errors, path_in(directory, declaration.name),
                                       declaration.data_shape(), declaration.set_aside_name, how,
                                       observer)),
      keys_(declaration.keys.size()),
      in_memory_(declaration.keys.size()),
      stale_(declaration.keys.size(), StaleKey::kNone) {}

KeyedFile::~KeyedFile() = default;

std::string KeyedFile::key_path(size_t index) const {
  return path_in(directory_, key_file_name(declaration_.name, static_cast<int>(index) + 1));
}

// The first reason that fits is given. At a data generation of 7, a clean key file at 7 or 8 is
// from another copy, while one at 6, or one not closed cleanly, falls through to the last line.
StaleKey KeyedFile::staleness(const KeyFile& file) const {
  const KeyFileHeader& h = file.header();
  if (file.up_to_date_with(stamp())) return StaleKey::kNone;
  if (h.version != kKeyFileVersion) return StaleKey::kEarlierVersion;
  if (h.identity != data_->identity()) return StaleKey::kOtherSet;
  // The generation and the fingerprint move on together: a key file closed at this generation or
  // a later one with another fingerprint was brought up to records this file never held.
  if (h.clean && h.generation >= data_->generation()) return StaleKey::kOtherCopy;
  return data_->writer() ? StaleKey::kBeingChanged : StaleKey::kInterrupted;
}

// A call that looks like a read may scan the whole data file and write a new key file, when the
// key is stale.
KeyIndex& KeyedFile::key(size_t index) {
  if (!key_is_open(index)) open_key(index);
  if (keys_[index]) return *keys_[index];
  return *in_memory_[index];
}

void KeyedFile::open_key(size_t index) {
  auto file = std::make_unique<KeyFile>(io_, device_errors_, key_path(index), 128, read_only_);
  const KeyFileHeader& header = file->header();
  // A wrong length is an error and not a stale key: it is refused before a rebuild could replace
  // the file.
  if (header.key_length != declaration_.keys[index].length()) {
    throw FileError::of(FileFault::kInvalidKeyFile, stage::kOpenKeys, key_path(index),
                        "entries of " + std::to_string(header.key_length) +
                            " bytes, the key declares " +
                            std::to_string(declaration_.keys[index].length()));
  }
  stale_[index] = staleness(*file);
  if (stale_[index] != StaleKey::kNone) {
    // Copied out, since `header` refers into the file about to be closed. The rebuilt key thus
    // keeps the attributes the old file had, whatever the declaration gives new ones.
    KeyAttributes attributes = header.attributes;
    file->close_quietly();
    file.reset();
    if (read_only_) return keep_in_memory(index, attributes);
    try {
      rebuild_key(index, attributes);
    } catch (const FileError& e) {
      if (!rebuild_refused(e)) throw;
      return keep_in_memory(index, attributes);
    }
    file = std::make_unique<KeyFile>(io_, device_errors_, key_path(index));
  }
  file->require_whole();
  keys_[index] = std::move(file);
}

void KeyedFile::keep_in_memory(size_t index, KeyAttributes attributes) {
  EntryBlock entries = collect_entries(index, attributes);
  in_memory_[index] = std::make_unique<SortedEntries>(attributes, entries, entries.sorted());
}

KeyFile& KeyedFile::writable_key(size_t index) {
  if (!key_is_open(index)) open_key(index);
  if (in_memory_[index]) {
    rebuild_key(index, in_memory_[index]->attributes());
    // The key in memory goes only after the rebuild has succeeded, so a failed one leaves it
    // serving. References key() gave to it end here.
    in_memory_[index].reset();
    keys_[index] = std::make_unique<KeyFile>(io_, device_errors_, key_path(index));
    keys_[index]->require_whole();
  }
  return *keys_[index];
}

void KeyedFile::open_all_keys() {
  for (size_t i = 0; i < keys_.size(); ++i) writable_key(i);
}

std::optional<std::string> KeyedFile::entry_for(size_t index, const std::vector<uint8_t>& record,
                                                uint32_t record_number) {
  const KeyDeclaration& declared = declaration_.keys[index];
  // The attribute is read from the key itself, which is opened if need be; the declaration's
  // attributes are for new files.
  if (key(index).attributes().blanks_left_out && declared.is_blank(record)) {
    return std::nullopt;
  }
  return make_entry(declared.value(record), record_number);
}

bool KeyedFile::is_entry_for(size_t index, const std::vector<uint8_t>& record,
                             uint32_t record_number, const std::string& entry) {
  const KeyDeclaration& declared = declaration_.keys[index];
  if (key(index).attributes().blanks_left_out && declared.is_blank(record)) return false;
  const size_t length = declared.length();
  // The size is tested first, because value_equals gets no length for the entry bytes it compares.
  // A key of 10 bytes takes an entry of 14.
  return entry.size() == length + 4 &&
         declared.value_equals(record.data(), reinterpret_cast<const uint8_t*>(entry.data())) &&
         entry_record_number(entry) == record_number;
}

// Takes the attributes as an argument because open_key() calls it while the key is not open:
// asking key() for them would lead back into open_key().
EntryBlock KeyedFile::collect_entries(size_t index, KeyAttributes attributes) {
  const KeyDeclaration& declared = declaration_.keys[index];
  EntryBlock entries(declared.length() + 4u);
  data_->scan([&](uint32_t number, const std::vector<uint8_t>& record) {
    if (attributes.blanks_left_out && declared.is_blank(record)) return;
    entries.add(declared, record.data(), number);
  });
  return entries;
}

// Leaves the slot empty; opening the new file is up to the caller.
void KeyedFile::rebuild_key(size_t index, KeyAttributes attributes) {
  if (keys_[index]) {
    keys_[index]->close_quietly();
    keys_[index].reset();
  }
  const EntryBlock entries = collect_entries(index, attributes);
  KeyFileBuilder built(io_, device_errors_, key_path(index), declaration_.keys[index].length(),
                       attributes, stamp(), data_->path());
  // The builder needs ascending entries, hence the sorted order. If anything throws before the new
  // file is in place, the builder's destructor removes the temporary one and the old key file
  // stays.
  for (uint32_t i : entries.sorted()) built.add(entries.at(i));
  built.finish();
}

void KeyedFile::forget_key(size_t index) {
  if (keys_[index]) keys_[index]->close_quietly();
  keys_[index].reset();
  in_memory_[index].reset();
  stale_[index] = StaleKey::kNone;
}

void KeyedFile::set_key_aside(size_t index) {
  if (keys_[index]) keys_[index]->close_out_of_date();
  keys_[index].reset();
}

void KeyedFile::hold_key_in_memory(size_t index) {
  const KeyAttributes attributes = key(index).attributes();
  if (keys_[index]) {
    keys_[index]->give_back_reserved();
    keys_[index]->close_quietly();
    keys_[index].reset();
  }
  keep_in_memory(index, attributes);
}

void KeyedFile::give_back_reserved() {
  for (auto& key : keys_) {
    if (key) key->give_back_reserved();
  }
}

// Only open key files count, so the total can drop when one is closed.
uint64_t KeyedFile::writes() const {
  uint64_t total = data_->writes();
  for (const auto& key : keys_) {
    if (key) total += key->writes();
  }
  return total;
}

void KeyedFile::close(bool clean) {
  // The key pages a run changed are written now: no reader may see them half written. Closing
  // the data file lets the readers in again.
  if (data_->changed()) data_->hold_readers_out(stage::kClose);
  // The records are synced before any key file is closed with a stamp that vouches for them.
  if (clean && data_->changed()) data_->sync(stage::kClose);
  for (auto& key : keys_) {
    if (!key) continue;
    // Moved out of its slot first, so that the slot is empty even if close() throws.
    auto closing = std::move(key);
    closing->close(clean, stamp());
  }
  data_->close(clean);
}

}  // namespace kv
