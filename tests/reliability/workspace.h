// Shared by the tests that run the programs as the user does: a directory of its own, shell
// commands run in it, its files read and written as bytes, and albums as an import file.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/album_record.h"
#include "tests/support/csv_rows.h"
#include "tests/support/temp_dir.h"

namespace kv::reliability {

inline const std::string kBin = KV_BINARY_DIR;
inline const std::string kCsvHeader = testing::csv_header("\r\n");

class Workspace {
 public:
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  bool has(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  // Runs a shell command in the workspace; its exit status (-1 when a signal ended it).
  int run(const std::string& command) const {
    int raw = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // kvtrack-util with `arguments`, its output in out.txt and err.txt; the exit status.
  int util(const std::string& arguments) const {
    return run(kBin + "/kvtrack-util " + arguments + " >out.txt 2>err.txt </dev/null");
  }
  // kvtrack on a key script, listings into out.prn, snaps into screen.log; the exit status.
  int program(const std::string& keys) const {
    write("keys.txt", keys);
    return run("KVTRACK_PRINTER=out.prn " + kBin +
               "/kvtrack --script keys.txt --screen-log screen.log 2>program.err");
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string catalogue_bytes() const {
    std::string all;
    for (const char* f : {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"}) {
      all += read(f) + '|';
    }
    return all;
  }

 private:
  testing::TempDir temp_{"kvwork"};
  const std::filesystem::path& dir_ = temp_.path();
};

// The albums as the rows of an import file, the header line first.
inline std::string csv_of(const std::vector<AlbumRecord>& albums) {
  return kCsvHeader + testing::csv_rows(albums, "\r\n");
}

}  // namespace kv::reliability
