// A write the operating system refuses, through the programs as the user meets it: a directory
// the user may not write to (a key file to be rebuilt there) and a disk that is really full.
// The form refuses the operation with its one code, "FILE SPACE NOT AVAILABLE", and the error log
// says which refusal it was; kvtrack-util says "permission denied" or "no space left on the
// device" with the file's path, never the one for the other.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/reliability/workspace.h"
#include "tests/support/error_doubles.h"
#include "tests/support/faulting_file_io.h"
#include "tests/support/form_keys.h"
#include "tests/support/other_users.h"

namespace kv::reliability {
namespace {

using testing::FaultingFileIo;
using testing::FaultKind;

namespace fs = std::filesystem;
using testing::kMemberA;

const std::string kAddAndSnap =
    "Enter " +
    testing::add_album_keys(
        {{"NAME", testing::typed("REFUSED GROUP")}, {"ALBUM", testing::typed("REFUSED ALBUM")}}) +
    " snap Ctrl-Esc End Enter\n";

std::string rows(int count) {
  std::string csv = kCsvHeader;
  for (int i = 1; i <= count; ++i) {
    csv += testing::csv_row({{"NAME", "GROUP " + std::to_string(i)},
                             {"ALBUM", "ALBUM"},
                             {"YEARREL", "1990"},
                             {"REORDER", "N"}},
                            "\r\n");
  }
  return csv;
}

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The directory is root's and 0755; its files are A's, 0664. KVTRACK.K01 is another catalogue's,
// so that the first change must rebuild it: KVTRACK.K01.NEW cannot be made. Before: the form said
// FILE SPACE NOT AVAILABLE and nothing anywhere said permission.
TEST(RefusedWrite, ADirectoryTheUserMayNotWriteIsToldAsPermission) {
  Workspace w;
  fs::permissions(w.dir(), fs::perms(0755));
  const fs::path dir = w.path("catalogue");
  fs::create_directories(dir / "other");
  if (const std::string why = testing::why_no_other_users(dir, kBin); !why.empty()) {
    GTEST_SKIP() << why;
  }
  ASSERT_EQ(w.run("cd catalogue && " + kBin + "/kvtrack-util init >/dev/null && " + kBin +
                  "/kvtrack-util -C other init >/dev/null && cp other/KVTRACK.K01 . && "
                  "rm -r other && touch KVTRACK.ERR"),
            0);
  w.write("rows.csv", rows(3));
  for (const auto& entry : fs::directory_iterator(dir)) {
    ASSERT_EQ(chown(entry.path().c_str(), kMemberA.uid, kMemberA.gid), 0);
    fs::permissions(entry.path(), fs::perms(0664));
  }
  fs::permissions(w.path("rows.csv"), fs::perms(0644));
  w.write("keys.txt", kAddAndSnap);
  fs::permissions(w.path("keys.txt"), fs::perms(0644));
  fs::create_directory(w.path("out"));
  fs::permissions(w.path("out"), fs::perms(0777));
  const std::string out = w.path("out").string();
  const std::string k01_new = (dir / "KVTRACK.K01.NEW").string();

  EXPECT_EQ(testing::run_as(kMemberA, dir,
                            kBin + "/kvtrack --script ../keys.txt >" + out + "/screen 2>&1"),
            0);
  EXPECT_TRUE(holds(w.read("out/screen"), "FILE SPACE NOT AVAILABLE")) << w.read("out/screen");
  const std::string log = w.read("catalogue/KVTRACK.ERR");
  EXPECT_TRUE(holds(log,
                    " OPERATION REFUSED\nFILE SPACE NOT AVAILABLE\nERROR IN OPNKEYS\n"
                    "DOS ERROR: ACCESS DENIED\n" +
                        k01_new + "\n"))
      << log;

  EXPECT_EQ(testing::run_as(kMemberA, dir,
                            kBin + "/kvtrack-util import ../rows.csv >" + out + "/import 2>&1"),
            255);
  const std::string told = w.read("out/import");
  EXPECT_TRUE(holds(told, "kvtrack-util: " + k01_new + ": permission denied\n")) << told;
  EXPECT_FALSE(holds(told, "no space") || holds(told, "FILE SPACE") || holds(told, "DISK FULL"))
      << told;

  EXPECT_EQ(testing::run_as(kMemberA, dir, kBin + "/kvtrack-util repair >" + out + "/repair 2>&1"),
            1);
  const std::string repaired = w.read("out/repair");
  EXPECT_TRUE(holds(repaired, "KVTRACK.K01.NEW: permission denied: ACCESS DENIED")) << repaired;
  EXPECT_TRUE(holds(repaired, "nothing was changed")) << repaired;
  EXPECT_FALSE(holds(repaired, "no space")) << repaired;
}

// A file system of its own, in a mount namespace of the test's own (it goes with the last
// process in it), filled up after the catalogue was made. KVTRACK.ERR is there already, with room
// in its last page.
TEST(RefusedWrite, AFullDiskIsToldAsNoSpace) {
  Workspace w;
  fs::create_directory(w.path("full"));
  if (w.run("unshare -m --propagation private sh -c 'mount -t tmpfs -o size=1m kvfull full' "
            ">/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no file system of a test's own can be mounted here (unshare -m, mount)";
  }
  w.write("rows.csv", rows(400));
  w.write("keys.txt", kAddAndSnap);
  const std::string script =
      "mount -t tmpfs -o size=1m kvfull full && cd full && " + kBin +
      "/kvtrack-util init >/dev/null && echo started >KVTRACK.ERR && "
      "(dd if=/dev/zero of=filler bs=4k >/dev/null 2>&1; true) && " +
      kBin + "/kvtrack --script ../keys.txt >../screen 2>&1; echo $? >../program-status; " + kBin +
      "/kvtrack-util import ../rows.csv >../import 2>&1; echo $? >../import-status; "
      "cp KVTRACK.ERR ../log";
  ASSERT_EQ(w.run("unshare -m --propagation private sh -c '" + script + "'"), 0);
  const std::string full_dir = w.path("full").string();

  EXPECT_EQ(w.read("program-status"), "0\n") << w.read("screen");
  EXPECT_TRUE(holds(w.read("screen"), "FILE SPACE NOT AVAILABLE")) << w.read("screen");
  const std::string log = w.read("log");
  EXPECT_TRUE(holds(log, " OPERATION REFUSED\nFILE SPACE NOT AVAILABLE\n")) << log;
  EXPECT_TRUE(holds(log, "DOS ERROR: DISK FULL\n" + full_dir + "/KVTRACK.K0")) << log;

  EXPECT_EQ(w.read("import-status"), "255\n") << w.read("import");
  const std::string told = w.read("import");
  EXPECT_TRUE(holds(told, "kvtrack-util: " + full_dir +
                              "/KVTRACK.DAT: no space left on the "
                              "device\n"))
      << told;
  EXPECT_FALSE(holds(told, "permission") || holds(told, "ACCESS DENIED")) << told;
}

// A DELETE whose key file refuses its first write with ENOSPC, as a full copy-on-write disk
// refuses a write in place: made by a run on the real files, then looked at with the programs.
// Before: the DELETE said FILE SPACE NOT AVAILABLE, yet the album was gone from KVTRACK.DAT while
// both keys held it; check found 2 problems, and the next run's first NEXT stopped with INVALID
// KEY FILE / ERROR IN GETNODE.
TEST(RefusedWrite, ADeleteWhoseKeyFileRefusesItsWriteChangesNothing) {
  Workspace w;
  w.write("rows.csv", rows(30));
  ASSERT_EQ(w.util("init"), 0) << w.read("err.txt");
  ASSERT_EQ(w.util("import rows.csv"), 0) << w.read("err.txt");
  ASSERT_EQ(w.util("export --order record"), 0);
  const std::string before = w.read("out.txt");

  FaultingFileIo io(system_file_io());
  testing::RetryingDeviceErrors device;
  testing::RecordingFatalStop fatal;
  int code = -1;
  {
    Catalogue c(io, w.dir().string(), fatal, device);
    fatal.catalogue = &c;
    c.album.TAPENUM = 20;
    ASSERT_EQ(c.GET(DataFileId::kAlbum, KeyId::kTAPEKEY), 0);
    io.arm({FaultKind::kEnospcInPlace, 1, false, "KVTRACK.K0"});
    code = c.DELETE(DataFileId::kAlbum);
    EXPECT_TRUE(io.struck());
    c.close_all();
  }
  EXPECT_TRUE(fatal.stops.empty());
  EXPECT_EQ(code, err::kFileSpace);
  ASSERT_EQ(w.util("export --order record"), 0);
  EXPECT_EQ(w.read("out.txt"), before) << "refused, so nothing removed";
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
  // The next run browses every album by name with NEXT: tape 20's among them.
  std::string next_all = "Enter\nRight Right";
  for (int i = 0; i < 30; ++i) next_all += " Enter snap";
  EXPECT_EQ(w.program(next_all + " Ctrl-Esc End Enter\n"), 0) << w.read("program.err");
  EXPECT_TRUE(holds(w.read("screen.log"), "Group Name    : GROUP 20 ")) << w.read("screen.log");
  EXPECT_TRUE(holds(w.read("screen.log"), "Group Name    : GROUP 9 "));  // the last by name
  EXPECT_EQ(w.util("check"), 0) << w.read("out.txt");
}

}  // namespace
}  // namespace kv::reliability
