// Files that cannot be used stop the run with the window's lines and exit status 255, never a
// crash: missing, cut short, of another record length, garbage, empty; on real files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "data/declarations.h"
#include "data/error_log.h"
#include "engine/bytes.h"
#include "engine/crc32.h"
#include "engine/file_header.h"
#include "platform/process_name.h"
#include "tests/support/catalogue_fixture.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using testing::album;
using testing::check_catalogue_ok;
using testing::RecordingFatalStop;
using testing::RetryingDeviceErrors;
// Spoils the catalogue's files, or the system's answers about them, and checks how the run ends:
// with exact stop lines, a refused operation, a retried disk fault or an entry in the error log. A
// stop travels as a ProgramEnd exception, which stop_of turns into the recorded lines, so that a
// test compares whole texts in order. Tests on real files work in a temporary directory, while
// injected errors go through MemoryFileIo. Order matters throughout: the Catalogue that built or
// changed the files must be closed or gone before another opens them, or the second gets a sharing
// violation, which one test here provokes on purpose.
constexpr auto kAlbum = DataFileId::kAlbum;
// The three advice lines name the same command and differ only in the reason given. They are
// compared letter by letter with the stop's lines.
const std::string kRepairLine = "TO REBUILD THE KEY FILES RUN: kvtrack-util repair";
const std::string kSalvageLine = "TO SALVAGE THE ALBUMS RUN: kvtrack-util repair";
const std::string kUpgradeLine = "TO UPGRADE THE CATALOGUE RUN: kvtrack-util repair";

class Directory {
 public:
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  // Declared before path_, which is initialised from it: members are built in the order they are
  // declared.
  testing::TempDir dir_{"kvdata"};
  std::string path_ = dir_.str();
};

// The stream is a temporary, so it is flushed and closed before the function returns, and a
// Catalogue opened next sees all the bytes.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A catalogue on disk with three albums.
void make_catalogue(const Directory& dir) {
  testing::create_catalogue(system_file_io(), dir.path());
  RecordingFatalStop fatal;
  RetryingDeviceErrors device;
  // Declared after fatal and device, which it is given by reference, so it is destroyed before
  // them. It is gone when the helper returns, which leaves the files free for the test's own run.
  Catalogue c(system_file_io(), dir.path(), fatal, device);
  for (int16_t t : {1, 2, 3}) {
    c.album = album(t, "GROUP " + std::to_string(t));
    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes
    // on.
    ASSERT_EQ(c.ADD(kAlbum), 0);
  }
}

// Hands back the verdict without failing the test itself, for a catalogue that is expected to be
// damaged.
bool check_catalogue_ok_quietly(const std::string& directory) {
  RetryingDeviceErrors device;
  return check_catalogue(system_file_io(), device, directory).ok();
}

// Runs `use` on a fresh catalogue over the directory; returns the stop's lines, or nothing.
std::optional<std::vector<std::string>> stop_of(const std::string& directory,
                                                const std::function<void(Catalogue&)>& use,
                                                FileIo* io = nullptr) {
  RecordingFatalStop fatal;
  RetryingDeviceErrors device;
  // Built outside the try, so a ProgramEnd thrown by the constructor would escape the helper. The
  // stops compared here come from the operations in `use`.
  Catalogue c(io ? *io : system_file_io(), directory, fatal, device);
  // Can be set only now, because the Catalogue needs the fatal stop first.
  fatal.catalogue = &c;
  try {
    use(c);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 255);
    EXPECT_EQ(fatal.stops.size(), 1u);
    // With no stop recorded, at() throws std::out_of_range, so the test fails instead of reading
    // past the end.
    return fatal.stops.at(0).lines;
  }
  // Reached also when an ASSERT inside `use` returns early, since that leaves only the lambda; the
  // failure is recorded all the same.
  return std::nullopt;
}

// Reads the albums through the name key, so both KVTRACK.K02 and KVTRACK.DAT are used, but
// KVTRACK.K01 is not needed. Return codes are ignored: the loop ends at the end of file or by
// ProgramEnd.
void browse(Catalogue& c) {
  c.SET(KeyId::kNAMEKEY);
  while (!c.EOF_(kAlbum)) c.NEXT(kAlbum);
}

