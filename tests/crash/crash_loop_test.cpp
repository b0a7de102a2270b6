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
#include "tests/support/csv_rows.h"
#include "tests/support/error_doubles.h"
#include "tests/support/files.h"
#include "tests/support/form_keys.h"
#include "tests/support/temp_dir.h"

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

Albums read_catalogue(const std::string& dir) {
  testing::UnexpectedStop stop;
  testing::RetryingDeviceErrors retry;
  Albums albums;
  Catalogue c(system_file_io(), dir, stop, retry);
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
  const testing::TempDir temp("kvkill");
  const std::string dir = temp.str();
  const std::string util = KV_BINARY_DIR "/kvtrack-util";
  ASSERT_EQ(run("'" + util + "' -C '" + dir + "' init >/dev/null"), 0) << temp.disk_full_note();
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
}

// Starts `argv` in `dir` with its output thrown away.
pid_t start_quietly(const std::string& dir, std::vector<std::string> argv) {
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
  return pid;
}

// Kills `pid` after `delay`; false when it ended by itself first.
bool killed_after(pid_t pid, std::chrono::microseconds delay) {
  std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

// Starts `argv` in `dir` with its output thrown away, kills it after `delay`; false when it
// ended by itself first.
bool kill_after(const std::string& dir, std::vector<std::string> argv,
                std::chrono::microseconds delay) {
  return killed_after(start_quietly(dir, std::move(argv)), delay);
}

// The next ADD as the form makes it, in a new run: the counter read, one more than it offered.
int next_form_add(const std::string& dir) {
  testing::UnexpectedStop stop;
  testing::RetryingDeviceErrors retry;
  Catalogue c(system_file_io(), dir, stop, retry);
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
  const testing::TempDir temp("kvkilladd");
  const std::string dir = temp.str();
  const std::string util = KV_BINARY_DIR "/kvtrack-util";
  ASSERT_EQ(run("'" + util + "' -C '" + dir + "' init >/dev/null"), 0) << temp.disk_full_note();
  std::string csv = testing::csv_header("\r\n");
  for (int i = 0; i < 300; ++i) {
    csv +=
        testing::csv_row({{"NAME", "IMPORTED " + std::to_string(i % 17)}, {"ALBUM", "A"}}, "\r\n");
  }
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
}

// A kill at any moment of an import leaves the catalogue as it was or with the whole file in:
// never a part of it, so running the same import again is always right.
TEST(KillLoop, AKilledImportIsWholeOrAbsent) {
  const testing::TempDir temp("kvkillimport");
  const std::string dir = temp.str();
  const std::string util = KV_BINARY_DIR "/kvtrack-util";
  ASSERT_EQ(run("'" + util + "' -C '" + dir + "' init >/dev/null"), 0) << temp.disk_full_note();
  std::mt19937 rng(5);
  size_t held = 0;
  int killed = 0, rounds = 0;
  for (int round = 0; round < 60; ++round, ++rounds) {
    // Rows of their own tape numbers, so a second run of the same file after a kill that left
    // nothing is taken whole, and one after a kill that left everything is refused whole.
    std::string csv = testing::csv_header("\r\n");
    for (int i = 1; i <= 400; ++i) {
      csv += testing::csv_row({{"TAPENUM", std::to_string(round * 400 + i)},
                               {"NAME", "GROUP " + std::to_string(rng() % 50)},
                               {"ALBUM", "A " + std::to_string(i)}},
                              "\r\n");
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
}

std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A large import killed at a random moment, 20 times, each on a fresh catalogue: the kill may
// come after a key file built with the import's rows was put in place and before the commit.
// `check` must take every such key file for what the next start rebuilds, not for damage, and
// exit 0; the next start then drops the batch, and the catalogue is sound and as it was.
TEST(KillLoop, CheckAfterAKilledLargeImportSaysTheNextStartRecovers) {
  const testing::TempDir temp("kvkillbig");
  const std::string util = KV_BINARY_DIR "/kvtrack-util";
  std::string csv = testing::csv_header("\r\n");
  for (int i = 1; i <= 20000; ++i) {
    csv += testing::csv_row(
        {{"NAME", "GROUP " + std::to_string(i % 97)}, {"ALBUM", "ALBUM " + std::to_string(i)}},
        "\r\n");
  }
  const std::string rows = temp / "rows.csv";
  std::ofstream(rows) << csv;
  // The kills are spread over the time a whole import takes here, so that they fall into every
  // part of it on a machine of any speed.
  const std::string timed = temp / "timed";
  fs::create_directory(timed);
  ASSERT_EQ(run("'" + util + "' -C '" + timed + "' init >/dev/null"), 0) << temp.disk_full_note();
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run("cd '" + timed + "' && '" + util + "' import '" + rows + "' >/dev/null"), 0)
      << temp.disk_full_note();
  auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  std::mt19937 rng(20);
  int killed = 0;
  for (int round = 0; round < 20; ++round) {
    const std::string dir = temp / ("round" + std::to_string(round));
    fs::create_directory(dir);
    ASSERT_EQ(run("'" + util + "' -C '" + dir + "' init >/dev/null"), 0) << temp.disk_full_note();
    killed += kill_after(dir, {util, "import", rows},
                         std::chrono::microseconds(rng() % (whole.count() + 1)));
    const std::string report = dir + "/check.txt";
    EXPECT_EQ(run("'" + util + "' -C '" + dir + "' check >'" + report + "' 2>&1"), 0)
        << "round " << round << ":\n"
        << text_of(report) << temp.disk_full_note();
    size_t held = read_catalogue(dir).size();  // the next start
    EXPECT_TRUE(held == 0 || held == 20000) << "round " << round << ": " << held << " albums";
    EXPECT_EQ(run("'" + util + "' -C '" + dir + "' check >'" + report + "' 2>&1"), 0)
        << "round " << round << ", after the next start:\n"
        << text_of(report);
    fs::remove_all(dir);
  }
  std::cout << "20 imports of 20,000 rows (" << whole.count() / 1000 << " ms whole), " << killed
            << " killed in the middle\n";
}

// A collection export of `rows` albums, each a copy of its own release but the first, of which
// the file holds two copies; the releases from `first_release` on, the titles from `title` 0.
std::string collection_export(int rows, int first_release, const std::string& title) {
  std::string csv =
      "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date "
      "Added\r\n";
  for (int i = 0; i < rows; ++i) {
    const int release = first_release + std::max(i - 1, 0);
    csv += "C-" + std::to_string(i) + ",Artist " + std::to_string(i % 50) + "," + title + " " +
           std::to_string(i) + ",Label,LP,,1990," + std::to_string(release) +
           ",Uncategorized,2024-01-01 10:00:00\r\n";
  }
  return csv;
}

// A collection's import killed at a random moment, then the program run before anything else
// (it recovers the catalogue, and MODIFY changes the group name of an album imported before and
// of the first album of the killed import, when the kill left it in), then the same import
// again: the catalogue holds each row of the collection once, never twice and never not at all,
// wherever the kill fell; a further import adds nothing, and check finds the catalogue sound.
// The kills are spread over the time a whole import takes here.
TEST(KillLoop, AKilledCollectionImportNeitherDoublesNorLosesAnAlbum) {
  const testing::TempDir temp("kvkillrelease");
  const std::string util = KV_BINARY_DIR "/kvtrack-util";
  const std::string program = KV_BINARY_DIR "/kvtrack";
  constexpr int kEarlier = 3, kRows = 3000;
  const std::string earlier = temp / "earlier.csv", rows = temp / "rows.csv";
  std::ofstream(earlier) << collection_export(kEarlier, 900000, "Earlier");
  std::ofstream(rows) << collection_export(kRows, 1, "Title");
  const std::string keys = temp / "keys.txt";
  auto modify = [](int tape, const std::string& group) {
    return "Home Right Enter \"" + std::to_string(tape) + "\" Enter " +
           testing::form_entry_keys({{"NAME", "Ctrl-Y " + testing::typed(group)}}) +
           " Ctrl-Enter\n";
  };
  std::ofstream(keys) << "Enter\n" + modify(1, "CHANGED ON THE FORM") +
                             modify(kEarlier + 1, "CHANGED TOO") + "Esc Ctrl-Esc End Enter\n";
  const std::string timed = temp / "timed";
  fs::create_directory(timed);
  ASSERT_EQ(run("'" + util + "' -C '" + timed + "' init >/dev/null"), 0) << temp.disk_full_note();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run("cd '" + timed + "' && '" + util + "' import '" + rows + "' >/dev/null 2>&1"), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  fs::remove_all(timed);
  std::mt19937 rng(31);
  int killed = 0, left_whole = 0;
  for (int round = 0; round < 20; ++round) {
    const std::string where = "round " + std::to_string(round);
    const std::string dir = temp / ("round" + std::to_string(round));
    fs::create_directory(dir);
    ASSERT_EQ(run("'" + util + "' -C '" + dir + "' init >/dev/null"), 0) << temp.disk_full_note();
    ASSERT_EQ(run("cd '" + dir + "' && '" + util + "' import '" + earlier + "' >/dev/null 2>&1"),
              0);
    killed += kill_after(dir, {util, "import", rows},
                         std::chrono::microseconds(rng() % (whole.count() + 1)));
    const bool in = read_catalogue(dir).size() == kEarlier + kRows;
    left_whole += in;
    ASSERT_EQ(run("cd '" + dir + "' && '" + program + "' --script '" + keys + "' >/dev/null 2>&1"),
              0)
        << where << ": the program";
    ASSERT_EQ(run("cd '" + dir + "' && '" + util + "' import '" + rows + "' >/dev/null 2>&1"), 0)
        << where;
    const Albums found = read_catalogue(dir);
    ASSERT_EQ(found.size(), static_cast<size_t>(kEarlier + kRows)) << where;
    ASSERT_EQ(found.at(1).first, "CHANGED ON THE FORM") << where;
    auto first_row = std::find_if(found.begin(), found.end(), [](const auto& album) {
      return album.second.second == "TITLE 0";
    });
    ASSERT_NE(first_row, found.end()) << where;
    ASSERT_EQ(first_row->second.first, in ? "CHANGED TOO" : "ARTIST 0") << where;
    ASSERT_EQ(run("cd '" + dir + "' && '" + util + "' import '" + rows + "' >/dev/null 2>&1"), 0)
        << where;
    ASSERT_EQ(run("cd '" + dir + "' && '" + util + "' import '" + earlier + "' >/dev/null 2>&1"), 0)
        << where;
    ASSERT_EQ(read_catalogue(dir).size(), static_cast<size_t>(kEarlier + kRows)) << where;
    ASSERT_EQ(run("'" + util + "' -C '" + dir + "' check >/dev/null 2>&1"), 0) << where;
    fs::remove_all(dir);
  }
  std::cout << "20 imports of a collection of " << kRows << " albums (" << whole.count() / 1000
            << " ms whole), " << killed << " killed before they ended; " << left_whole
            << " left the whole collection in\n";
}

// Starts `argv` in `dir` with its output thrown away; once `log` holds `word` (the writer says it
// is about to take the step the kill aims at), kills it after `delay`. False when it ended by
// itself first, or never said the word within a minute.
bool kill_once_logged(const std::string& dir, std::vector<std::string> argv, const std::string& log,
                      const std::string& word, std::chrono::microseconds delay) {
  const pid_t pid = start_quietly(dir, std::move(argv));
  int status = 0;
  bool ended = false;
  for (int waited = 0; waited < 60000 && !ended; ++waited) {
    if (testing::read_file(log).find(word) != std::string::npos) break;
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ended) return false;
  return killed_after(pid, delay);
}

// Kills aimed at the end of a form session (its close: CONTROL.DAT, then the album file marked
// clean) and at an import's commit (the batch synced, both key files built anew, the counter
// raised, the header written): the writer says in its log that it is about to close or commit
// and is killed 0 to 3 ms (a session) or 0 to 30 ms (an import) after. Every ADD it logged is
// there, an import is whole or absent (whole once it logged its commit), the catalogue checks
// sound, and the next ADD stores.
TEST(KillLoop, KillsAtTheCloseOfASessionOrTheCommitOfAnImportLoseNothing) {
  const testing::TempDir temp("kvkillend");
  const std::string dir = temp.str();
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
    const std::string said = testing::read_file(log);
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
