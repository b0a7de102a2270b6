#include "data/bulk_import.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "data/catalogue_files.h"
#include "data/declarations.h"
#include "data/tape_counter.h"
#include "engine/bytes.h"
#include "engine/key_file_builder.h"
#include "engine/keyed_file.h"

namespace kv {
namespace {

constexpr const char* kInImport = "ERROR IN PUT";  // the writes of an import are puts of records

}  // namespace

AlbumImport::AlbumImport(FileIo& io, DeviceErrors& device_errors, const std::string& directory)
    : io_(io), device_errors_(device_errors), directory_(directory) {
  refuse_newer_files(io, directory);
  control_ = std::make_unique<KeyedFile>(io, device_errors, directory, control_file_declaration());
  CounterRaise raise([this](int16_t tape) { raise_stored_counter(*control_, tape, stage::kOpen); });
  AlbumRecovery recovery(io, device_errors, directory, &raise);
  album_ = std::make_unique<KeyedFile>(io, device_errors, directory, album_file_declaration(),
                                       DataOpen::kUse, &recovery);
  // Opened, the album file holds no batch uncommitted: pending entries are of committed albums.
  releases_ = read_release_file(io, device_errors, directory);
  for (const ReleaseEntry& e : releases_.pending) releases_.committed.push_back(e);
  releases_.pending.clear();
  // As the form's ADD finds it: never below the highest tape number held.
  if (auto highest = highest_tape_held(album_->key(0))) {
    raise_stored_counter(*control_, *highest, stage::kOpen);
  }
  for (const KeyDeclaration& key : album_->declaration().keys)
    entries_.emplace_back(key.length() + 4u);
}

AlbumImport::~AlbumImport() {
  try {
    if (album_ && !committed_ && added_ > 0) album_->data().abandon_batch();
    // The argument is false only when added albums were left uncommitted; abandon sets added_ back
    // to zero, so a batch taken back closes as true.
    if (album_) album_->close(committed_ || added_ == 0);
    if (control_) control_->close(true);
  } catch (...) {
    // The files stay marked in use; the next open recovers them. A disk fault met here asks the
    // user again; ABORT then ends nothing more than is ending already.
  }
}

std::optional<int16_t> AlbumImport::last_tape() {
  std::vector<uint8_t> record;
  DataFile& data = control_->data();
  if (data.held() < 1 || data.read(1, record) != SlotStatus::kLive) return std::nullopt;
  return get_int16(record.data());
}

void AlbumImport::each_tape_held(const std::function<void(int16_t)>& each) {
  album_->writable_key(0).each_entry([&](const uint8_t* entry) { each(tape_of_entry(entry)); });
}

void AlbumImport::each_album_and_release(
    const std::function<void(const AlbumRecord* album, uint32_t release)>& each) {
  std::unordered_map<uint32_t, const ReleaseEntry*> by_record;
  if (release_file_problem().empty()) {  // none of a file that is damaged or another's
    for (const ReleaseEntry& e : releases_.committed) by_record.emplace(e.record, &e);
  }
  DataFile& data = album_->data();
  data.scan([&](uint32_t number, const std::vector<uint8_t>& record) {
    const AlbumRecord album = decode_album(record.data());
    uint32_t release = 0;
    if (auto it = by_record.find(number); it != by_record.end()) {
      if (it->second->tape == album.TAPENUM) release = it->second->release;
      by_record.erase(it);
    }
    each(&album, release);
  });
  std::vector<const ReleaseEntry*> rest;  // not among the live albums: deleted, or none
  for (const auto& [number, entry] : by_record) rest.push_back(entry);
  std::sort(rest.begin(), rest.end(),
            [](const ReleaseEntry* a, const ReleaseEntry* b) { return a->record < b->record; });
  for (const ReleaseEntry* e : rest) {
    if (entry_fit(data, *e) == EntryFit::kDeleted) each(nullptr, e->release);
  }
}

std::string AlbumImport::release_file_problem() const {
  const std::string name = kReleaseFileName;
  if (releases_.state == ReleaseFile::State::kUnreadable) return name + " " + releases_.problem;
  if (releases_.state == ReleaseFile::State::kDamaged) {
    return name + ": " + releases_.problem + "; kvtrack-util repair mends it";
  }
  if (releases_.state == ReleaseFile::State::kWhole &&
      releases_.catalogue_id != album_->data().identity()) {
    return name + " belongs to another catalogue; kvtrack-util repair empties it";
  }
  return "";
}

void AlbumImport::add(const AlbumRecord& album, uint32_t release) {
  DataFile& data = album_->data();
  if (added_ == 0) {
    ReadersHeldOut writing(data, kInImport);
    album_->open_all_keys();  // on disk and up to date before the batch begins
    attributes_.clear();
    for (size_t k = 0; k < entries_.size(); ++k) attributes_.push_back(album_->key(k).attributes());
    data.begin_batch(kInImport);
  }
  std::vector<uint8_t> record(AlbumRecord::kLength);
  encode(album, record.data());
  const uint32_t number = data.add_to_batch(record, kInImport);
  if (release != 0) added_releases_.push_back({number, album.TAPENUM, release});
  for (size_t k = 0; k < entries_.size(); ++k) {
    const KeyDeclaration& key = album_->declaration().keys[k];
    if (attributes_[k].blanks_left_out && key.is_blank(record)) continue;
    entries_[k].add(key, record.data(), number);
  }
  ++added_;
}

// Key file `k` with the batch's entries merged into the old file's, written under its
// temporary name; the old file let go.
std::unique_ptr<KeyFileBuilder> AlbumImport::build_key(size_t k) {
  const KeyDeclaration& declared = album_->declaration().keys[k];
  KeyFile& old = album_->writable_key(k);
  auto built =
      std::make_unique<KeyFileBuilder>(io_, device_errors_, album_->key_path(k), declared.length(),
                                       old.attributes(), album_->stamp());
  const EntryBlock& added = entries_[k];
  const std::vector<uint32_t> order = added.sorted();
  size_t next = 0;
  old.each_entry([&](const uint8_t* entry) {
    while (next < order.size() && std::memcmp(added.at(order[next]), entry, added.length()) < 0) {
      built->add(added.at(order[next++]));
    }
    built->add(entry);
  });
  while (next < order.size()) built->add(added.at(order[next++]));
  album_->forget_key(k);
  return built;
}

void AlbumImport::abandon() {
  if (added_ == 0) return;
  album_->data().take_back_batch(kInImport);
  added_ = 0;
  added_releases_.clear();
  for (EntryBlock& key : entries_) key.clear();
}

// The slots, both key files written anew and the raised counter go to the disk side by side:
// the commit relies on each of them and none of them on another. Until the commit an open drops
// the batch and takes either key file, old or new, for out of date (its generation is not the
// album file's), and a counter raised without the batch is only a counter ahead of the albums.
void AlbumImport::commit(int16_t last_tape) {
  if (added_ == 0) return;
  DataFile& data = album_->data();
  ReadersHeldOut writing(data, kInImport);
  SyncGroup before_commit;
  data.write_batch(kInImport, before_commit);
  std::vector<std::unique_ptr<KeyFileBuilder>> built;
  for (size_t k = 0; k < entries_.size(); ++k) {
    built.push_back(build_key(k));
    built.back()->write_out(before_commit);
  }
  raise_stored_counter(*control_, last_tape, kInImport, &before_commit);
  before_commit.sync();
  for (const auto& key : built) key->put_in_place();
  // Both key files' new names made to last at once (docs/file-formats.md).
  io_.sync_directory(directory_of(album_->key_path(0)));
  if (!added_releases_.empty()) {
    add_pending_releases(io_, device_errors_, directory_, releases_, data.identity(),
                         data.header().batch_start, added_releases_);
  }
  data.commit_batch(kInImport);
  committed_ = true;
  if (added_releases_.empty()) return;
  try {
    commit_pending_releases(io_, device_errors_, directory_);
  } catch (const FileError&) {
    // The entries stay pending, committed all the same: the album file holds their batch
    // committed, and the next writer counts them so.
  }
}

}  // namespace kv