// One way to spoil one file, with the stop it must lead to. The damage function gets the directory
// because some cases start from the bytes of the sound file or of a neighbour.
struct DamageCase {
  const char* what;
  const char* file;
  std::function<std::string(const Directory&)> damage;  // the file's new bytes
  std::vector<std::string> lines;  // before the last line, which names the file by its full path
};

TEST(FatalStop, DamagedFilesStopWithTheirLines) {
  const auto cut = [](const char* name, size_t drop) {
    return [=](const Directory& d) {
      std::string b = read_bytes(d.file(name));
      // The drop must not exceed the file's size: the unsigned difference would wrap round, and
      // substr would then return the whole file undamaged.
      return b.substr(0, b.size() - drop);
    };
  };
  const auto garbage = [](const Directory&) {
    std::string g(8192, '\0');
    // A fixed pattern, the same on each run: byte 0 is 0, byte 1 is 7919 % 251 = 138, byte 2 is
    // 15838 % 251 = 25.
    for (size_t i = 0; i < g.size(); ++i) g[i] = static_cast<char>(i * 7919 % 251);
    return g;
  };
  const auto empty = [](const Directory&) { return std::string(); };
  const auto other_file = [](const char* name) {
    return [=](const Directory& d) { return read_bytes(d.file(name)); };
  };
  const auto flip_page = [](const Directory& d) {
    std::string b = read_bytes(d.file("KVTRACK.K02"));
    // Offset 4116 lies past the first 4096 bytes, which stay intact. The key file therefore opens,
    // and the damage shows only when the page is read: the stop says GETNODE, not OPNKEYS.
    b[4096 + 20] ^= 0x55;
    return b;
  };
  // The file as the earlier version wrote it: version 1, no catalogue identity.
  const auto earlier_version = [](const char* name) {
    return [=](const Directory& d) {
      std::string b = read_bytes(d.file(name));
      auto* header = reinterpret_cast<uint8_t*>(b.data());
      bytes::put16(header + frame::kVersion, 1);
      bytes::put64(header + data_header::kIdentity, 0);
      // Done last, because the checksum covers the bytes in front of its own field, the two just
      // changed among them. With the old checksum the header would look damaged rather than old.
      bytes::put32(header + frame::kCrc, crc32(header, frame::kCrc));
      return b;
    };
  };
  const std::string kNotData = "FILE IS NOT A VALID KIVOTRACK DATA FILE";
  // The advice depends on what can still be done: a data file cut short gets the salvage line, one
  // of the earlier version the upgrade line, and each key file case the repair line. A data file
  // that is empty, garbage or of another record length gets no advice.
  const DamageCase cases[] = {
      {"data file empty", "KVTRACK.DAT", empty, {kNotData, "ERROR IN OPEN"}},
      {"data file garbage", "KVTRACK.DAT", garbage, {kNotData, "ERROR IN OPEN"}},
      {"data file cut short",
       "KVTRACK.DAT",
       cut("KVTRACK.DAT", 100),
       {"INVALID DATA FILE", "ERROR IN OPEN", kSalvageLine}},
      {"data header cut short",
       "KVTRACK.DAT",
       cut("KVTRACK.DAT", 4096 + 128 * 3 - 100),
       {"INVALID DATA FILE", "ERROR IN OPEN", kSalvageLine}},
      {"data file of the earlier version",
       "KVTRACK.DAT",
       earlier_version("KVTRACK.DAT"),
       {"CATALOGUE FILE OF AN EARLIER VERSION", "ERROR IN OPEN", kUpgradeLine}},
      {"data file of another record length",
       "KVTRACK.DAT",
       other_file("CONTROL.DAT"),
       {"INVALID RECORD DECLARATION", "ERROR IN OPEN"}},
      {"key file empty",
       "KVTRACK.K02",
       empty,
       {"INVALID KEY FILE", "ERROR IN OPNKEYS", kRepairLine}},
      {"key file garbage",
       "KVTRACK.K02",
       garbage,
       {"INVALID KEY FILE", "ERROR IN OPNKEYS", kRepairLine}},
      {"key file cut short",
       "KVTRACK.K02",
       cut("KVTRACK.K02", 1000),
       {"INVALID KEY FILE", "ERROR IN OPNKEYS", kRepairLine}},
      {"key file of another key length",
       "KVTRACK.K02",
       other_file("KVTRACK.K01"),
       {"INVALID KEY FILE", "ERROR IN OPNKEYS", kRepairLine}},
      {"key page damaged",
       "KVTRACK.K02",
       flip_page,
       {"INVALID KEY FILE", "ERROR IN GETNODE", kRepairLine}},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so that no damage carries over to the next.
    Directory dir;
    make_catalogue(dir);
    // The new bytes are worked out before write_bytes truncates the file, so a case may read the
    // very file it replaces.
    write_bytes(dir.file(c.file), c.damage(dir));
    auto lines = stop_of(dir.path(), browse);
    ASSERT_TRUE(lines.has_value()) << c.what;
    std::vector<std::string> expected = c.lines;
    // The path is known only at run time, so it is added here and not in the table.
    expected.push_back(dir.file(c.file));
    EXPECT_EQ(*lines, expected) << c.what;
  }
}

