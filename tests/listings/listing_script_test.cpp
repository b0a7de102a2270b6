// The listings through the whole program: a catalogue made with kvtrack-util, the main menu
// driven by a key script, the printer named by KVTRACK_PRINTER.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/listings/listing_reference.h"
#include "tests/support/catalogue_dir.h"
#include "tests/support/files.h"
#include "tests/support/process_state.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;

const std::string kBin = KV_BINARY_DIR;

// The menu keys of each listing choice; the last line leaves the program.
constexpr const char* kReportKeys = "Home Down Enter\n";
constexpr const char* kSelectKeys = "Home Down Down Enter\n";
constexpr const char* kReorderKeys = "Home Down Down Down Enter\n";
constexpr const char* kExitKeys = "End Enter\n";

std::string quoted(const fs::path& p) {
  std::string q = "'";
  q += p.string();
  q += "'";
  return q;
}

int run_shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<AlbumRecord> only(const std::vector<AlbumRecord>& rows,
                              const std::function<bool(const AlbumRecord&)>& keep) {
  std::vector<AlbumRecord> out;
  std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), keep);
  return out;
}

struct Stamp {
  std::string date;
  std::string time;
};

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// "MMM DD,YYYY" with a blank for a leading zero of the day.
bool is_print_date(const std::string& d) {
  const std::string months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  size_t month = months.find(d.substr(0, 3));
  return d.size() == 11 && month != std::string::npos && month % 3 == 0 && d[3] == ' ' &&
         (d[4] == ' ' || (d[4] >= '1' && d[4] <= '3')) && digit(d[5]) && d[6] == ',' &&
         digit(d[7]) && digit(d[8]) && digit(d[9]) && digit(d[10]);
}

// "HH:MMAM" or "HH:MMPM", 12-hour, with a blank for a leading zero of the hour.
bool is_print_time(const std::string& t) {
  return t.size() == 7 && (t[0] == ' ' || t[0] == '1') && digit(t[1]) && t[2] == ':' &&
         t[3] >= '0' && t[3] <= '5' && digit(t[4]) && (t[5] == 'A' || t[5] == 'P') && t[6] == 'M';
}

// The print date and time of the listing's first header, checked against their formats.
Stamp stamp_of(const std::string& stream) {
  size_t line3 = stream.find("ALBUM LISTING\n\r");
  if (line3 == std::string::npos) return {};
  line3 += 15;
  Stamp stamp{stream.substr(line3 + 24, 11), stream.substr(line3 + 49, 7)};
  EXPECT_TRUE(is_print_date(stamp.date)) << stamp.date;
  EXPECT_TRUE(is_print_time(stamp.time)) << stamp.time;
  return stamp;
}

// The listing with every print date and time blotted out.
std::string without_stamps(std::string stream) {
  for (size_t at = stream.find("ALBUM LISTING\n\r"); at != std::string::npos;
       at = stream.find("ALBUM LISTING\n\r", at + 1)) {
    size_t line3 = at + 15;
    std::fill_n(stream.begin() + static_cast<long>(line3 + 24), 11, '#');
    std::fill_n(stream.begin() + static_cast<long>(line3 + 49), 7, '#');
  }
  return stream;
}

class ListingThroughTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kBin + "/kvtrack")) << "kvtrack is not built";
    ASSERT_TRUE(fs::exists(kBin + "/kvtrack-util")) << "kvtrack-util is not built";
    ASSERT_EQ(run_shell("cd " + quoted(dir_) + " && " + kBin + "/kvtrack-util init >/dev/null"), 0);
    // Planted as stored, small letters and "y" marks included, which no import makes.
    kv::testing::plant_albums(dir_.string(), rows_);
  }

  // Runs the program on the script with KVTRACK_PRINTER set (and any other settings given in
  // `environment`); the exit status.
  int run_program(const std::string& script, const std::string& printer,
                  const std::string& environment = "") {
    std::ofstream(dir_ / "keys.txt") << script;
    return run_shell("cd " + quoted(dir_) + " && KVTRACK_PRINTER=" + printer + " " + environment +
                     " " + kBin + "/kvtrack --script keys.txt --screen-log screen.log");
  }
  std::string screen_log() { return testing::read_file(dir_ / "screen.log"); }
  std::string printed() { return testing::read_file(dir_ / "out.prn"); }
  std::string out() { return quoted(dir_ / "out.prn"); }

  std::vector<AlbumRecord> rows_ = catalogue_of_500();
  std::vector<AlbumRecord> ordered_ = in_name_order(rows_);
  kv::testing::TempDir temp_{"kvlisting"};
  const fs::path& dir_ = temp_.path();
};

