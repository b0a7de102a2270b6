// The kill loop: a writer doing adds, changes and deletes is killed with SIGKILL at random
// moments, 200 times. After every kill `kvtrack-util check` must find the catalogue sound and
// every operation the writer logged as done must be there; the one in progress may or may not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "data/record_access.h"
#include "platform/program_end.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

using Albums = std::map<int16_t, std::pair<std::string, std::string>>;  // name, album

struct Log {
  Albums done;
  std::optional<std::string> in_progress;
};

void replay(Albums& albums, const std::string& line) {
  std::istringstream in(line.substr(2));
  std::string op;
  int tape = 0;
  in >> op >> tape;
  if (op == "ADD") {
    std::string name, title;
    in >> name >> title;
    albums[static_cast<int16_t>(tape)] = {name, title};
  } else if (op == "PUT") {
    std::string name;
    in >> name;
    albums[static_cast<int16_t>(tape)].first = name;
  } else {
    albums.erase(static_cast<int16_t>(tape));
  }
}

Log read_log(const std::string& path) {
  Log log;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("B ", 0) == 0) {
      log.in_progress = line;
    } else if (line == "D" && log.in_progress) {
      replay(log.done, *log.in_progress);
      log.in_progress.reset();
    }
  }
  return log;
}

// A stop is a failure of the test; a disk fault is tried again.
struct FailingStop : FatalStopHandler {
  [[noreturn]] void fatal_stop(const FatalStop& s) override {
    ADD_FAILURE() << s.lines.at(0);
    throw ProgramEnd{255};
  }
};
struct Retry : DeviceErrors {
  DeviceAction disk_fault(const DiskFault&) override { return DeviceAction::kRetry; }
  DeviceAction printer_fault(PrinterCondition) override { return DeviceAction::kRetry; }
};

Albums read_catalogue(const std::string& dir) {
  FailingStop stop;
  Retry retry;
  Albums albums;
  Catalogue c(dir, stop, retry);
  c.SET(KeyId::kNAMEKEY);
  while (!c.EOF_(DataFileId::kAlbum) && c.NEXT(DataFileId::kAlbum) == 0) {
    albums[c.album.TAPENUM] = {std::string(c.album.NAME.trimmed()),
                               std::string(c.album.ALBUM.trimmed())};
  }
  return albums;
}

int run(const std::string& command) {
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(KillLoop, TwoHundredKillsLoseNoCompletedOperation) {
  char pattern[] = "/tmp/kvkill-XXXXXX";
  std::string dir = mkdtemp(pattern);
  const std::string util = KV_BINARY_DIR "/kvtrack-util";
  ASSERT_EQ(run("'" + util + "' -C '" + dir + "' init >/dev/null"), 0);
  const std::string log_path = dir + "/writer.log";
  std::mt19937 rng(2024);
  int kills_in_progress = 0;
  size_t most_albums = 0;
  for (int kill_number = 0; kill_number < 200; ++kill_number) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string seed = std::to_string(kill_number);
      execl(KV_WRITER, KV_WRITER, dir.c_str(), log_path.c_str(), seed.c_str(), nullptr);
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + rng() % 40000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << WEXITSTATUS(status);

    ASSERT_EQ(run("'" + util + "' -C '" + dir + "' check >/dev/null 2>&1"), 0)
        << "after kill " << kill_number;
    Log log = read_log(log_path);
    Albums found = read_catalogue(dir);
    most_albums = std::max(most_albums, found.size());
    if (found == log.done) continue;
    ASSERT_TRUE(log.in_progress) << "after kill " << kill_number;
    Albums with_last = log.done;
    replay(with_last, *log.in_progress);
    ASSERT_EQ(found, with_last) << "after kill " << kill_number;
    ++kills_in_progress;
    // The operation is in the catalogue: count it done, as the next writer will take it.
    std::ofstream(log_path, std::ios::app) << "D\n";
  }
  std::cout << "200 kills; " << kills_in_progress
            << " of them after the data was written and before the log said so; up to "
            << most_albums << " albums\n";
  fs::remove_all(dir);
}

