// Many albums added to the catalogue at once, whole or not at all (docs/file-formats.md, "Bulk
// import"): the records are appended as one batch in large writes, both key files are built
// anew bottom-up with the new entries merged into the old, LASTTAPE is raised, and one write of
// the album file's header commits it all. A kill or a power cut before that write leaves the
// catalogue as it was; the next open drops the batch. Readers are kept out only while the import
// writes, not while it waits for its next album: until the commit they see the catalogue as it
// was (docs/file-formats.md, "One writer, many readers").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/album_record.h"
#include "engine/entry_block.h"
#include "engine/key_index.h"
#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

class KeyedFile;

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
  // Calls `each` with every album held, in record order.
  void each_album_held(const std::function<void(const AlbumRecord&)>& each);

  // The next album of the batch.
  void add(const AlbumRecord& album);
  uint32_t added() const { return added_; }
  // The batch given up before its commit (a row refused): the catalogue written back byte for
  // byte as it was before the first album; later adds begin a new batch.
  void abandon();

  // The batch written and synced, the key files built anew with its entries, LASTTAPE raised to
  // `last_tape`, and the batch committed.
  void commit(int16_t last_tape);

 private:
  FileIo& io_;
  DeviceErrors& device_errors_;
  std::unique_ptr<KeyedFile> control_;
  std::unique_ptr<KeyedFile> album_;
  std::vector<EntryBlock> entries_;  // the batch's entries, per key
  std::vector<KeyAttributes> attributes_;
  uint32_t added_ = 0;
  bool committed_ = false;
};

}  // namespace kv
