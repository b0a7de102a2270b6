// Test support: whether a process that a printer command started has ended.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace kv::testing {

// The process whose number a command wrote to `pid_file` has ended: there is no such process any
// more, or it has died and waits to be reaped by its parent (what the program started and left
// behind is reaped by the system, not by the test).
inline bool process_ended(const std::string& pid_file) {
  std::ifstream in(pid_file);
  pid_t pid = 0;
  if (!(in >> pid) || pid <= 0) return false;  // never started: nothing says it ended
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t name_end = line.rfind(')');
  char state =
      name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : '?';
  return state == 'Z' || state == 'X';
}

}  // namespace kv::testing
