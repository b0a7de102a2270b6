/*
 * Reads the first line of the process's comm entry; a failed open leaves the name empty.
 */
#include "platform/process_name.h"

#include <fstream>

namespace kv {

std::string process_name(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace kv
