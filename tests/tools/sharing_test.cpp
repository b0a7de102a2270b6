// One catalogue, several programs at once, through the binaries: kvtrack-util's readers beside a
// running program see every finished operation and never half of one; its writers are told
// plainly that the catalogue is in use (status 75); two inits at once make one catalogue; a copy
// of the program refused at the open prints nothing; an import that waits on a pipe keeps no
// reader waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/record_access.h"
#include "platform/process_name.h"
#include "platform/program_end.h"
#include "tests/support/catalogue_dir.h"
#include "tests/support/form_keys.h"
#include "tests/support/holding_reader.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::CatalogueDir;
using testing::read_file;
using testing::run_command;
using testing::util_path;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// kvtrack-util ARGS in the current directory, its standard output and error kept apart.
Outcome util(const std::string& args) {
  Outcome o;
  o.out = run_command(util_path() + " " + args + " 2>util.err", &o.status);
  o.err = read_file("util.err");
  return o;
}

// The tool's path in single quotes, for a shell command line. Appended to: of "'" + path, g++
// 12 -O3 warns a false -Wrestrict.
std::string quoted_util() {
  std::string quoted(1, '\'');
  quoted.append(util_path()).append(1, '\'');
  return quoted;
}

std::string this_process() {
  return process_name(getpid()) + " (process " + std::to_string(getpid()) + ")";
}

// The program of this test: the record operations, as kvtrack runs them, on the directory's files.
struct Program {
  testing::RecordingFatalStop fatal;
  testing::RetryingDeviceErrors device;
  Catalogue catalogue{system_file_io(), ".", fatal, device};

  int add(int16_t tape, const std::string& name, const std::string& album) {
    catalogue.album = testing::album(tape, name, album);
    return catalogue.ADD(DataFileId::kAlbum);
  }
};

TEST(Sharing, TheToolReadsBesideTheProgramAndItsWritersAreToldPlainly) {
  CatalogueDir dir;
  Program program;
  ASSERT_EQ(program.catalogue.SET(KeyId::kNAMEKEY), 0);
  ASSERT_EQ(program.add(1, "ZEPHYR QUARTET", "NIGHT TRAINS"), 0);

  Outcome found = util("find zephyr");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("NIGHT TRAINS"), std::string::npos) << found.out;
  Outcome exported = util("export");
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.out.find("1,ZEPHYR QUARTET,NIGHT TRAINS"), std::string::npos) << exported.out;
  Outcome checked = util("check");
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("KVTRACK.DAT: in use by " + this_process()), std::string::npos)
      << checked.out;
  EXPECT_EQ(checked.out.find("interrupted"), std::string::npos) << checked.out;
  EXPECT_EQ(checked.out.find("next start"), std::string::npos) << checked.out;

  testing::write_file("rows.csv",
                      testing::csv_header() + testing::csv_row({{"NAME", "A"}, {"ALBUM", "B"}}));
  const std::string in_use =
      "kvtrack-util: the catalogue is in use by " + this_process() + "; try again when it ends\n";
  for (const char* writer : {"import rows.csv", "repair"}) {
    Outcome refused = util(writer);
    EXPECT_EQ(refused.status, exit_status::kInUse) << writer;
    EXPECT_EQ(refused.err, in_use) << writer;
    EXPECT_EQ(refused.out, "") << writer;
  }
  // `check || repair` leaves a sound catalogue in use alone.
  EXPECT_EQ(run_command("{ " + util_path() + " check || " + util_path() +
                        " repair; } >/dev/null 2>&1; echo $?"),
            "0\n");

  program.catalogue.close_all();
  EXPECT_EQ(util("import rows.csv").status, 0);
  EXPECT_EQ(util("check").out.find("in use"), std::string::npos);
}

// A reader that holds on (an export stopped with Ctrl-Z, say) keeps a writer of kvtrack-util from
// writing: it is told in the one line of a catalogue in use, naming the reader, and ends with 75,
// nothing written. Before: each waited 10 s and ended with 255 and "ERROR ON DISK C: DURING
// WRITE" / "DEVICE NOT READY". One test a writer: each waits its 10 s beside the others.
class HeldByAReader : public ::testing::TestWithParam<const char*> {};