struct ChoiceCase {
  const char* name;
  std::string keys;
  std::function<bool(const AlbumRecord&)> selected;
  size_t expected_albums;
};

TEST_F(ListingThroughTheProgram, EachChoicePrintsItsAlbumsInNameOrder) {
  const ChoiceCase cases[] = {
      {"entire list", kReportKeys, [](const AlbumRecord&) { return true; }, 500},
      {"group of 60", std::string(kSelectKeys) + "\"BIG GROUP\" Enter\n",
       [](const AlbumRecord& a) { return a.NAME == Text<30>("BIG GROUP"); }, 60},
      {"reorder marks", kReorderKeys,
       [](const AlbumRecord& a) { return a.REORDER == Text<1>("Y"); }, 125},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "out.prn");
    ASSERT_EQ(run_program(c.keys + kExitKeys, out()), 0);
    std::string stream = printed();
    std::vector<AlbumRecord> expected = only(ordered_, c.selected);
    ASSERT_EQ(expected.size(), c.expected_albums);
    Stamp stamp = stamp_of(stream);
    EXPECT_EQ(stream, ref_listing(expected, stamp.date, stamp.time));
  }
}

TEST_F(ListingThroughTheProgram, GroupOfSixtyFillsPagesOf54And6) {
  ASSERT_EQ(run_program(std::string(kSelectKeys) + "\"BIG GROUP\" Enter\n" + kExitKeys, out()), 0);
  std::string stream = printed();
  EXPECT_NE(stream.find("PAGE #  2"), std::string::npos);
  EXPECT_EQ(stream.find("PAGE #  3"), std::string::npos);
  EXPECT_EQ(std::count(stream.begin(), stream.end(), '\x1B'), 4);  // 2 headers, 2 footers
}

TEST_F(ListingThroughTheProgram, SelectionMatchesCapitalsExactly) {
  ASSERT_EQ(run_program(std::string(kSelectKeys) + "\"Big Group\" Enter\n" + kExitKeys, out()), 0);
  std::string stream = printed();
  Stamp stamp = stamp_of(stream);
  EXPECT_EQ(stream, ref_listing({}, stamp.date, stamp.time));
}

TEST_F(ListingThroughTheProgram, ListingTwiceDiffersOnlyInDateAndTime) {
  ASSERT_EQ(run_program(std::string(kReportKeys) + kReportKeys + kExitKeys, out()), 0);
  std::string both = printed();
  Stamp stamp = stamp_of(both);
  size_t one = ref_listing(ordered_, stamp.date, stamp.time).size();
  ASSERT_EQ(both.size(), 2 * one);
  EXPECT_EQ(without_stamps(both.substr(0, one)), without_stamps(both.substr(one)));
  EXPECT_EQ(both.substr(0, one), ref_listing(ordered_, stamp.date, stamp.time));
}

// A printer out of paper: the prompt comes up for every write, IGNORE goes on with the next,
// the screen under the prompt comes back, and EXIT TO DOS then ends the run normally.
TEST_F(ListingThroughTheProgram, IgnoreOnAFullPrinterReturnsToTheMenu) {
  // 125 reorder albums on pages of 54, 54 and 17: every one of the writes faults.
  std::string keys = std::string(kReorderKeys) + "snap\n";
  size_t writes = 1 + 125 + 2 * 2 + 1;  // header, lines, two page breaks (footer + header), footer
  for (size_t i = 0; i < writes; ++i) keys += "i ";
  keys += "\nsnap\n" + std::string(kExitKeys);
  ASSERT_EQ(run_program(keys, "/dev/full"), 0);
  std::string log = testing::read_file(dir_ / "screen.log");
  size_t second = log.find("=== snap 2");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(log.substr(0, second).find("PRINTER OUT OF PAPER"), std::string::npos);
  EXPECT_NE(log.substr(0, second).find("ACTION:  RETRY  ABORT  IGNORE"), std::string::npos);
  EXPECT_EQ(log.substr(second).find("ERROR"), std::string::npos);
  EXPECT_NE(log.substr(second).find("PRINT REORDER ALBUMS ONLY"), std::string::npos);
}