TEST(FatalStop, AKeyEntryMissingAtDeleteIsADamagedKeyFile) {
  Directory dir;
  make_catalogue(dir);
  {
    // Take record 2's entry out of NAMEKEY behind the manager's back, leaving the file stamped as
    // up to date.
    RetryingDeviceErrors device;
    KeyedFile file(system_file_io(), device, dir.path(), album_file_declaration());
    // Keys are counted from 0 here: 1 is the name key, kept in KVTRACK.K02.
    KeyFile& key = file.writable_key(1);
    std::vector<uint8_t> record;
    file.data().read(2, record);
    // An entry is made from the record's own bytes and its number, which is why the record is read
    // first.
    key.erase(*file.entry_for(1, record, 2));
    file.close(true);
  }
  EXPECT_FALSE(check_catalogue_ok_quietly(dir.path()));
  auto lines = stop_of(dir.path(), [](Catalogue& c) {
    ASSERT_EQ(c.GET(kAlbum, 2), 0);
    // No return code is checked, because this call is expected to end in ProgramEnd.
    c.DELETE(kAlbum);
  });
  // The blank after DELKEY is part of the expected line; the comparison is exact.
  EXPECT_EQ(lines, (std::vector<std::string>{"INVALID KEY FILE", "ERROR IN DELKEY ", kRepairLine,
                                             dir.file("KVTRACK.K02")}));
  // Found before anything was written: the album is still there, and the key file, marked out of
  // date, is rebuilt by the next start.
  EXPECT_EQ(stop_of(dir.path(), [](Catalogue& c) { ASSERT_EQ(c.GET(kAlbum, 2), 0); }),
            std::nullopt);
  // The same album again, this time found by its tape number: GET by a key looks up the value
  // standing in the record, so TAPENUM is set first. With the name key rebuilt, the delete finds
  // the entry it missed before.
  EXPECT_EQ(stop_of(dir.path(),
                    [](Catalogue& c) {
                      c.album.TAPENUM = 2;
                      ASSERT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 0);
                      ASSERT_EQ(c.DELETE(kAlbum), 0);
                    }),
            std::nullopt);
  EXPECT_TRUE(check_catalogue_ok(system_file_io(), dir.path()));
}

TEST(FatalStop, MissingFilesAreNamed) {
  Directory dir;
  make_catalogue(dir);
  fs::remove(dir.file("KVTRACK.K02"));
  EXPECT_EQ(stop_of(dir.path(), browse),
            (std::vector<std::string>{"FILE NOT FOUND", "ERROR IN OPNKEYS",
                                      "DOS ERROR: FILE NOT FOUND", dir.file("KVTRACK.K02")}));
  // Both files are missing now, and the stop names the data file: it is reported ahead of its
  // keys. Its path also comes second here, in place of the "ERROR IN" line.
  fs::remove(dir.file("KVTRACK.DAT"));
  EXPECT_EQ(stop_of(dir.path(), browse),
            (std::vector<std::string>{"FILE NOT FOUND", dir.file("KVTRACK.DAT"),
                                      "DOS ERROR: FILE NOT FOUND"}));
  std::string nowhere = dir.path() + "/no/such/dir";
  EXPECT_EQ(stop_of(nowhere, [](Catalogue& c) { c.GET(DataFileId::kControl, 1); }),
            (std::vector<std::string>{"PATH NOT FOUND", nowhere + "/CONTROL.DAT",
                                      "DOS ERROR: PATH NOT FOUND"}));
}

