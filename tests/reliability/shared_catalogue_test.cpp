// A catalogue shared by the members of one group, in a directory of that group (setgid, so that
// every file made in it is of the group), each member with a umask of their own: whatever one
// member's run writes anew (a key file rebuilt, CONTROL.DAT made anew, KVTRACK.BAD, KVTRACK.ERR)
// the other can still read and write. Through the programs, run as other users.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/reliability/workspace.h"
#include "tests/support/form_keys.h"
#include "tests/support/other_users.h"

namespace kv::reliability {
namespace {

namespace fs = std::filesystem;
using testing::kMemberA;
using testing::kMemberB;
using testing::kSharedGroup;
using testing::mode_and_group;
using testing::ModeAndGroup;
using testing::OtherUser;

constexpr const char* kCatalogueFiles[] = {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02",
                                           "CONTROL.DAT"};

// A workspace with the group's directory `shared` (root's, of the group, 2775) and `scratch`,
// where each user's runs leave their output under names of their own.
class SharedDirectory {
 public:
  SharedDirectory() {
    fs::permissions(w_.dir(), fs::perms(0755));
    fs::create_directory(shared());
    fs::create_directory(scratch());
    if (chown(shared().c_str(), 0, kSharedGroup) != 0 || chmod(shared().c_str(), 02775) != 0 ||
        chmod(scratch().c_str(), 01777) != 0) {
      why_not_ = "the test's directories cannot be given to the group";
      return;
    }
    why_not_ = testing::why_no_other_users(shared(), kBin);
  }
  const std::string& why_not() const { return why_not_; }
  fs::path shared() const { return w_.path("shared"); }
  fs::path scratch() const { return w_.path("scratch"); }
  std::string out(const OtherUser& u) const { return w_.read(name(u, "out")); }
  std::string err(const OtherUser& u) const { return w_.read(name(u, "err")); }
  const Workspace& root() const { return w_; }

  // kvtrack-util as `user` in the shared directory.
  int util(const OtherUser& user, const std::string& arguments) const {
    return testing::run_as(user, shared(),
                           kBin + "/kvtrack-util " + arguments + " >" + path(user, "out") + " 2>" +
                               path(user, "err") + " </dev/null");
  }
  // kvtrack on a key script, as `user`; listings into the scratch directory.
  int program(const OtherUser& user, const std::string& keys) const {
    w_.write(name(user, "keys"), keys);
    chmod(w_.path(name(user, "keys")).c_str(), 0644);
    return testing::run_as(user, shared(),
                           "KVTRACK_PRINTER=" + path(user, "prn") + " " + kBin +
                               "/kvtrack --script " + path(user, "keys") + " >" +
                               path(user, "out") + " 2>" + path(user, "err"));
  }
  // An import file every user can read, in the scratch directory.
  std::string rows(const std::string& file, const std::vector<AlbumRecord>& albums) const {
    w_.write("scratch/" + file, csv_of(albums));
    chmod(w_.path("scratch/" + file).c_str(), 0644);
    return w_.path("scratch/" + file).string();
  }
  std::string read_shared(const std::string& name) const { return w_.read("shared/" + name); }
  void write_shared(const std::string& name, const std::string& bytes) const {
    w_.write("shared/" + name, bytes);
  }

 private:
  static std::string name(const OtherUser& u, const char* what) {
    return "scratch/" + std::string(what) + "-" + std::to_string(u.uid) + ".txt";
  }
  std::string path(const OtherUser& u, const char* what) const {
    return w_.path(name(u, what)).string();
  }