// Starts `argv` in `dir` with its output thrown away, kills it after `delay`; false when it
// ended by itself first.
bool kill_after(const std::string& dir, std::vector<std::string> argv,
                std::chrono::microseconds delay) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

// The next ADD as the form makes it, in a new run: the counter read, one more than it offered.
int next_form_add(const std::string& dir) {
  FailingStop stop;
  Retry retry;
  Catalogue c(dir, stop, retry);
  c.SET(KeyId::kNAMEKEY);
  c.GET(DataFileId::kControl, 1);
  c.control.LASTTAPE = static_cast<int16_t>(c.control.LASTTAPE + 1);
  c.album = AlbumRecord{};
  c.album.TAPENUM = c.control.LASTTAPE;
  c.album.NAME.assign("NEXT ADD");
  int code = c.ADD(DataFileId::kAlbum);
  if (code == 0) {
    c.SET(DataFileId::kAlbum);
    code = c.PUT(DataFileId::kControl);
  }
  c.close_all();
  return code;
}

// A kill at any moment of an import or of the form's adds (the album added, then the counter
// rewritten) must never leave the counter below a tape number held: the next ADD stores.
TEST(KillLoop, TheNextAddAlwaysStores) {
  char pattern[] = "/tmp/kvkilladd-XXXXXX";
  std::string dir = mkdtemp(pattern);
  const std::string util = KV_BINARY_DIR "/kvtrack-util";
  ASSERT_EQ(run("'" + util + "' -C '" + dir + "' init >/dev/null"), 0);
  std::string csv = "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER\r\n";
  for (int i = 0; i < 300; ++i) csv += ",IMPORTED " + std::to_string(i % 17) + ",A,,,\r\n";
  std::ofstream(dir + "/rows.csv") << csv;
  std::mt19937 rng(99);
  int killed = 0;
  for (int round = 0; round < 120; ++round) {
    const bool import = round % 2 == 0;
    std::vector<std::string> argv = import
                                        ? std::vector<std::string>{util, "import", "rows.csv"}
                                        : std::vector<std::string>{KV_WRITER, dir, "--form-adds"};
    killed += kill_after(dir, argv, std::chrono::microseconds(500 + rng() % 12000));
    ASSERT_EQ(next_form_add(dir), 0) << "round " << round << " (" << (import ? "import" : "adds")
                                     << "): the next ADD was offered a number already held";
    ASSERT_EQ(run("'" + util + "' -C '" + dir + "' check >/dev/null 2>&1"), 0) << "round " << round;
  }
  std::cout << "120 rounds, " << killed << " killed in the middle\n";
  fs::remove_all(dir);
}

