// Many albums added to the catalogue at once, whole or not at all (docs/file-formats.md, "Bulk
// import"): the records are appended as one batch in large writes, both key files are built
// anew bottom-up with the new entries merged into the old, LASTTAPE is raised, and one write of
// the album file's header commits it all. A kill or a power cut before that write leaves the
// catalogue as it was; the next open drops the batch. Readers are kept out only while the import
// writes, not while it waits for its next album: until the commit they see the catalogue as it
// was (docs/file-formats.md, "One writer, many readers"). The releases of a collection's albums go
// into KVTRACK.RID as pending entries before the commit and count from it on, so that no kill or
// power cut leaves an album without its release or a release without its album
// (data/release_ids.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/album_record.h"
#include "data/release_ids.h"
#include "engine/entry_block.h"
#include "engine/key_index.h"
#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

class KeyedFile;
class KeyFileBuilder;

class AlbumImport {
 public:
  // Opens CONTROL.DAT and the album file as the program opens them (an interrupted run is
  // recovered, the counter raised to the highest tape number held) and holds them for the whole
  // import, so that no other writer changes them while the rows are read and added.
  AlbumImport(FileIo& io, DeviceErrors& device_errors, const std::string& directory);
  ~AlbumImport();  // an import that was not committed is left for the next open to drop
  AlbumImport(const AlbumImport&) = delete;
  AlbumImport& operator=(const AlbumImport&) = delete;

  // LASTTAPE, or nothing when CONTROL.DAT holds no record 1.
  std::optional<int16_t> last_tape();
  // Calls `each` with the tape number of every album held, walking TAPEKEY.
  void each_tape_held(const std::function<void(int16_t)>& each);
  // Calls `each` with every album held, in record order, and the release of a collection it is a
  // copy of (0 for none); then with no album (nullptr) and the release of each album deleted
  // since it was imported. Only the entries of KVTRACK.RID that name an album imported under
  // their tape number count (data/release_ids.h).
  void each_album_and_release(
      const std::function<void(const AlbumRecord* album, uint32_t release)>& each);
  // Why KVTRACK.RID cannot be read and added to, and what mends it; empty when it can be (it
  // may be missing).
  std::string release_file_problem() const;

  // The next album of the batch, a copy of the collection's `release` (0 for none).
  void add(const AlbumRecord& album, uint32_t release = 0);
  uint32_t added() const { return added_; }
  // The batch given up before its commit (a row refused): the catalogue written back byte for
  // byte as it was before the first album; later adds begin a new batch.
  void abandon();

  // The batch written and synced, the key files built anew with its entries, LASTTAPE raised to
  // `last_tape`, and the batch committed.
  void commit(int16_t last_tape);

 private:
  std::unique_ptr<KeyFileBuilder> build_key(size_t k);

  FileIo& io_;
  DeviceErrors& device_errors_;
  std::string directory_;
  std::unique_ptr<KeyedFile> control_;
  std::unique_ptr<KeyedFile> album_;
  ReleaseFile releases_;                      // as the open left it: every entry committed
  std::vector<ReleaseEntry> added_releases_;  // the batch's
  std::vector<EntryBlock> entries_;           // the batch's entries, per key
  std::vector<KeyAttributes> attributes_;
  uint32_t added_ = 0;
  bool committed_ = false;
};

}  // namespace kv