TEST(FatalStop, WithoutTheTapeKeyBrowsingWorksAndTheFirstAddStops) {
  Directory dir;
  make_catalogue(dir);
  fs::remove(dir.file("KVTRACK.K01"));
  std::vector<int16_t> seen;
  auto lines = stop_of(dir.path(), [&](Catalogue& c) {
    c.SET(KeyId::kNAMEKEY);
    while (!c.EOF_(kAlbum) && c.NEXT(kAlbum) == 0) seen.push_back(c.album.TAPENUM);
    // Reading in record order does not need the tape key either. Only the ADD, which has to enter
    // the album in each key, does.
    c.SET(kAlbum);
    c.NEXT(kAlbum);
    c.album = album(9, "NEW");
    c.ADD(kAlbum);
  });
  // "GROUP 1" to "GROUP 3" sort by name in the same order as their tape numbers.
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 2, 3}));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"FILE NOT FOUND", "ERROR IN OPNKEYS",
                                      "DOS ERROR: FILE NOT FOUND", dir.file("KVTRACK.K01")}));
  // Nothing was added.
  RecordingFatalStop fatal;
  RetryingDeviceErrors device;
  Catalogue c(system_file_io(), dir.path(), fatal, device);
  // The three albums are records 1 to 3, so an added one would have been record 4; 35 is the code
  // for a record not found.
  EXPECT_EQ(c.GET(kAlbum, 4), 35);
}

TEST(FatalStop, ASecondCopyStopsAtOpen) {
  Directory dir;
  make_catalogue(dir);
  RecordingFatalStop fatal;
  RetryingDeviceErrors device;
  Catalogue first(system_file_io(), dir.path(), fatal, device);
  // This first operation makes the first copy open the album file and hold it, so the second is
  // refused although both run in one process.
  ASSERT_EQ(first.SET(KeyId::kNAMEKEY), 0);
  auto lines = stop_of(dir.path(), browse);
  // The last line names the copy that has the catalogue: here this very process.
  std::string holder = process_name(getpid()) + " (process " + std::to_string(getpid()) + ")";
  // The stop shows the holder in capitals, while paths keep their case. The cast to unsigned char
  // is needed because toupper is undefined for negative values.
  for (char& c : holder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "SHARING VIOLATION", "ERROR IN OPEN", "DOS ERROR: SHARING VIOLATION",
                       "THE FILE IS IN USE BY ANOTHER KIVOTRACK PROGRAM:", dir.file("KVTRACK.DAT"),
                       holder}));
  first.close_all();
  EXPECT_EQ(stop_of(dir.path(), browse), std::nullopt);
}

TEST(FatalStop, OperatingSystemRefusalsAreDescribed) {
  const std::pair<int, const char*> cases[] = {{EACCES, "ACCESS DENIED"},
                                               {EROFS, "ACCESS DENIED"},
                                               {EMFILE, "TOO MANY OPEN FILES"},
                                               {ENFILE, "TOO MANY OPEN FILES"},
                                               {ENOMEM, "INSUFFICIENT MEMORY"}};
  for (const auto& [error, text] : cases) {
    MemoryFileIo io;
    testing::create_catalogue(io);
    // Injected after the catalogue is created, so that the error meets the run and not the set-up.
    io.inject({MemoryFileIo::Call::kOpen, "KVTRACK.DAT", 0, 1, error});
    auto lines = stop_of("", browse, &io);
    ASSERT_TRUE(lines) << text;
    const std::string path = io.full_path("KVTRACK.DAT");
    // Want of memory is the one case here without a "DOS ERROR" line.
    if (error == ENOMEM) {
      EXPECT_EQ(*lines, (std::vector<std::string>{text, "ERROR IN OPEN", path}));
    } else {
      EXPECT_EQ(*lines, (std::vector<std::string>{text, "ERROR IN OPEN",
                                                  std::string("DOS ERROR: ") + text, path}));
    }
  }
}

