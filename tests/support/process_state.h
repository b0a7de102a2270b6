// Test support: which of the processes that a test started (a printer command and whatever it
// started in turn) still run, and whether a process is waiting in poll.
//
// The processes are told by a mark in their environment, not by pid files that they write: a
// command that the program gives up on may be ended before it has written anything, and a pid
// file read too early says nothing. Every process started with the mark carries it from its
// first instruction on.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kv::testing {

namespace process_state {

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fields of /proc/PID/stat after the command name (which may hold blanks): the state first.
inline std::vector<std::string> stat_fields(pid_t pid) {
  std::string line = read_all("/proc/" + std::to_string(pid) + "/stat");
  size_t name_end = line.rfind(')');
  std::vector<std::string> fields;
  if (name_end == std::string::npos) return fields;
  std::istringstream rest(line.substr(name_end + 1));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// SIGKILL is pending: the kernel turns every fatal signal into it for the whole process, which
// then ends without running another instruction of its own.
inline bool being_killed(pid_t pid) {
  std::istringstream status(read_all("/proc/" + std::to_string(pid) + "/status"));
  constexpr unsigned long long kSigkill = 1ULL << (9 - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if (std::stoull(line.substr(7), nullptr, 16) & kSigkill) return true;
    }
  }
  return false;
}

}  // namespace process_state

// Whether the process runs on: it exists, is no zombie, and is not already on its way out (in
// its exit, or killed: a signal that ends it has reached it). A process killed a moment ago
// counts as ended although the machine has not yet got round to it.
inline bool still_running(pid_t pid) {
  std::vector<std::string> fields = process_state::stat_fields(pid);
  if (fields.size() < 7) return false;  // gone
  if (fields[0] == "Z" || fields[0] == "X" || fields[0] == "x") return false;
  constexpr unsigned long kExiting = 0x4;  // PF_EXITING, in the flags field
  if (std::stoul(fields[6]) & kExiting) return false;
  return !process_state::being_killed(pid);
}

// Marks the processes started from here on: sets KV_TEST_MARK in this process's environment (for
// the programs a test runs in a shell, `assignment()` sets it on the command line instead) and
// tells which processes holding the mark still run, this one aside. The value is unique to the
// test, such as the path of its temporary directory. One mark at a time in a test program.
class ProcessMark {
 public:
  explicit ProcessMark(std::string value, bool in_this_process = true)
      : value_(std::move(value)), in_this_process_(in_this_process) {
    if (in_this_process_) setenv("KV_TEST_MARK", value_.c_str(), 1);
  }
  ~ProcessMark() {
    if (in_this_process_) unsetenv("KV_TEST_MARK");
  }
  ProcessMark(const ProcessMark&) = delete;
  ProcessMark& operator=(const ProcessMark&) = delete;

  // "KV_TEST_MARK='value'", to put before a command in a shell.
  std::string assignment() const { return "KV_TEST_MARK='" + value_ + "'"; }

  // The marked processes that still run (see still_running), this process left out.
  std::vector<pid_t> running() const {
    const std::string entry = std::string(1, '\0') + "KV_TEST_MARK=" + value_ + '\0';
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      pid_t pid = static_cast<pid_t>(std::stol(name));
      if (pid == getpid()) continue;
      std::string environment = '\0' + process_state::read_all("/proc/" + name + "/environ");
      if (environment.find(entry) == std::string::npos) continue;
      if (still_running(pid)) found.push_back(pid);
    }
    return found;
  }

 private:
  std::string value_;
  bool in_this_process_;
};

// Waits until the process sleeps in poll (the kernel names the wait: poll_schedule_timeout,
// do_sys_poll), as the printer does while it waits on a target; where the kernel names no waits,
// until it sleeps. False when it has not come to that within `limit`, or has ended.
inline bool wait_until_in_poll(pid_t pid,
                               std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::vector<std::string> fields = process_state::stat_fields(pid);
    if (fields.empty() || fields[0] == "Z") return false;
    std::string wchan = process_state::read_all("/proc/" + std::to_string(pid) + "/wchan");
    bool sleeping = fields[0] == "S";
    if (sleeping && (wchan.find("poll") != std::string::npos || wchan.empty() || wchan == "0"))
      return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace kv::testing
