// Bad input at the edges, through the programs as the user runs them: a CSV file that cannot be
// imported leaves every catalogue file byte for byte as it was, whatever is wrong with it; a
// printer command that dies in the middle of a listing brings up the printer prompt, and RETRY
// prints the whole listing once, ABORT ends the run with status 255.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/listings/listing_reference.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
const std::string kBin = KV_BINARY_DIR;
const std::string kHeader = "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER\r\n";

class Workspace {
 public:
  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "kvbad.XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~Workspace() { fs::remove_all(dir_); }
  // Runs a shell command in the workspace; its exit status.
  int run(const std::string& command) const {
    int raw = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string catalogue_bytes() const {
    std::string all;
    for (const char* f : {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"}) {
      all += read(f) + '|';
    }
    return all;
  }

 private:
  fs::path dir_;
};

std::string garbage(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string g(n, '\0');
  for (char& c : g) c = static_cast<char>(rng());
  return g;
}

TEST(BadInput, ARefusedImportLeavesEveryFileAsItWas) {
  struct Case {
    const char* what;
    std::string rows;
    const char* message;
  };
  const Case cases[] = {
      {"a field of 4 MB", "1,\"" + std::string(4 << 20, 'A') + "\",T,,,\r\n", "NAME is too long"},
      {"a line of 4 MB with no line end", std::string(4 << 20, 'x'), "has 1 field, not 6"},
      {"random bytes", garbage(64 << 10, 3), "line "},
      {"a NUL inside a field", std::string("1,A\0B,T,,,\r\n", 12), "NAME holds a character"},
      {"an embedded newline left open at the end", "1,\"A\r\n", "a quoted field is not closed"},
      {"a second byte-order mark",
       "\xEF\xBB\xBF"
       "1,A,T,,,\r\n",
       "TAPENUM is not a number"},
      {"tape number below the range", "-32769,A,T,,,\r\n", "TAPENUM is not a number"},
      {"tape number above the range", "32768,A,T,,,\r\n", "TAPENUM is not a number"},
      {"a sign alone", "-,A,T,,,\r\n", "TAPENUM is not a number"},
      {"a hexadecimal number", "0x10,A,T,,,\r\n", "TAPENUM is not a number"},
      {"year below the range", "1,A,T,,-32769,\r\n", "YEARREL is not a number"},
      {"year with blanks", "1,A,T,, 1970,\r\n", "YEARREL is not a number"},
      {"a control character", "1,A\x1b[2J,T,,,\r\n", "NAME holds a character"},
      {"UTF-8 cut short", "1,A\xC3,T,,,\r\n", "NAME holds a character"},
      {"UTF-8 of a surrogate", "1,A\xED\xA0\x80,T,,,\r\n", "NAME holds a character"},
  };
  for (const auto& c : cases) {
    Workspace w;
    ASSERT_EQ(w.run(kBin + "/kvtrack-util init >/dev/null"), 0);
    w.write("good.csv", kHeader + "5,FIRST,ROW,,,\r\n");
    ASSERT_EQ(w.run(kBin + "/kvtrack-util import good.csv >/dev/null 2>&1"), 0);
    const std::string before = w.catalogue_bytes();
    w.write("in.csv", kHeader + "7,SECOND,ROW,,,\r\n" + c.rows);
    EXPECT_EQ(w.run(kBin + "/kvtrack-util import in.csv >out.txt 2>err.txt"), 1) << c.what;
    EXPECT_NE(w.read("err.txt").find(c.message), std::string::npos)
        << c.what << ": " << w.read("err.txt").substr(0, 200);
    EXPECT_TRUE(w.catalogue_bytes() == before) << c.what << ": a file was changed";
  }
}

TEST(BadInput, TheWholeRangeOfNumbersIsTaken) {
  Workspace w;
  ASSERT_EQ(w.run(kBin + "/kvtrack-util init >/dev/null"), 0);
  w.write("in.csv", kHeader + "-32768,LOW,T,,-32768,\r\n32767,HIGH,T,,32767,\r\n0,ZERO,T,,0,\r\n");
  ASSERT_EQ(w.run(kBin + "/kvtrack-util import in.csv >/dev/null 2>&1"), 0);
  ASSERT_EQ(w.run(kBin + "/kvtrack-util export --order record >out.csv"), 0);
  EXPECT_EQ(w.read("out.csv"),
            kHeader + "-32768,LOW,T,,-32768,\r\n32767,HIGH,T,,32767,\r\n0,ZERO,T,,0,\r\n");
}

// A catalogue of the reference albums and a listing run through the program with the printer
// command given.
class DyingPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string csv = kHeader;
    for (const AlbumRecord& r : albums_) {
      csv += std::to_string(r.TAPENUM) + "," + std::string(r.NAME.trimmed()) + "," +
             std::string(r.ALBUM.trimmed()) + "," + std::string(r.ORDERNUM.trimmed()) + "," +
             std::to_string(r.YEARREL) + "," + std::string(r.REORDER.trimmed()) + "\r\n";
    }
    w_.write("albums.csv", csv);
    ASSERT_EQ(w_.run(kBin + "/kvtrack-util init >/dev/null && " + kBin +
                     "/kvtrack-util import albums.csv >/dev/null 2>&1"),
              0);
  }
  int list(const std::string& answer_keys, const std::string& printer) {
    w_.write("keys.txt", "Home Down Enter\n" + answer_keys + "\nEnd Enter\n");
    return w_.run("KVTRACK_PRINTER=" + printer + " " + kBin +
                  "/kvtrack --script keys.txt --screen-log screen.log");
  }
  Workspace w_;
  std::vector<AlbumRecord> albums_ = test::catalogue_of_500();
};

// The first run of the command takes 3,000 bytes of the listing and dies; the next takes all.
const std::string kDiesMidStream =
    "'|if [ -e tried ]; then cat > out.prn; else touch tried; head -c 3000 > out.prn; exit 1; fi'";

TEST_F(DyingPrinter, RetryPrintsTheWholeListingOnce) {
  ASSERT_EQ(list("snap r", kDiesMidStream), 0);
  EXPECT_NE(w_.read("screen.log").find("PRINTER OFF-LINE"), std::string::npos);
  EXPECT_NE(w_.read("screen.log").find("ACTION:  RETRY  ABORT  IGNORE"), std::string::npos);
  const std::string printed = w_.read("out.prn");
  size_t line3 = printed.find("ALBUM LISTING\n\r");
  ASSERT_NE(line3, std::string::npos);
  line3 += 15;
  const std::string date = printed.substr(line3 + 24, 11), time = printed.substr(line3 + 49, 7);
  EXPECT_EQ(printed, test::ref_listing(test::in_name_order(albums_), date, time));
}

TEST_F(DyingPrinter, AbortEndsTheRunWithStatus255AndNoFatalStop) {
  EXPECT_EQ(list("snap a", kDiesMidStream), 255);
  EXPECT_NE(w_.read("screen.log").find("PRINTER OFF-LINE"), std::string::npos);
  EXPECT_EQ(w_.read("KVTRACK.ERR"), "") << "ended by a fatal stop, not by ABORT";
  EXPECT_EQ(w_.read("out.prn").size(), 3000u);  // what the command took before it died
}

}  // namespace
}  // namespace kv
