// Test support: a file's bytes read whole and written whole, the one way the tests do both.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kv::testing {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& contents) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << contents;
}

}  // namespace kv::testing