TEST_P(HeldByAReader, AWriterOfTheToolIsToldTheCatalogueIsInUseAndEndsWith75) {
  CatalogueDir dir;
  dir.import(testing::csv_rows({testing::album(1, "HELD", "ALBUM", "", 1990, "N")}));
  testing::write_file("rows.csv",
                      testing::csv_header() + testing::csv_row({{"NAME", "A"}, {"ALBUM", "B"}}));
  const std::string files = read_file("KVTRACK.DAT") + read_file("KVTRACK.K01") +
                            read_file("KVTRACK.K02") + read_file("CONTROL.DAT");
  testing::HoldingReader reader(".");
  const Outcome refused = util(GetParam());
  const std::string by =
      process_name(reader.pid()) + " (process " + std::to_string(reader.pid()) + ")";
  EXPECT_EQ(refused.status, exit_status::kInUse);
  EXPECT_EQ(refused.err,
            "kvtrack-util: the catalogue is in use by " + by + "; try again when it ends\n");
  reader.let_go();
  EXPECT_EQ(read_file("KVTRACK.DAT") + read_file("KVTRACK.K01") + read_file("KVTRACK.K02") +
                read_file("CONTROL.DAT"),
            files);
  EXPECT_EQ(util(GetParam()).status, 0) << "once the reader has let go";
}

INSTANTIATE_TEST_SUITE_P(Writers, HeldByAReader, ::testing::Values("import rows.csv", "repair"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "Import" : "Repair");
                         });

// Exports in a loop beside the program making 300 ADDs on its form: every read ends well, holds
// only whole albums, and never fewer than the read before it.
TEST(Sharing, ReadersInALoopBesideThreeHundredAddsSeeOnlyFinishedOperations) {
  CatalogueDir dir;
  constexpr int kAdds = 300;
  std::string script = "Enter\n";  // ENTER/UPDATE ALBUM FILE
  for (int i = 1; i <= kAdds; ++i) {
    // ADD, group and album name, order number and year left empty, reorder Y, Ctrl-Enter.
    script += testing::add_album_keys({{"NAME", testing::typed("GROUP " + std::to_string(i % 7))},
                                       {"ALBUM", testing::typed("ALBUM " + std::to_string(i))}}) +
              "\n";
  }
  script += "Ctrl-Esc End Enter\n";  // back to the main menu, EXIT TO DOS
  testing::write_file("adds.script", script);

  // Readers in loops of their own: three of exports, one of checks with finds between them.
  const std::string u = "'" + util_path() + "'";
  std::vector<std::string> loops;
  for (const char* e : {"a", "b", "c"}) {
    loops.push_back(std::string("n=0; while [ ! -e stop ]; do n=$((n+1)); ") + u +
                    " export --order record >read." + e +
                    ".$n 2>/dev/null; echo $? >>statuses; "
                    "done");
  }
  loops.push_back("while [ ! -e stop ]; do " + u + " check >/dev/null 2>&1; echo $? >>statuses; " +
                  u +
                  " find group >/dev/null 2>&1; s=$?; echo $((s == 1 ? 0 : s)) >>statuses; done");
  std::vector<pid_t> readers;
  for (const std::string& loop : loops) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", loop.c_str(), nullptr);
      _exit(127);
    }
    readers.push_back(pid);
  }
  // The program starts once the readers are under way (or after a minute, whatever happens).
  for (int i = 0; i < 6000 && !fs::exists("read.c.2"); ++i) usleep(10000);
  int status = -1;
  run_command("'" KV_BINARY_DIR "/kvtrack' --script adds.script", &status);
  testing::write_file("stop", "");
  for (pid_t pid : readers) waitpid(pid, nullptr, 0);
  ASSERT_EQ(status, 0);

  std::istringstream statuses(read_file("statuses"));
  int reads = 0, during = 0;
  for (int s; statuses >> s; ++reads) EXPECT_EQ(s, 0) << "read " << reads + 1;
  for (const char* e : {"a", "b", "c"}) {
    size_t before = 0;
    const std::string prefix = std::string("read.") + e + ".";
    for (int n = 1; fs::exists(prefix + std::to_string(n)); ++n) {
      std::istringstream csv(read_file(prefix + std::to_string(n)));
      std::string line;
      std::getline(csv, line);  // the header
      size_t albums = 0;
      while (std::getline(csv, line)) {
        ++albums;
        const std::string tape = std::to_string(albums);
        EXPECT_EQ(
            line.rfind(tape + ",GROUP " + std::to_string(albums % 7) + ",ALBUM " + tape + ",", 0),
            0u)
            << prefix << n << ": " << line;
      }
      EXPECT_GE(albums, before) << prefix << n;
      if (albums > 0 && albums < kAdds) ++during;
      before = albums;
    }
  }
  const std::string all = util("export --order record").out;
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), kAdds + 1);
  std::cout << reads << " reads, " << during << " of the exports while the program was adding\n";
}

// The rows of an import from a pipe that has given half of them and waits: the import has begun
// its batch and written slots of it, and readers still read beside it, seeing the catalogue as
// it was before the import, without waiting for the pipe; after its end the import is whole.
class SlowPipe {
 public:
  // Starts `kvtrack-util import -` reading a FIFO that this test writes.
  SlowPipe() {
    EXPECT_EQ(mkfifo("rows.fifo", 0600), 0);
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c",
            ("exec '" + util_path() + "' import - <rows.fifo >import.out 2>&1").c_str(), nullptr);
      _exit(127);
    }
    fd_ = open("rows.fifo", O_WRONLY);  // until the import has it open
  }
  ~SlowPipe() { finish(); }
  void write_rows(const std::string& text) {
    EXPECT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The end of the rows; the import's exit status.
  int finish() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ > 0) waitpid(pid_, &status_, 0);
    pid_ = -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = -1;
};

