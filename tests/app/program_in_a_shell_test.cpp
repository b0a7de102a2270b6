// The programs as a shell runs them: under a file-size limit, on scripts and screen logs that
// cannot be used, and after a stop, when what the user reads is standard error and the status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/support/catalogue_dir.h"
#include "tests/support/form_keys.h"

namespace kv {
namespace {

using testing::CatalogueDir;
using testing::run_command;

const std::string kProgram = std::string(KV_BINARY_DIR) + "/kvtrack";
const std::string kUtil = std::string(KV_BINARY_DIR) + "/kvtrack-util";

// Row `row` of the first snap in a screen log.
std::string snap_row(const std::string& log, int row) {
  size_t at = 0;
  for (int r = 0; r < row && at != std::string::npos; ++r) at = log.find('\n', at + 1);
  if (at == std::string::npos) return "";
  return log.substr(at + 1, log.find('\n', at + 1) - at - 1);
}

// A file-size limit of 4 KiB: the data file (4 KiB when new) cannot grow. The write fails with
// EFBIG instead of the signal killing the program (run_command gives -1 for a death by signal).
TEST(ProgramInAShell, AFileSizeLimitIsAFullDiskNotADeathBySignal) {
  CatalogueDir dir;
  testing::write_file("add.txt", "Enter " +
                                     testing::add_album_keys({{"NAME", testing::typed("g")},
                                                              {"ALBUM", testing::typed("a")}}) +
                                     " snap Ctrl-Esc End Enter");
  int status = -1;
  std::string log = run_command(
      "bash -c 'ulimit -f 4; exec " + kProgram + " --script add.txt' 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << "kvtrack: the ADD is refused, EXIT TO DOS ends the run";
  EXPECT_NE(snap_row(log, 21).find("FILE SPACE NOT AVAILABLE"), std::string::npos) << log;
  EXPECT_EQ(dir.export_csv(), testing::csv_header());

  std::string rows = testing::csv_header();
  for (int i = 1; i <= 400; ++i)
    rows += testing::csv_rows(
        {testing::album(static_cast<int16_t>(i), "GROUP", "ALBUM " + std::to_string(i), "", 1990)});
  testing::write_file("many.csv", rows);
  std::string message = run_command(
      "bash -c 'ulimit -f 4; exec " + kUtil + " import many.csv' 2>&1 >/dev/null", &status);
  EXPECT_TRUE(status == 1 || status == 255) << "kvtrack-util import gave " << status;
  EXPECT_NE(message.find("FILE SPACE NOT AVAILABLE"), std::string::npos) << message;
}

// Inputs of --script mode that cannot be used end the run with status 2 and say why.
TEST(ProgramInAShell, ScriptsAndScreenLogsThatCannotBeUsedEndWithAMessage) {
  struct Case {
    std::string what;
    std::string arguments;  // after kvtrack; standard error goes to the pipe, standard output
                            // where the arguments send it
    std::string message;
    int status;
  };
  const Case cases[] = {
      {"an endless script", "--script /dev/zero 2>&1",
       "the script /dev/zero: is larger than 16 MiB", 2},
      {"an endless standard input", "--script - </dev/zero 2>&1",
       "the script -: is larger than 16 MiB", 2},
      {"a directory as the script", "--script . 2>&1", "the script .: is a directory", 2},
      {"a full disk under the screen log", "--script keys.txt --screen-log /dev/full 2>&1",
       "cannot write the screen log /dev/full: No space left on device", 2},
      {"a full disk under standard output", "--script keys.txt 2>&1 >/dev/full",
       "cannot write the screen log on standard output: No space left on device", 2},
      {"a screen log in a directory that is not there",
       "--script keys.txt --screen-log no/such/dir 2>&1", "cannot write the screen log no/such/dir",
       2},
  };
  CatalogueDir dir;
  testing::write_file("keys.txt", "snap End Enter");
  for (const Case& c : cases) {
    int status = -1;
    std::string out = run_command(kProgram + " " + c.arguments, &status);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_NE(out.find("kvtrack: "), std::string::npos) << c.what << "\n" << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out;
  }
}

// A printer timeout that cannot be used is told on standard error, with the value and the
// default taken instead; the run goes on.
TEST(ProgramInAShell, AnUnusablePrinterTimeoutIsToldWithTheDefault) {
  CatalogueDir dir;
  testing::write_file("keys.txt", "End Enter");
  const std::pair<const char*, const char*> refused[] = {
      {"0", "is out of range (more than 0, at most 86400 seconds)"},
      {"-1", "is not a number of seconds"},
      {"nan", "is not a number of seconds"},
      {"inf", "is not a number of seconds"},
      {"86401", "is out of range (more than 0, at most 86400 seconds)"},
      {"2s", "is not a number of seconds"},
  };
  for (const auto& [value, why] : refused) {
    int status = -1;
    const std::string told = run_command("KVTRACK_PRINTER_TIMEOUT=" + std::string(value) + " " +
                                             kProgram + " --script keys.txt 2>&1 >/dev/null",
                                         &status);
    EXPECT_EQ(status, 0) << value;
    EXPECT_EQ(told, "kvtrack: KVTRACK_PRINTER_TIMEOUT=" + std::string(value) + " " + why +
                        "; the printer timeout is the default, 10 seconds\n");
  }
  int status = -1;
  EXPECT_EQ(run_command("KVTRACK_PRINTER_TIMEOUT=2.5 " + kProgram +
                            " --script keys.txt 2>&1 "
                            ">/dev/null",
                        &status),
            "");
  EXPECT_EQ(status, 0);
}

// A stop ends on the program's own screen, which vanishes with it: standard error keeps its lines.
TEST(ProgramInAShell, AStopIsToldOnStandardError) {
  struct Case {
    std::string what;
    bool empty_directory;
    std::function<void(const std::filesystem::path&)> prepare;
    std::string keys;
    std::vector<std::string> told;  // {dir} stands for the directory
    std::vector<std::string> not_told;
  };
  const auto garbage_album_file = [](const std::filesystem::path& d) {
    testing::write_file(d / "KVTRACK.DAT", std::string(5000, 'x'));
  };
  const auto log_cannot_be_made = [](const std::filesystem::path& d) {
    std::filesystem::create_directory(d / "KVTRACK.ERR");
  };
  const Case cases[] = {
      {"a directory without a catalogue",
       true,
       {},
       "Enter X",
       {"kvtrack: stopped:\n    FILE NOT FOUND\n    {dir}/KVTRACK.DAT\n"
        "    DOS ERROR: FILE NOT FOUND\n",
        "kvtrack: these lines were written to {dir}/KVTRACK.ERR\n",
        "kvtrack: {dir} holds no catalogue; `kvtrack-util init` makes an empty one there\n"},
       {}},
      {"a damaged album file",
       false,
       garbage_album_file,
       "Enter X",
       {"kvtrack: stopped:\n", "kvtrack: these lines were written to {dir}/KVTRACK.ERR\n"},
       {"holds no catalogue"}},
      {"an error log that cannot be written",
       true,
       log_cannot_be_made,
       "Enter X",
       {"    {dir}/KVTRACK.DAT\n",
        "kvtrack: the error log {dir}/KVTRACK.ERR could not be written\n", "kvtrack-util init"},
       {"were written"}},
      {"a script that runs out at the stop", true, {}, "Enter", {"kvtrack: stopped:\n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogueDir dir(c.empty_directory);
    if (c.prepare) c.prepare(dir.path());
    testing::write_file("keys.txt", c.keys);
    int status = -1;
    std::string told = run_command(kProgram + " --script keys.txt 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 255);
    const std::string where = std::filesystem::current_path().string();
    for (std::string text : c.told) {
      for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, where);
      EXPECT_NE(told.find(text), std::string::npos) << "not told: " << text << "\nin:\n" << told;
    }
    for (const std::string& text : c.not_told)
      EXPECT_EQ(told.find(text), std::string::npos) << told;
  }
  // A run that ends without a stop tells nothing.
  CatalogueDir dir;
  int status = -1;
  EXPECT_EQ(run_command("echo 'End Enter' | " + kProgram + " --script - 2>&1 >/dev/null", &status),
            "");
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace kv