TEST(FatalStop, ADiskFaultAsksFirstAndRetries) {
  MemoryFileIo io;
  testing::create_catalogue(io);
  // The fourth value is how many times the call fails: 2 here gives the two faults counted below,
  // each answered with a retry, after which the ADD succeeds.
  io.inject({MemoryFileIo::Call::kRead, "KVTRACK.K02", 0, 2, EIO});
  RecordingFatalStop fatal;
  RetryingDeviceErrors device;
  Catalogue c(io, "", fatal, device);
  c.album = album(1, "A");
  ASSERT_EQ(c.ADD(kAlbum), 0);
  EXPECT_EQ(device.faults.size(), 2u);
  EXPECT_FALSE(device.faults[0].writing);
  io.inject({MemoryFileIo::Call::kWrite, "KVTRACK.DAT", 0, 1, EIO});
  c.album = album(2, "B");
  ASSERT_EQ(c.ADD(kAlbum), 0);
  // The faults add up over the whole test: two reads and this write make three, so the new one has
  // index 2.
  ASSERT_EQ(device.faults.size(), 3u);
  EXPECT_TRUE(device.faults[2].writing);
  EXPECT_EQ(device.faults[2].condition, DiskCondition::kGeneralFailure);
  // ABORT ends the run from the prompt itself.
  device.abort_after = 3;
  // Three faults are on record already, so this fourth one is answered with ABORT.
  io.inject({MemoryFileIo::Call::kWrite, "KVTRACK.DAT", 0, 1, EIO});
  c.album = album(3, "C");
  EXPECT_THROW(c.ADD(kAlbum), ProgramEnd);
  EXPECT_TRUE(fatal.stops.empty());
}

TEST(FileSpace, AFullDiskRefusesTheOperationOnceThenStops) {
  for (int error : {ENOSPC, EDQUOT, EFBIG}) {
    // Each error gets a new catalogue, because the first refusal changes how the next one is
    // treated.
    MemoryFileIo io;
    testing::create_catalogue(io);
    RecordingFatalStop fatal;
    RetryingDeviceErrors device;
    Catalogue c(io, "", fatal, device);
    c.album = album(1, "A");
    ASSERT_EQ(c.ADD(kAlbum), 0);
    io.inject({MemoryFileIo::Call::kWrite, "KVTRACK.DAT", 0, 1, error});
    c.album = album(2, "B");
    EXPECT_EQ(c.ADD(kAlbum), 5);
    EXPECT_EQ(c.last_error(), "FILE SPACE NOT AVAILABLE");
    // The refused album must have left neither a record nor, as the next lookup shows, an entry in
    // the tape key.
    EXPECT_EQ(c.GET(kAlbum, 2), 35);
    c.album.TAPENUM = 2;
    EXPECT_EQ(c.GET(kAlbum, KeyId::kTAPEKEY), 35);
    // The same failure a second time. The lookups in between do not make up for the first refusal,
    // so this one stops the run.
    io.inject({MemoryFileIo::Call::kWrite, "KVTRACK.DAT", 0, 1, error});
    c.album = album(2, "B");
    EXPECT_THROW(c.ADD(kAlbum), ProgramEnd);
    ASSERT_EQ(fatal.stops.size(), 1u);
    EXPECT_EQ(fatal.stops[0].lines[0], "FILE SPACE NOT AVAILABLE");
    EXPECT_EQ(fatal.stops[0].lines[1], "FILE SYSTEM ERROR IN ADD");
  }
}

TEST(FileSpace, AFullKeyFileRefusesTheAddBeforeAnythingIsWritten) {
  MemoryFileIo io;
  testing::create_catalogue(io);
  RecordingFatalStop fatal;
  RetryingDeviceErrors device;
  {
    Catalogue c(io, "", fatal, device);
    for (int16_t t = 1; t <= 200; ++t) {
      c.album = album(t, "GROUP " + std::to_string(t));
      ASSERT_EQ(c.ADD(kAlbum), 0);
    }
    // Every page of the name key is full or nearly: the next adds need new pages.
    io.set_size_limit(io.file("KVTRACK.K02")->size());
    int refused = 0;
    // How many more albums fit depends on the room left in the pages, so the loop tries up to 60
    // and ends at the first refusal.
    for (int16_t t = 201; t <= 260 && refused == 0; ++t) {
      c.album = album(t, "GROUP " + std::to_string(t));
      int code = c.ADD(kAlbum);
      if (code == 5) {
        refused = t;
        // Record number and tape number agree because the albums were added from 1 upwards with
        // none refused before this one.
        EXPECT_EQ(c.GET(kAlbum, t), 35);
      }
    }
    ASSERT_GT(refused, 0);
    // Lifted while the Catalogue is still alive, so that whatever it writes on closing is not
    // refused too.
    io.set_size_limit(std::nullopt);
  }
  EXPECT_TRUE(check_catalogue_ok(io));
}