TEST_F(ListingThroughTheProgram, AbortEndsTheProgramWithStatus255) {
  EXPECT_EQ(run_program(std::string(kReportKeys) + "snap a\n", "/nonexistent-kv-dir/out.prn"), 255);
  std::string log = testing::read_file(dir_ / "screen.log");
  EXPECT_NE(log.find("PRINTER OFF-LINE"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "KVTRACK.ERR")) << "ended by a fatal stop, not by ABORT";
}

TEST_F(ListingThroughTheProgram, RetryPrintsTheWholeListingOnceThePrinterIsBack) {
  // The first run of the command fails and leaves a mark; RETRY runs it again.
  std::string command = "'|if [ -e tried ]; then cat > out.prn; else touch tried; exit 1; fi'";
  ASSERT_EQ(run_program(std::string(kReportKeys) + "r\n" + kExitKeys, command), 0);
  std::string stream = printed();
  Stamp stamp = stamp_of(stream);
  EXPECT_EQ(stream, ref_listing(ordered_, stamp.date, stamp.time));
}

// Printers that never answer, with a timeout of 1 s: off-line, and the run goes on to the prompt
// instead of hanging; a printer that is slow but keeps its pace within the timeout (a pause of
// half of it, 3 s, so that a machine ten times slower keeps it too) is not off-line. What the
// program started is ended by the time it has ended.
TEST_F(ListingThroughTheProgram, APrinterThatNeverAnswersIsOffLineAfterTheTimeout) {
  struct Case {
    const char* name;
    std::string printer;  // KVTRACK_PRINTER, in the catalogue's directory
    bool fifo;            // the printer is a FIFO nobody reads
    bool off_line;        // the prompt comes up (answered ABORT); else the listing prints whole
    const char* timeout = "1";  // KVTRACK_PRINTER_TIMEOUT
  };
  const Case cases[] = {
      {"FIFO without a reader", "printer.fifo", true, true},
      {"command that never reads", "'|exec sleep 30'", false, true},
      {"command that takes the listing and never ends", "'|cat >/dev/null; exec sleep 30'", false,
       true},
      {"command that exits non-zero", "'|cat >/dev/null; exit 3'", false, true},
      {"slow but working command", "'|sleep 1.5; cat > out.prn'", false, false, "3"},
  };
  const testing::ProcessMark mark(dir_.string(), /*in_this_process=*/false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "out.prn");
    if (c.fifo) {
      ASSERT_EQ(mkfifo((dir_ / "printer.fifo").c_str(), 0600), 0);
    }
    std::string keys = std::string(kReportKeys) + (c.off_line ? "snap a\n" : kExitKeys);
    int status =
        run_program(keys, c.printer, mark.assignment() + " KVTRACK_PRINTER_TIMEOUT=" + c.timeout);
    if (c.fifo) fs::remove(dir_ / "printer.fifo");
    if (c.off_line) {
      EXPECT_EQ(status, 255);
      EXPECT_NE(screen_log().find("PRINTER OFF-LINE"), std::string::npos);
    } else {
      EXPECT_EQ(status, 0);
      std::string stream = printed();
      Stamp stamp = stamp_of(stream);
      EXPECT_EQ(stream, ref_listing(ordered_, stamp.date, stamp.time));
    }
    EXPECT_EQ(mark.running(), std::vector<pid_t>{}) << "a printer command is still running";
  }
}

// KVTRACK.PRN in a directory others may write to, made a symbolic link by one of them: the
// listing is not appended to the link's target (nor does it create one); the printer is
// off-line. A link the user names in KVTRACK_PRINTER is the user's choice and is followed.
TEST_F(ListingThroughTheProgram, APlantedPrinterFileLinkIsOffLineAndItsTargetUntouched) {
  std::ofstream(dir_ / "victim.txt") << "KEEP";
  for (const char* target : {"victim.txt", "absent.txt"}) {
    SCOPED_TRACE(target);
    fs::remove(dir_ / "KVTRACK.PRN");
    fs::create_symlink(target, dir_ / "KVTRACK.PRN");
    EXPECT_EQ(run_program(std::string(kReportKeys) + "snap a\n", ""), 255);
    EXPECT_NE(screen_log().find("PRINTER OFF-LINE"), std::string::npos);
    EXPECT_EQ(testing::read_file(dir_ / "victim.txt"), "KEEP");
    EXPECT_FALSE(fs::exists(dir_ / "absent.txt"));
  }
  fs::create_symlink("chosen.prn", dir_ / "mine.prn");
  ASSERT_EQ(run_program(std::string(kReportKeys) + kExitKeys, "mine.prn"), 0);
  std::string stream = testing::read_file(dir_ / "chosen.prn");
  Stamp stamp = stamp_of(stream);
  EXPECT_EQ(stream, ref_listing(ordered_, stamp.date, stamp.time));
}

