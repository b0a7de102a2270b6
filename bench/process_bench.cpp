// The program as a process: kvtrack run headless from a script in a catalogue directory, its wall
// time from exec to exit and its peak resident set (wait4's ru_maxrss).
//
//   process_bench KVTRACK DIRECTORY SCRIPT-TEXT REPEATS NAME   one tab-separated line per run
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: process_bench KVTRACK DIRECTORY SCRIPT-TEXT REPEATS NAME\n");
    return 2;
  }
  const std::string program = argv[1], dir = argv[2], script = dir + "/bench-keys.txt";
  std::ofstream(script) << argv[3] << "\n";
  const int repeats = std::atoi(argv[4]);
  for (int run = 0; run < repeats; ++run) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("KVTRACK_PRINTER", "/dev/null", 1);
      execl(program.c_str(), program.c_str(), "--script", script.c_str(), "--screen-log",
            "/dev/null", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s: kvtrack ended with status %d\n", argv[5], status);
      return 1;
    }
    std::printf("%s_wall_ms\t%d\t%.3f\tms\n", argv[5], run, seconds * 1e3);
    std::printf("%s_peak_rss_kib\t%d\t%ld\tKiB\n", argv[5], run, usage.ru_maxrss);
  }
  return 0;
}
