// The printer gathers sections into larger writes; a fault in the middle of a batch must still be
// put to the user for the one section whose bytes did not arrive.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/printer.h"
#include "tests/support/error_doubles.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

void set_file_limit(rlim_t soft) {
  rlimit limit{soft, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs `body` in a child process (the file-size limit is the whole process's) and gives what it
// left in the file, with the number of prompts in the exit status.
std::pair<std::string, int> in_child(const std::function<int(const std::string&)>& body) {
  testing::TempDir dir("kvbatch");
  const std::string path = dir / "batch.prn";
  pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    _exit(body(path));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {testing::read_file(path), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

const std::string kA(100, 'a'), kB(100, 'b'), kC(100, 'c');

TEST(PrinterBatch, IgnoreDropsOnlyTheRestOfTheSectionThatFaulted) {
  auto [printed, prompts] = in_child([](const std::string& path) {
    testing::ScriptedPrinterErrors errors({testing::PrinterAnswer::kIgnore});
    DevicePrinter printer({&kPathPrinter, path}, errors);
    printer.open();
    set_file_limit(150);  // room for A and half of B
    for (const std::string* s : {&kA, &kB, &kC}) printer.write(*s);
    printer.close();
    return static_cast<int>(errors.asked.size());
  });
  // B faults after its first 50 bytes and C at its first: one prompt each, as section by section.
  EXPECT_EQ(printed, kA + kB.substr(0, 50));
  EXPECT_EQ(prompts, 2);
}

TEST(PrinterBatch, RetryGoesOnFromTheFirstByteThatDidNotArrive) {
  auto [printed, prompts] = in_child([](const std::string& path) {
    testing::ScriptedPrinterErrors errors({testing::PrinterAnswer::kRetry});
    errors.before_answer = [](size_t) { set_file_limit(RLIM_INFINITY); };  // the paper is put in
    DevicePrinter printer({&kPathPrinter, path}, errors);
    printer.open();
    set_file_limit(150);
    for (const std::string* s : {&kA, &kB, &kC}) printer.write(*s);
    printer.close();
    return static_cast<int>(errors.asked.size());
  });
  EXPECT_EQ(printed, kA + kB + kC);  // nothing lost, nothing twice
  EXPECT_EQ(prompts, 1);
}

}  // namespace
}  // namespace kv