// A kill at any moment of an import leaves the catalogue as it was or with the whole file in:
// never a part of it, so running the same import again is always right.
TEST(KillLoop, AKilledImportIsWholeOrAbsent) {
  char pattern[] = "/tmp/kvkillimport-XXXXXX";
  std::string dir = mkdtemp(pattern);
  const std::string util = KV_BINARY_DIR "/kvtrack-util";
  ASSERT_EQ(run("'" + util + "' -C '" + dir + "' init >/dev/null"), 0);
  std::mt19937 rng(5);
  size_t held = 0;
  int killed = 0, rounds = 0;
  for (int round = 0; round < 60; ++round, ++rounds) {
    // Rows of their own tape numbers, so a second run of the same file after a kill that left
    // nothing is taken whole, and one after a kill that left everything is refused whole.
    std::string csv = "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER\r\n";
    for (int i = 1; i <= 400; ++i) {
      csv += std::to_string(round * 400 + i) + ",GROUP " + std::to_string(rng() % 50) + ",A " +
             std::to_string(i) + ",,,\r\n";
    }
    std::ofstream(dir + "/rows.csv") << csv;
    killed +=
        kill_after(dir, {util, "import", "rows.csv"}, std::chrono::microseconds(rng() % 25000));
    Albums found = read_catalogue(dir);
    ASSERT_TRUE(found.size() == held || found.size() == held + 400)
        << "round " << round << ": " << found.size() - held << " of the 400 rows are in";
    if (found.size() == held) {
      ASSERT_EQ(
          run("'" + util + "' -C '" + dir + "' import '" + dir + "/rows.csv' >/dev/null 2>&1"), 0);
    }
    held += 400;
    ASSERT_EQ(read_catalogue(dir).size(), held) << "round " << round;
    ASSERT_EQ(run("'" + util + "' -C '" + dir + "' check >/dev/null 2>&1"), 0) << "round " << round;
  }
  std::cout << rounds << " imports of 400 rows, " << killed << " killed in the middle\n";
  fs::remove_all(dir);
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts `argv` in `dir` with its output thrown away; once `log` holds `word` (the writer says it
// is about to take the step the kill aims at), kills it after `delay`. False when it ended by
// itself first, or never said the word within a minute.
bool kill_once_logged(const std::string& dir, std::vector<std::string> argv, const std::string& log,
                      const std::string& word, std::chrono::microseconds delay) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < 60000 && !ended; ++waited) {
    if (read_text(log).find(word) != std::string::npos) break;
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended) return false;
  std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

// Kills aimed at the end of a form session (its close: CONTROL.DAT, then the album file marked
// clean) and at an import's commit (the batch synced, both key files built anew, the counter
// raised, the header written): the writer says in its log that it is about to close or commit
// and is killed 0 to 3 ms (a session) or 0 to 30 ms (an import) after. Every ADD it logged is
// there, an import is whole or absent (whole once it logged its commit), the catalogue checks
// sound, and the next ADD stores.
TEST(KillLoop, KillsAtTheCloseOfASessionOrTheCommitOfAnImportLoseNothing) {
  std::string pattern = (fs::temp_directory_path() / "kvkillend-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  struct RemovedAtTheEnd {
    std::string dir;
    ~RemovedAtTheEnd() { fs::remove_all(dir); }
  } removed{dir};
  const std::string util = KV_BINARY_DIR "/kvtrack-util";
  ASSERT_EQ(run("'" + util + "' -C '" + dir + "' init >/dev/null"), 0);
  const std::string log = dir + "/writer.log";
  std::mt19937 rng(17);
  int killed = 0, whole_imports = 0, imports = 0;
  for (int round = 0; round < 120; ++round) {
    const bool import = round % 2 == 1;
    const std::string where =
        "round " + std::to_string(round) + (import ? " (import)" : " (session)");
    const Albums before = read_catalogue(dir);
    fs::remove(log);
    killed += kill_once_logged(
        dir, {KV_WRITER, dir, import ? "--import" : "--form-session", log, std::to_string(round)},
        log, import ? "committing" : "closing",
        std::chrono::microseconds(rng() % (import ? 30000 : 3000)));
    const std::string said = read_text(log);
    const Albums found = read_catalogue(dir);
    if (import) {
      ++imports;
      ASSERT_TRUE(found.size() == before.size() || found.size() == before.size() + 300)
          << where << ": " << found.size() - before.size() << " of the 300 albums are in";
      if (said.find("committed") != std::string::npos) {
        ASSERT_EQ(found.size(), before.size() + 300) << where << ": committed, yet absent";
      }
      whole_imports += found.size() > before.size();
    } else {
      Albums expected = before;
      std::istringstream lines(said);
      std::string word, name;
      int tape = 0;
      while (lines >> word && word == "ADD" && lines >> tape >> name) {
        expected[static_cast<int16_t>(tape)] = {name, "SESSION"};
      }
      ASSERT_EQ(found, expected) << where;
    }
    ASSERT_EQ(run("'" + util + "' -C '" + dir + "' check >/dev/null 2>&1"), 0) << where;
    ASSERT_EQ(next_form_add(dir), 0) << where << ": the next ADD was offered a number already held";
  }
  std::cout << "120 rounds (60 form sessions, 60 imports), " << killed
            << " killed before they ended; " << whole_imports << " of " << imports
            << " imports whole, the rest absent\n";
}

}  // namespace
}  // namespace kv