TEST(Sharing, ReadersReadBesideAnImportThatWaitsOnAPipe) {
  CatalogueDir dir;
  testing::write_file("rows.csv",
                      testing::csv_header() + testing::csv_row({{"NAME", "A"}, {"ALBUM", "B"}}));
  ASSERT_EQ(util("import rows.csv").status, 0);
  const std::string before = util("export --order record").out;
  const uintmax_t size_before = fs::file_size("KVTRACK.DAT");

  constexpr int kRows = 6000;  // several blocks of slots written before the last row
  std::string rows = testing::csv_header();
  auto piped = [](int i) {
    return testing::csv_row({{"NAME", "GROUP " + std::to_string(i % 50)}, {"ALBUM", "PIPED"}});
  };
  for (int i = 0; i < kRows / 2; ++i) rows += piped(i);
  SlowPipe pipe;
  pipe.write_rows(rows);
  // Slots of the batch on the disk (or a minute gone, whatever happens first).
  for (int i = 0; i < 6000 && fs::file_size("KVTRACK.DAT") == size_before; ++i) usleep(10000);
  ASSERT_GT(fs::file_size("KVTRACK.DAT"), size_before);

  Outcome exported = util("export --order record");
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, before);
  Outcome found = util("find piped");
  EXPECT_EQ(found.status, 1) << found.out << found.err;  // none of the import's albums yet
  Outcome checked = util("check");
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

  rows.clear();
  for (int i = kRows / 2; i < kRows; ++i) rows += piped(i);
  pipe.write_rows(rows);
  EXPECT_EQ(pipe.finish(), 0) << read_file("import.out");
  EXPECT_NE(read_file("import.out").find("imported 6000 albums; last tape number 6001"),
            std::string::npos)
      << read_file("import.out");
  const std::string after = util("export --order record").out;
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), kRows + 2);
  EXPECT_EQ(util("check").status, 0);
}

// Two inits started at once in one empty directory, 200 times: one makes the catalogue, the other
// is refused plainly, and the catalogue is sound.
TEST(Sharing, TwoInitsAtOnceMakeOneSoundCatalogue) {
  CatalogueDir dir(/*empty=*/true);
  for (int pair = 0; pair < 200; ++pair) {
    // Built by appending: g++ 12 at -O3 takes "literal" + string for an overlapping copy.
    std::string where = "pair";
    where += std::to_string(pair);
    fs::create_directory(where);
    const std::string one = quoted_util() + " -C " + where + " init >" + where + "/";
    std::string both = "( ";
    both += one + "a.out 2>&1; echo $? >" + where + "/a.status ) & ( " + one + "b.out 2>&1; " +
            "echo $? >" + where + "/b.status ) & wait";
    run_command(both);
    const std::string a = read_file(where + "/a.status"), b = read_file(where + "/b.status");
    EXPECT_TRUE((a == "0\n") != (b == "0\n"))
        << "pair " << pair << ": " << a << read_file(where + "/a.out") << b
        << read_file(where + "/b.out");
    for (const std::string& refused : {a, b}) {
      if (refused != "0\n") {
        EXPECT_TRUE(refused == "1\n" || refused == "75\n") << refused;
      }
    }
    int status = -1;
    run_command(quoted_util() + " -C " + where + " check >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0) << "pair " << pair;
    fs::remove_all(where);
  }
}

// A second copy of the program, refused at the open with its stop window, has not sent a byte
// to the printer when the listing asked for was to begin.
TEST(Sharing, ARefusedCopyOfTheProgramPrintsNothing) {
  CatalogueDir dir;
  Program program;
  ASSERT_EQ(program.catalogue.SET(KeyId::kNAMEKEY), 0);
  ASSERT_EQ(program.add(1, "ZEPHYR QUARTET", "NIGHT TRAINS"), 0);
  for (const char* choice : {"Down", "Down Down", "Down Down Down"}) {
    int status = -1;
    run_command(std::string("printf '") + choice +
                    " Enter Enter Enter' | env -u KVTRACK_PRINTER '" +
                    KV_BINARY_DIR "/kvtrack' --script - >/dev/null 2>&1",
                &status);
    EXPECT_EQ(status, exit_status::kFatalStop) << choice;
    EXPECT_FALSE(fs::exists("KVTRACK.PRN")) << choice << ": " << read_file("KVTRACK.PRN");
  }
}

}  // namespace
}  // namespace kv
