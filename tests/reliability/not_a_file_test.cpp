// Names that are not regular files, through the programs as the user runs them: a FIFO, a
// directory or a symbolic link in place of a file of the catalogue, of the help file or of a file
// that init or repair makes. Nothing waits on one (each program runs under `timeout`, so that a
// wait would end it with 124), nothing is written through one, and each is refused naming it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/bytes.h"
#include "engine/crc32.h"
#include "engine/file_header.h"
#include "tests/listings/listing_reference.h"
#include "tests/reliability/workspace.h"
#include "tests/support/form_keys.h"

namespace kv::reliability {
namespace {

namespace fs = std::filesystem;

// A program that waits for ever is ended after this long (a machine ten times slower than any
// in use runs each of these in well under a second).
const std::string kTimeout = "timeout 60 ";

enum class Kind { kFifo, kDirectory };

void put_in_place(const Workspace& w, const std::string& name, Kind kind) {
  fs::remove(w.path(name));
  if (kind == Kind::kFifo) {
    ASSERT_EQ(mkfifo(w.path(name).c_str(), 0600), 0);
  } else {
    fs::create_directory(w.path(name));
  }
}

void make_catalogue(const Workspace& w) {
  w.write("albums.csv", csv_of({test::make_album(1, "ONE", "A", "", 0, "N"),
                                test::make_album(2, "TWO", "B", "", 0, "N")}));
  ASSERT_EQ(w.util("init"), 0) << w.read("err.txt");
  ASSERT_EQ(w.util("import albums.csv"), 0) << w.read("err.txt");
}

// The keys that reach each file: the form (KVTRACK.DAT, KVTRACK.K02) and an ADD (CONTROL.DAT,
// KVTRACK.K01).
const std::string kReachEveryFile =
    testing::add_album_keys({{"NAME", testing::typed("G")}, {"ALBUM", testing::typed("A")}}) +
    " snap Ctrl-Esc End Enter\n";

TEST(NotAFile, InPlaceOfACatalogueFileItIsRefusedByName) {
  const char* names[] = {"KVTRACK.DAT", "KVTRACK.K01", "KVTRACK.K02", "CONTROL.DAT"};
  for (Kind kind : {Kind::kFifo, Kind::kDirectory}) {
    const char* kind_line = kind == Kind::kFifo ? "THIS NAME IS A FIFO OR A DEVICE, NOT A FILE:"
                                                : "THIS NAME IS A DIRECTORY, NOT A FILE:";
    for (const char* name : names) {
      SCOPED_TRACE(std::string(name) + (kind == Kind::kFifo ? " (FIFO)" : " (directory)"));
      Workspace w;
      make_catalogue(w);
      put_in_place(w, name, kind);
      const std::string full = w.path(name).string();
      EXPECT_EQ(w.run(kTimeout + kBin + "/kvtrack-util check >out.txt 2>err.txt </dev/null"), 1);
      const std::string said = std::string(name) + ": ACCESS DENIED";
      EXPECT_NE(w.read("out.txt").find(said), std::string::npos) << w.read("out.txt");
      EXPECT_NE(w.read("out.txt").find(std::string(kind_line).substr(0, 30)), std::string::npos)
          << w.read("out.txt");
      w.write("keys.txt", std::string("Enter\n") + kReachEveryFile);
      EXPECT_EQ(w.run("KVTRACK_PRINTER=out.prn " + kTimeout + kBin +
                      "/kvtrack --script keys.txt --screen-log screen.log 2>program.err"),
                255);
      EXPECT_NE(w.read("program.err").find("    ACCESS DENIED\n"), std::string::npos)
          << w.read("program.err");
      EXPECT_NE(
          w.read("program.err").find(std::string("    ") + kind_line + "\n    " + full + "\n"),
          std::string::npos)
          << w.read("program.err");
      EXPECT_NE(w.run(kTimeout + kBin + "/kvtrack-util export >out.txt 2>err.txt </dev/null"), 124);
    }
  }
}

TEST(NotAFile, InPlaceOfAFileInitMakesItIsLeftAlone) {
  for (const char* name : {"KVTRACK.DAT.NEW", "KVTRACK.K01.NEW", "CONTROL.DAT", "KVTRACK.DAT"}) {
    SCOPED_TRACE(name);
    Workspace w;
    put_in_place(w, name, Kind::kFifo);
    EXPECT_EQ(w.run(kTimeout + kBin + "/kvtrack-util init >out.txt 2>err.txt </dev/null"), 1);
    EXPECT_NE(w.read("err.txt").find(w.path(name).string() + " is not a regular file"),
              std::string::npos)
        << w.read("err.txt");
    struct stat st {};
    ASSERT_EQ(lstat(w.path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(w.has("KVTRACK.DAT") && std::string(name) != "KVTRACK.DAT");
  }
}

// KVTRACK.BAD a symbolic link (planted where others may write): what repair or the recovery of an
// interrupted run would set aside is not written through it, and the refusal names it.
TEST(NotAFile, ASymbolicLinkAsTheSetAsideFileIsNotFollowed) {
  Workspace w;
  make_catalogue(w);
  std::string album_file = w.read("KVTRACK.DAT");
  album_file[kPageSize + 128 + 20] ^= 0x10;  // record 2's slot no longer holds together
  w.write("KVTRACK.DAT", album_file);
  w.write("victim.txt", "KEEP");
  fs::create_symlink("victim.txt", w.path("KVTRACK.BAD"));
  const std::string link_line = "THIS NAME IS A SYMBOLIC LINK, WHICH IS NOT FOLLOWED";
  EXPECT_EQ(w.util("repair"), 1);
  EXPECT_NE(w.read("out.txt").find("KVTRACK.BAD: ACCESS DENIED / ERROR IN OPEN / DOS ERROR: "
                                   "ACCESS DENIED / " +
                                   link_line),
            std::string::npos)
      << w.read("out.txt");
  EXPECT_EQ(w.read("KVTRACK.DAT"), album_file);
  // The same file left by a run that did not close it: the next start recovers it.
  album_file[data_header::kClean] = 0;
  bytes::put32(reinterpret_cast<uint8_t*>(album_file.data()) + frame::kCrc,
               crc32(reinterpret_cast<const uint8_t*>(album_file.data()), frame::kCrc));
  w.write("KVTRACK.DAT", album_file);
  w.write("keys.txt", "Enter\nRight Right Enter snap Ctrl-Esc End Enter\n");
  EXPECT_EQ(w.run(kTimeout + kBin +
                  "/kvtrack --script keys.txt --screen-log screen.log "
                  "2>program.err"),
            255);
  EXPECT_NE(w.read("program.err")
                .find("    " + link_line + ":\n    " + w.path("KVTRACK.BAD").string() + "\n"),
            std::string::npos)
      << w.read("program.err");
  EXPECT_EQ(w.read("victim.txt"), "KEEP");
  EXPECT_EQ(w.read("KVTRACK.DAT"), album_file);
}

// F1 on the form with a FIFO as the help file: the help window says there is none, at once.
TEST(NotAFile, AsTheHelpFileThereIsNoHelp) {
  Workspace w;
  make_catalogue(w);
  put_in_place(w, "KVTRACK.HLP", Kind::kFifo);
  w.write("keys.txt", "Enter\nEnter F1 snap Esc Ctrl-Esc End Enter\n");
  EXPECT_EQ(w.run(kTimeout + kBin + "/kvtrack --script keys.txt --screen-log screen.log"), 0);
  EXPECT_NE(w.read("screen.log").find("No help is available."), std::string::npos);
}

}  // namespace
}  // namespace kv::reliability
