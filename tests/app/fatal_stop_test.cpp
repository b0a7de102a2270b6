// Stops on file errors as the user meets them: the message window, the error log, the files
// closed, "Press any key to continue" and exit status 255.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/fatal_stop_window.h"
#include "app/kvtrack.h"
#include "tests/support/catalogue_dir.h"
#include "tests/support/program_run.h"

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
  dir.import("1,ALPHA,A,,0,N\n");
  std::filesystem::remove(dir.path() / "KVTRACK.K01");
  StopRun run(
      "Enter Right Right Enter snap"  // NEXT shows the album
      " Home Enter \"b\" Enter \"b\" Enter Enter Enter Enter Ctrl-Enter snap X");
  EXPECT_EQ(row_text(run.snap(0), 10, 33, 37), "ALPHA");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(run.shows("FILE NOT FOUND", 1));
  EXPECT_TRUE(run.shows("ERROR IN OPNKEYS", 1));
  EXPECT_EQ(dir.export_csv("name"),
            "TAPENUM,NAME,ALBUM,ORDERNUM,YEARREL,REORDER\n1,ALPHA,A,,0,N\n");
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