// 300 albums, the 251st in name order damaged on disk: the listing stops there with the message
// window. What was printed before the stop is not lost.
class ListingStoppedByADamagedRecord : public ListingThroughTheProgram {
 protected:
  static constexpr size_t kDamaged = 251;  // in name order, and so also the record number

  ListingStoppedByADamagedRecord() {
    rows_.clear();
    for (int i = 1; i <= 300; ++i) {
      char group[24];  // "GROUP " and any int, as the compiler counts it
      std::snprintf(group, sizeof group, "GROUP %03d", i);
      rows_.push_back(make_album(i, group, "ALBUM " + std::to_string(i), "ORD-" + std::to_string(i),
                                 1960 + i % 40, i % 2 ? "Y" : "N"));
    }
    ordered_ = in_name_order(rows_);
  }
  void SetUp() override {
    ListingThroughTheProgram::SetUp();
    // A byte of the record's group name changed: its checksum fails when the listing reads it
    // (docs/file-formats.md: slots of 128 bytes after the 4096-byte header page).
    std::fstream data(dir_ / "KVTRACK.DAT", std::ios::in | std::ios::out | std::ios::binary);
    const std::streamoff name_byte = 4096 + static_cast<std::streamoff>(kDamaged - 1) * 128 + 8 + 2;
    data.seekg(name_byte);
    char byte = 0;
    data.get(byte);
    data.seekp(name_byte);
    data.put(static_cast<char>(byte ^ 0x01));
  }

  // The header and every album line before the damaged one, as the layout prints them: the
  // whole listing of those albums without the footer of its last page.
  std::string printed_before_the_stop(const Stamp& stamp) {
    std::vector<AlbumRecord> before(ordered_.begin(), ordered_.begin() + (kDamaged - 1));
    std::vector<std::string> sections = ref_sections(before, stamp.date, stamp.time);
    sections.pop_back();
    std::string bytes;
    for (const std::string& section : sections) bytes += section;
    return bytes;
  }
};

TEST_F(ListingStoppedByADamagedRecord, ThePrinterHasEveryLineBeforeTheStop) {
  EXPECT_EQ(run_program(std::string(kReportKeys) + "snap Enter\n", out()), 255);
  EXPECT_NE(screen_log().find("Press any key to continue"), std::string::npos);
  std::string stream = printed();
  Stamp stamp = stamp_of(stream);
  EXPECT_EQ(stream, printed_before_the_stop(stamp));
  EXPECT_TRUE(fs::exists(dir_ / "KVTRACK.ERR"));
}

// The printer faults when it is handed the lines at the stop: the printer prompt comes up as
// always, and ABORT there still lets the stop show its window and write its log.
TEST_F(ListingStoppedByADamagedRecord, APrinterFaultAtTheStopBringsThePrinterPrompt) {
  EXPECT_EQ(run_program(std::string(kReportKeys) + "snap a snap Enter\n", "/dev/full"), 255);
  std::string log = screen_log();
  size_t second = log.find("=== snap 2");
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(log.substr(0, second).find("PRINTER OUT OF PAPER"), std::string::npos);
  EXPECT_NE(log.substr(second).find("Press any key to continue"), std::string::npos);
  EXPECT_NE(testing::read_file(dir_ / "KVTRACK.ERR").find("FATAL STOP"), std::string::npos);
}

// KVTRACK.ERR made a symbolic link by another user: the stop goes on (window, files closed,
// status 255) and the link's target is neither appended to nor created.
TEST_F(ListingStoppedByADamagedRecord, APlantedErrorLogLinkLeavesItsTargetUntouched) {
  std::ofstream(dir_ / "victim.txt") << "KEEP";
  for (const char* target : {"victim.txt", "absent.txt"}) {
    SCOPED_TRACE(target);
    fs::remove(dir_ / "KVTRACK.ERR");
    fs::create_symlink(target, dir_ / "KVTRACK.ERR");
    EXPECT_EQ(run_program(std::string(kReportKeys) + "snap Enter\n", out()), 255);
    EXPECT_NE(screen_log().find("Press any key to continue"), std::string::npos);
    EXPECT_EQ(testing::read_file(dir_ / "victim.txt"), "KEEP");
    EXPECT_FALSE(fs::exists(dir_ / "absent.txt"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "KVTRACK.ERR"));
  }
}

}  // namespace
}  // namespace kv::test