  Workspace w_;
  std::string why_not_;
};

AlbumRecord numbered(int tape, const std::string& group) {
  AlbumRecord r;
  r.TAPENUM = static_cast<int16_t>(tape);
  r.NAME.assign(group);
  r.ALBUM.assign("ALBUM " + std::to_string(tape));
  r.REORDER.assign("N");
  return r;
}

const std::string kAddOnTheForm =
    "Enter\n" +
    testing::add_album_keys(
        {{"NAME", testing::typed("ADDED ON THE FORM")}, {"ALBUM", testing::typed("BY A")}}) +
    "\nCtrl-Esc End Enter\n";
constexpr const char* kPrintAll = "Down Enter End Enter\n";

const ModeAndGroup kGroupsFile{0664, kSharedGroup};

// Before: init made 0644 files whatever the umask, and a key file that B (umask 022) rebuilt
// came back 0644 and B's: A's next import stopped with ACCESS DENIED on KVTRACK.K01.
TEST(SharedCatalogue, WhatOneMemberWritesAnewTheOtherCanStillWrite) {
  SharedDirectory d;
  if (!d.why_not().empty()) GTEST_SKIP() << d.why_not();
  ASSERT_EQ(d.util(kMemberA, "init"), 0) << d.err(kMemberA);
  for (const char* f : {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT", "KVTRACK.HLP"})
    EXPECT_EQ(mode_and_group(d.shared() / f), kGroupsFile) << f << ": 0666 less A's umask, 002";

  ASSERT_EQ(d.util(kMemberB, "import " + d.rows("b.csv", {numbered(1, "B'S")})), 0)
      << d.err(kMemberB);
  for (const char* f : kCatalogueFiles)
    EXPECT_EQ(mode_and_group(d.shared() / f), kGroupsFile) << f << " after B's import";
  ASSERT_EQ(d.util(kMemberA, "import " + d.rows("a.csv", {numbered(2, "A'S")})), 0)
      << d.err(kMemberA);
  ASSERT_EQ(d.program(kMemberA, kAddOnTheForm), 0) << d.err(kMemberA);

  // B with umask 077 meets a damaged record (a stop: KVTRACK.ERR made) and repairs it (the slot
  // set aside into KVTRACK.BAD, CONTROL.DAT made anew where it was removed): every file new to
  // the directory takes the album file's mode and group.
  const OtherUser private_b{kMemberB.uid, kSharedGroup, 077};
  std::string album_file = d.read_shared("KVTRACK.DAT");
  album_file[4096 + 8 + 5] ^= 0x20;  // in the first record: its checksum no longer holds
  d.write_shared("KVTRACK.DAT", album_file);
  ASSERT_EQ(d.program(private_b, kPrintAll), 255) << d.err(private_b);
  fs::remove(d.shared() / "CONTROL.DAT");
  EXPECT_EQ(d.util(private_b, "repair"), 0) << d.out(private_b) << d.err(private_b);
  for (const char* f : {"KVTRACK.ERR", "KVTRACK.BAD", "CONTROL.DAT", "KVTRACK.K01", "KVTRACK.K02"})
    EXPECT_EQ(mode_and_group(d.shared() / f), kGroupsFile) << f << " made by B, umask 077";

  // A goes on with all of it: an import, a stop logged, a check.
  ASSERT_EQ(d.util(kMemberA, "import " + d.rows("c.csv", {numbered(9, "A'S")})), 0)
      << d.err(kMemberA);
  d.write_shared("KVTRACK.K02", "not a key file");
  EXPECT_EQ(d.program(kMemberA, kPrintAll), 255);
  EXPECT_EQ(d.read_shared("KVTRACK.ERR").find("FATAL STOP", 30) != std::string::npos, true)
      << "A's stop was not logged after B's: " << d.read_shared("KVTRACK.ERR");
  EXPECT_EQ(d.util(kMemberA, "repair"), 0) << d.out(kMemberA) << d.err(kMemberA);
  EXPECT_EQ(d.util(kMemberB, "export"), 0) << d.err(kMemberB);
  EXPECT_NE(d.out(kMemberB).find("ADDED ON THE FORM,BY A"), std::string::npos) << d.out(kMemberB);
  EXPECT_NE(d.out(kMemberB).find("9,A'S,ALBUM 9"), std::string::npos) << d.out(kMemberB);
}

}  // namespace
}  // namespace kv::reliability
