// Test support: a reader of a catalogue that holds on, in a process of its own, as an export
// stopped with Ctrl-Z would: it opens KVTRACK.DAT as every reader does (the readers' lock, and
// its process id beside it), says through a pipe that it holds it, and lets go when told, or
// when the test's object goes.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "data/declarations.h"
#include "engine/data_file.h"
#include "engine/file_names.h"
#include "tests/support/device_error_doubles.h"

namespace kv::testing {

class HoldingReader {
 public:
  // Returns once the reader holds the album file of the catalogue in `directory`.
  explicit HoldingReader(const std::string& directory) {
    int ready[2], go[2];
    // Not inherited by the programs the test starts: the reader must see its pipe close.
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipe for the reader");
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      char said = '0';
      try {
        const FileDeclaration& album = album_file_declaration();
        RetryingDeviceErrors device;
        DataFile reader(system_file_io(), device, path_in(directory, album.name),
                        album.data_shape(), album.set_aside_name, DataOpen::kReadOnly);
        said = '1';
        (void)!write(ready[1], &said, 1);
        char nothing;
        (void)!read(go[0], &nothing, 1);  // until told, or until the test's end closes the pipe
      } catch (...) {
        (void)!write(ready[1], &said, 1);
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char said = '0';
    const bool holds = pid_ > 0 && read(ready[0], &said, 1) == 1 && said == '1';
    close(ready[0]);
    if (!holds) {
      let_go();
      throw std::runtime_error("the reader could not open the catalogue in " + directory);
    }
  }
  ~HoldingReader() { let_go(); }
  HoldingReader(const HoldingReader&) = delete;
  HoldingReader& operator=(const HoldingReader&) = delete;

  pid_t pid() const { return pid_; }

  // The reader closes the catalogue and ends; returns once it has.
  void let_go() {
    if (go_ >= 0) {
      const char go = 'g';
      (void)!write(go_, &go, 1);
      close(go_);
    }
    go_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
};

}  // namespace kv::testing
