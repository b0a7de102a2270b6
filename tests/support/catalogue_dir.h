// Test support: a fresh catalogue in a temporary directory that becomes the current directory,
// made and read with kvtrack-util as a user would.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/catalogue_fixture.h"
#include "tests/support/csv_rows.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workspace.h"

namespace kv::testing {

inline std::string util_path() {
  return std::string(KV_BINARY_DIR) + "/kvtrack-util";
}

// Runs a shell command; gives its standard output and sets `status` to its exit status.
inline std::string run_command(const std::string& command, int* status = nullptr) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  int rc = pclose(pipe.release());
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// Stores albums as they are, through the record operations: albums that neither the form nor an
// import makes (a tape number of 0 or below, a group in small letters, a reorder mark "y"), as
// files of earlier runs may hold them.
inline void plant_albums(const std::string& directory, const std::vector<AlbumRecord>& albums) {
  RetryingDeviceErrors device;
  RecordingFatalStop fatal;
  Catalogue c(system_file_io(), directory, fatal, device);
  for (const AlbumRecord& a : albums) {
    c.album = a;
    if (c.ADD(DataFileId::kAlbum) != 0) throw std::runtime_error("plant: ADD failed");
  }
  c.close_all();
}

class CatalogueDir {
 public:
  // Makes the directory and, unless `empty`, an empty catalogue in it with `kvtrack-util init`.
  explicit CatalogueDir(bool empty = false) {
    std::filesystem::current_path(path_);
    if (!empty) util("init");
  }
  ~CatalogueDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }
  CatalogueDir(const CatalogueDir&) = delete;
  CatalogueDir& operator=(const CatalogueDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The directory as a workspace: the programs run in it, its files read and written.
  const Workspace& workspace() const { return workspace_; }

  // What a run of kvtrack-util gave: its exit status, standard output and standard error apart.
  struct Ran {
    int status = -1;
    std::string out, err;
  };
  // Runs kvtrack-util with `args` (shell text: a TEXT quoted as a user quotes it) in the
  // directory, standard input empty, whatever its status.
  Ran run(const std::string& args) const {
    Ran r;
    r.out = run_command(util_path() + " " + args + " 2>util.err </dev/null", &r.status);
    r.err = read_file(path_ / "util.err");
    return r;
  }

  // Runs kvtrack-util with `args` in the directory; throws unless it exits with `expected`.
  std::string util(const std::string& args, int expected = 0) const {
    int status = -1;
    std::string out = run_command(util_path() + " " + args + " 2>&1", &status);
    if (status != expected)
      throw std::runtime_error("kvtrack-util " + args + " gave " + std::to_string(status) +
                               workspace_.disk_full_note() + ": " + out);
    return out;
  }

  // Imports CSV rows (the header line is added), with the import's `options`.
  void import(const std::string& rows, const std::string& options = "") const {
    write_file(path_ / "import.csv", csv_header() + rows);
    util("import " + options + " import.csv");
  }

  void plant(const std::vector<AlbumRecord>& albums) const { plant_albums(path_.string(), albums); }

  // The catalogue as CSV, with plain line ends.
  std::string export_csv(const std::string& order = "record") const {
    std::string csv = util("export --order " + order);
    std::erase(csv, '\r');
    return csv;
  }

 private:
  Workspace workspace_{"kvtrack-test"};
  const std::filesystem::path& path_ = workspace_.dir();
  std::filesystem::path old_ = std::filesystem::current_path();
};

}  // namespace kv::testing