TEST(FileSpace, TheFileSizeLimitOfTheProcessIsAFullDisk) {
  Directory dir;
  make_catalogue(dir);
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // By default SIGXFSZ ends the process. Ignored, it lets the write beyond the limit fail with
  // EFBIG, which the program can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  // Only the soft limit is lowered; a process without privileges could not raise the hard one
  // again.
  tight.rlim_cur = fs::file_size(dir.file("KVTRACK.DAT")) + 64;
  RecordingFatalStop fatal;
  RetryingDeviceErrors device;
  int code = -1;
  {
    Catalogue c(system_file_io(), dir.path(), fatal, device);
    // Opens the album file before the limit applies, so that only the ADD meets it.
    c.SET(kAlbum);
    setrlimit(RLIMIT_FSIZE, &tight);
    c.album = album(4, "TOO MUCH");
    // The code is kept and checked after the limit and the handler are restored. An ASSERT in
    // between could return early and leave the limit on for the tests that follow.
    code = c.ADD(kAlbum);
    setrlimit(RLIMIT_FSIZE, &old);
  }
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(code, 5);
  Catalogue again(system_file_io(), dir.path(), fatal, device);
  EXPECT_EQ(again.GET(kAlbum, 4), 35);
  EXPECT_EQ(again.GET(kAlbum, 3), 0);
}

TEST(ErrorLog, AppendsEachStopWithItsTime) {
  MemoryFileIo io;
  ASSERT_TRUE(append_error_log(io, "dir", {"FILE NOT FOUND", "/x/KVTRACK.DAT"}, 0));
  ASSERT_TRUE(append_error_log(io, "dir", {"INVALID KEY FILE"}, 0));
  std::string log = *io.file("dir/KVTRACK.ERR");
  // The closing *** belongs to the second entry, which shows that it was appended after the first
  // and a blank line.
  EXPECT_NE(log.find("FATAL STOP\nFILE NOT FOUND\n/x/KVTRACK.DAT\n\n***"), std::string::npos);
  EXPECT_NE(log.find("FATAL STOP\nINVALID KEY FILE\n\n"), std::string::npos);
  // Time 0 falls in 1969 or 1970 whatever the time zone, so only "19" is compared. rfind from
  // position 0 tests the start of the text.
  EXPECT_EQ(log.rfind("*** 19", 0), 0u);
}

// In a directory others may write to, KVTRACK.ERR may be a symbolic link planted by one of them:
// the log is not written through it, neither to a file it names nor to one it would create.
// The same for the system's files and for the in-memory files of the tests.
TEST(ErrorLog, APlantedLinkIsNotFollowed) {
  Directory dir;
  std::ofstream(dir.file("victim.txt")) << "KEEP";
  MemoryFileIo memory;
  memory.put_file("dir/victim.txt", "KEEP");
  for (const char* target : {"victim.txt", "absent.txt"}) {
    SCOPED_TRACE(target);
    // Removes the link itself, not the file it names. In the first round there is nothing to
    // remove, which is no error.
    fs::remove(dir.file("KVTRACK.ERR"));
    // A relative target is resolved from the link's own directory, so it names a file beside
    // KVTRACK.ERR.
    fs::create_symlink(target, dir.file("KVTRACK.ERR"));
    EXPECT_FALSE(append_error_log(system_file_io(), dir.path(), {"INVALID KEY FILE"}, 0));
    EXPECT_EQ(read_bytes(dir.file("victim.txt")), "KEEP");
    EXPECT_FALSE(fs::exists(dir.file("absent.txt")));

    memory.put_symlink("dir/KVTRACK.ERR", std::string("dir/") + target);
    EXPECT_FALSE(append_error_log(memory, "dir", {"INVALID KEY FILE"}, 0));
    EXPECT_EQ(memory.file("dir/victim.txt"), "KEEP");
    EXPECT_EQ(memory.file("dir/absent.txt"), std::nullopt);
  }
  // What the other modes do with a link: they follow it, as they always have.
  int handle = -1;
  ASSERT_EQ(memory.open("dir/KVTRACK.ERR", OpenMode::kCreateOrOpen, handle), 0);
  // The link still names absent.txt from the last round, so the open has created that file: an
  // empty text here, where a missing file gives nullopt.
  EXPECT_EQ(memory.file("dir/absent.txt"), "");
}

}  // namespace
}  // namespace kv
