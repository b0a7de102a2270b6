// Stops on file errors as the user meets them: the message window, the error log, the files
// closed, "Press any key to continue" and exit status 255.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "app/fatal_stop_window.h"
#include "app/kvtrack.h"
#include "tests/support/catalogue_dir.h"
#include "tests/support/form_keys.h"
#include "tests/support/memory_file_io.h"
#include "tests/support/program_run.h"
#include "tests/support/script_console.h"
#include "tests/support/window_drawing.h"

namespace kv {
namespace {

using testing::CatalogueDir;
using testing::row_text;

using StopRun = testing::ProgramRun;

TEST(FatalStop, MissingAlbumFileShowsItsPathLogsItAndEndsWith255) {
  CatalogueDir dir(/*empty=*/true);
  StopRun run("Enter snap X");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(run.console.script_done());  // the key was read before the end
  EXPECT_TRUE(run.shows("FILE NOT FOUND", 0));
  EXPECT_TRUE(run.shows((dir.path() / "KVTRACK.DAT").string(), 0));
  EXPECT_TRUE(run.shows("DOS ERROR: FILE NOT FOUND", 0));
  EXPECT_TRUE(run.shows("Press any key to continue", 0));
  std::string log = testing::read_file(dir.path() / "KVTRACK.ERR");
  EXPECT_NE(log.find("FILE NOT FOUND"), std::string::npos);
  EXPECT_NE(log.find((dir.path() / "KVTRACK.DAT").string()), std::string::npos);
}

TEST(FatalStop, AListingOnAGarbageAlbumFileStops) {
  CatalogueDir dir;
  testing::write_file(dir.path() / "KVTRACK.DAT", std::string(5000, 'x'));
  setenv("KVTRACK_PRINTER", (dir.path() / "out.prn").c_str(), 1);
  StopRun run("Down Enter snap Enter");
  unsetenv("KVTRACK_PRINTER");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(run.shows("Press any key to continue", 0));
}

TEST(FatalStop, WithoutTheTapeKeyFileBrowsingWorksAndTheFirstAddStops) {
  CatalogueDir dir;
  dir.import(testing::csv_rows({testing::album(1, "ALPHA", "A", "", 0, "N")}));
  std::filesystem::remove(dir.path() / "KVTRACK.K01");
  StopRun run(
      "Enter Right Right Enter snap"  // NEXT shows the album
      " Home " +
      testing::add_album_keys({{"NAME", testing::typed("b")}, {"ALBUM", testing::typed("b")}}) +
      " snap X");
  EXPECT_EQ(row_text(run.snap(0), 10, 33, 37), "ALPHA");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(run.shows("FILE NOT FOUND", 1));
  EXPECT_TRUE(run.shows("ERROR IN OPNKEYS", 1));
  EXPECT_EQ(
      dir.export_csv("name"),
      testing::csv_header() + testing::csv_rows({testing::album(1, "ALPHA", "A", "", 0, "N")}));
}

// A fresh catalogue, made by kvtrack-util, in an in-memory file system whose faults a test chooses.
void load_new_catalogue(MemoryFileIo& io, const std::string& directory) {
  CatalogueDir made;
  io.add_directory(directory);
  for (const auto& entry : std::filesystem::directory_iterator(made.path()))
    io.put_file(directory + "/" + entry.path().filename().string(),
                testing::read_file(entry.path()));
}

// The last close of the run, at EXIT TO DOS, fails: the run must not end with 0.
TEST(FatalStop, ACloseThatFailsAtExitToDosEndsTheRunWith255) {
  struct Case {
    const char* what;
    int error;                    // of every sync of KVTRACK.DAT from EXIT TO DOS on
    std::string keys_at_failure;  // what the user answers at the window or the disk prompt
    std::string shown;            // in the snap taken at the failure
    bool logged;
  } cases[] = {
      {"a full disk: the stop window", ENOSPC, "X", "FILE SPACE NOT AVAILABLE", true},
      {"a disk fault: ABORT at the disk prompt", EIO, "A", "ERROR ON DISK C: DURING WRITE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileIo io;
    load_new_catalogue(io, "cat");
    // An album is added, so that the data file has changes to write when it is closed.
    const std::string script =
        "Enter " +
        testing::add_album_keys({{"NAME", testing::typed("g")}, {"ALBUM", testing::typed("a")}}) +
        " Ctrl-Esc snap End Enter snap " + c.keys_at_failure;
    testing::ProgramRun run(script, io, "cat", [&](size_t snaps) {
      if (snaps == 1) io.inject({MemoryFileIo::Call::kSync, "KVTRACK.DAT", 0, -1, c.error});
    });
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.console.script_done());
    EXPECT_TRUE(run.shows("EXIT TO DOS", 0));
    EXPECT_TRUE(run.shows(c.shown, 1));
    const auto log = io.file("cat/KVTRACK.ERR");
    EXPECT_EQ(log.has_value(), c.logged);
    EXPECT_EQ(!run.stop_report.empty(), c.logged);
    if (!c.logged) continue;
    EXPECT_TRUE(run.shows("ERROR IN CLOSE", 1));
    EXPECT_TRUE(run.shows("Press any key to continue", 1));
    EXPECT_NE(log->find("FILE SPACE NOT AVAILABLE\nERROR IN CLOSE\n"), std::string::npos) << *log;
    EXPECT_NE(run.stop_report.find("    ERROR IN CLOSE\n"), std::string::npos);
  }
}

// After the screen has gone the shell is told what stopped the run and where the log is.
TEST(FatalStop, TheReportNamesTheLogAndForAMissingAlbumFileTheInitCommand) {
  const std::vector<std::string> missing = {"FILE NOT FOUND", "/home/u/albums/KVTRACK.DAT",
                                            "DOS ERROR: FILE NOT FOUND"};
  EXPECT_EQ(stop_report(missing, "/home/u/albums/KVTRACK.ERR", true),
            "kvtrack: stopped:\n"
            "    FILE NOT FOUND\n"
            "    /home/u/albums/KVTRACK.DAT\n"
            "    DOS ERROR: FILE NOT FOUND\n"
            "kvtrack: these lines were written to /home/u/albums/KVTRACK.ERR\n"
            "kvtrack: /home/u/albums holds no catalogue; `kvtrack-util init` makes an empty one "
            "there\n");
  const std::vector<std::string> damaged = {"INVALID KEY FILE", "ERROR IN GETNODE",
                                            "TO REBUILD THE KEY FILES RUN: kvtrack-util repair"};
  EXPECT_EQ(stop_report(damaged, "/a/KVTRACK.ERR", false),
            "kvtrack: stopped:\n"
            "    INVALID KEY FILE\n"
            "    ERROR IN GETNODE\n"
            "    TO REBUILD THE KEY FILES RUN: kvtrack-util repair\n"
            "kvtrack: the error log /a/KVTRACK.ERR could not be written\n");
  // A key file that is missing is a damaged catalogue, not a missing one.
  const std::vector<std::string> no_key = {"FILE NOT FOUND", "ERROR IN OPNKEYS",
                                           "DOS ERROR: FILE NOT FOUND"};
  EXPECT_EQ(stop_report(no_key, "KVTRACK.ERR", true).find("kvtrack-util init"), std::string::npos);
}

// The window beside the last field (here below row 1): the frame white on red, the lines yellow
// on red inside it.
TEST(FatalStop, TheWindowLooksAsDrawn) {
  testing::ScriptConsole console;
  Forms forms(console);
  const ScreenDef w =
      FatalStopWindow::make_window({"FILE NOT FOUND", "ERROR IN OPNKEYS", "", kPressAnyKey});
  forms.show_screen(w);
  const testing::WindowArea window{2, 1, 8, 29};
  // clang-format off
  const std::vector<std::string> glyphs = {
      "╔═══════════════════════════╗",
      "║                           ║",
      "║ FILE NOT FOUND            ║",
      "║ ERROR IN OPNKEYS          ║",
      "║                           ║",
      "║ Press any key to continue ║",
      "║                           ║",
      "╚═══════════════════════════╝",
  };
  const std::vector<std::string> colours = {
      "fffffffffffffffffffffffffffff",
      "ftttttttttttttttttttttttttttf",
      "ftttttttttttttttttttttttttttf",
      "ftttttttttttttttttttttttttttf",
      "ftttttttttttttttttttttttttttf",
      "ftttttttttttttttttttttttttttf",
      "ftttttttttttttttttttttttttttf",
      "fffffffffffffffffffffffffffff",
  };
  // clang-format on
  EXPECT_EQ(testing::glyph_rows(console.display(), window), glyphs);
  EXPECT_EQ(testing::colour_rows(console.display(), window, {{0x4F, 'f'}, {0x4E, 't'}}), colours);
}

TEST(FatalStop, ALineTooLongForTheWindowGoesOnInTheNextRow) {
  const std::string path = "/" + std::string(100, 'p');
  ScreenDef w = FatalStopWindow::make_window({"FILE NOT FOUND", path});
  std::vector<std::string> texts;
  for (const Item& item : w.items)
    if (item.kind == ItemKind::kTextItem && item.col == 3) texts.push_back(item.text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"FILE NOT FOUND", path.substr(0, 74), path.substr(74)}));
  EXPECT_EQ(w.window_width, 78);
  EXPECT_EQ(w.window_height, 7);
}

}  // namespace
}  // namespace kv
