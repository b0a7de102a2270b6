// What one phase of a benchmark costs the process: wall time, bytes and calls of read and write
// (/proc/self/io), and the peak resident set during the phase (VmHWM, reset at the start through
// /proc/self/clear_refs). A phase is bracketed by marker calls that an strace log can be cut at.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

namespace kvbench {

struct IoCounters {
  uint64_t rchar = 0, wchar = 0, syscr = 0, syscw = 0;
};

inline IoCounters io_counters() {
  IoCounters c;
  std::ifstream in("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (in >> name >> value) {
    if (name == "rchar:") c.rchar = value;
    if (name == "wchar:") c.wchar = value;
    if (name == "syscr:") c.syscr = value;
    if (name == "syscw:") c.syscw = value;
  }
  return c;
}

// The peak resident set in KiB since the last reset.
inline long peak_rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

inline void reset_peak_rss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A call that shows in an strace log with the phase's name and does nothing else.
inline void strace_marker(const std::string& what) {
  (void)access(("/kvbench-mark/" + what).c_str(), F_OK);
}

struct Cost {
  double seconds = 0;
  uint64_t bytes_written = 0;
  uint64_t read_calls = 0, write_calls = 0;
  long peak_rss_kib = 0;
};

// `phase` names the phase in the strace log: "name/engine/size/run".
template <typename Body>
Cost measure(const std::string& phase, Body body) {
  reset_peak_rss();
  IoCounters before = io_counters();
  strace_marker("begin/" + phase);
  auto start = std::chrono::steady_clock::now();
  body();
  auto stop = std::chrono::steady_clock::now();
  strace_marker("end/" + phase);
  IoCounters after = io_counters();
  Cost c;
  c.seconds = std::chrono::duration<double>(stop - start).count();
  c.bytes_written = after.wchar - before.wchar;
  c.read_calls = after.syscr - before.syscr;
  c.write_calls = after.syscw - before.syscw;
  c.peak_rss_kib = peak_rss_kib();
  return c;
}

}  // namespace kvbench
