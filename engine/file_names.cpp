/*
 * Builds names and paths by string work alone, without asking the file system.
 */
#include "engine/file_names.h"

namespace kv {

std::string key_file_name(const std::string& data_file_name, int position) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  size_t dot = data_file_name.find_last_of('.');
  size_t slash = data_file_name.find_last_of('/');
  // A dot counts as the start of an extension only after the last slash: "old.d/stock" keeps its
  // whole name.
  std::string base = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                         ? data_file_name
                         : data_file_name.substr(0, dot);
  std::string name = base + ".K";
  // Position 37 gives 1 and 1, so "stock.dat" becomes "stock.K11"; from 1296 on the digits repeat.
  name.push_back(kDigits[(position / 36) % 36]);
  name.push_back(kDigits[position % 36]);
  return name;
}

std::string path_in(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string pending_path(const std::string& path) {
  return path + ".NEW";
}

}  // namespace kv
