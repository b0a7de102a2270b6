// The record operations on the album file and CONTROL.DAT, with the access state of each file,
// the error code and its last-error text. This is the interface the update form and the
// listings work through; the keyed file manager beneath it is not visible here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/album_record.h"
#include "data/declarations.h"
#include "platform/device_error.h"
#include "platform/file_io.h"

namespace kv {

enum class DataFileId { kAlbum, kControl };  // KVTRACK.DAT, CONTROL.DAT
enum class KeyId { kTAPEKEY, kNAMEKEY };     // key positions 1 and 2 of KVTRACK.DAT

// Error codes of the record operations.
namespace err {
constexpr int kOk = 0;
constexpr int kFileSpace = 5;            // "FILE SPACE NOT AVAILABLE"
constexpr int kRecordNotAvailable = 33;  // "RECORD NOT AVAILABLE"
constexpr int kRecordNotFound = 35;      // "RECORD NOT FOUND"
constexpr int kDuplicateKey = 40;        // "CREATES DUPLICATE KEY"
}  // namespace err

// A failure the program cannot continue from, described as the message window shows it.
struct FatalStop {
  std::vector<std::string> lines;  // the window's lines, without "Press any key to continue"
};

// Installed by the program: shows the stop, writes the error log, closes every file and ends
// the run. Never returns (it throws ProgramEnd{exit_status::kFatalStop}).
class FatalStopHandler {
 public:
  virtual ~FatalStopHandler() = default;
  [[noreturn]] virtual void fatal_stop(const FatalStop& stop) = 0;
};

// The album data of one run: the files, their access state, the two record buffers, ACTION and
// the error code. Created once by main() and handed to the procedures.
class Catalogue {
 public:
  // The files of `directory` (the current directory in the program), reached through `io`; the
  // album file as `album_file` declares it (a test's layout of the record, else this program's).
  Catalogue(FileIo& io, std::string directory, FatalStopHandler& fatal, DeviceErrors& device_errors,
            const FileDeclaration& album_file = album_file_declaration());
  ~Catalogue();  // closes every open file with its changes written
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  // The module-level buffers and the form's action word.
  AlbumRecord album;
  ControlRecord control;
  Text<8> ACTION;

  int SET(DataFileId file);
  int SET(KeyId key);
  int NEXT(DataFileId file);
  int PREVIOUS(DataFileId file);
  // EOF and BOF are the C library's macro names, hence the trailing underscore.
  bool EOF_(DataFileId file);
  bool BOF_(DataFileId file);
  int GET(DataFileId file, int32_t record_number);
  int GET(DataFileId file, KeyId key);
  int ADD(DataFileId file);
  int PUT(DataFileId file);
  int DELETE(DataFileId file);

  int error_code() const;
  std::string_view last_error() const;  // empty for 0

  // Closes every open file with its changes written, as at the end of the run.
  void close_all();

  // For ADD once the counter is at the last tape number (32,767), where counting on would wrap
  // round: the lowest tape number no album holds, or nothing when every one is held. Sets the
  // error code as GET does.
  std::optional<int16_t> lowest_free_tape();

 private:
  friend class RecordOperations;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kv
