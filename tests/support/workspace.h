// Test support: a directory of the test's own in which the programs run as the user runs them:
// shell commands, kvtrack-util and kvtrack on a key script started in it, its files read and
// written as bytes. Removed with everything in it at the end of the test
// (tests/support/temp_dir.h).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kv::testing {

// Where the programs are built.
inline const std::string kBinaryDir = KV_BINARY_DIR;

// What one run of kvtrack-util gave: its exit status and all it wrote on its two outputs.
struct ToolRun {
  int status;
  std::string out, err;
};

class Workspace {
 public:
  explicit Workspace(const char* prefix = "kvwork") : temp_(prefix) {}

  const std::filesystem::path& dir() const { return temp_.path(); }
  std::filesystem::path path(const std::string& name) const { return dir() / name; }
  bool has(const std::string& name) const { return std::filesystem::exists(path(name)); }
  // " (the disk holding it is full)" when it is, for a message of the test's own.
  std::string disk_full_note() const { return temp_.disk_full_note(); }

  // Runs a shell command in the workspace; its exit status (-1 when a signal ended it).
  int run(const std::string& command) const {
    int raw = std::system(("cd '" + dir().string() + "' && " + command).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // kvtrack-util with `arguments`, its output in out.txt and err.txt; the exit status.
  int util(const std::string& arguments) const {
    return run(kBinaryDir + "/kvtrack-util " + arguments + " >out.txt 2>err.txt </dev/null");
  }
  // The same run, its outputs read back.
  ToolRun tool(const std::string& arguments) const {
    const int status = util(arguments);
    return {status, read("out.txt"), read("err.txt")};
  }
  // kvtrack on a key script, listings into out.prn, snaps into screen.log; the exit status.
  int program(const std::string& keys) const {
    write("keys.txt", keys);
    return run("KVTRACK_PRINTER=out.prn " + kBinaryDir +
               "/kvtrack --script keys.txt --screen-log screen.log 2>program.err");
  }
  void write(const std::string& name, const std::string& bytes) const {
    write_file(path(name), bytes);
  }
  std::string read(const std::string& name) const { return read_file(path(name)); }
  // The four files of the catalogue, one after another.
  std::string catalogue_bytes() const {
    std::string all;
    for (const char* f : {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"}) {
      all += read(f) + '|';
    }
    return all;
  }

 private:
  TempDir temp_;
};

}  // namespace kv::testing
