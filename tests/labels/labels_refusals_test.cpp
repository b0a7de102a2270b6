// What kvtrack-util labels refuses, and what it leaves: a bad command line is a usage error
// (status 2), nothing to label is status 1, each told in one line; in every case no PDF is
// written, and a file of the name is left as it was. A PDF that cannot be finished is removed;
// the modules are loaded by labels alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/data_file.h"
#include "engine/file_header.h"
#include "tests/labels/label_pages.h"
#include "tests/support/catalogue_dir.h"
#include "tools/barcode.h"
#include "tools/pdf_document.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;
using label_pages::read;
using label_pages::shell;

constexpr const char* kEarlier = "an earlier file of the name";

class LabelsRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
#if !KV_HAVE_LABELS
    GTEST_SKIP() << "kvtrack-util is built without labels (cairo and libzint)";
#endif
    catalogue_.import(csv_rows({album(1, "AMBER HIGHWAY", "PAPER ROAD", "", 1970, "N"),
                                album(2, "BLUE LANTERN", "FIELDS HOUSE", "", 1971, "N"),
                                album(40, "CEDAR AND SMOKE", "SILVER SUMMER", "", 1977, "N")}));
    write_file(dir() / "out.pdf", kEarlier);
  }
  const fs::path& dir() const {
    return catalogue_.path();
  }

  CatalogueDir catalogue_;
};

TEST_F(LabelsRefusals, ABadCommandLineOrNothingToLabelWritesNothing) {
  const struct {
    const char* args;
    int status;
    const char* said;  // the first line on standard error
  } cases[] = {
      {"", 2, "labels needs --pdf OUT.pdf"},
      {"--pdf out.pdf --tapes 5", 2,
       "labels: --tapes takes a range FIRST-LAST of tape numbers (such as 1-30), not \"5\""},
      {"--pdf out.pdf --tapes 1-", 2, "not \"1-\""},
      {"--pdf out.pdf --tapes=-5", 2, "not \"-5\""},
      {"--pdf out.pdf --tapes 1-2-3", 2, "not \"1-2-3\""},
      {"--pdf out.pdf --tapes ' 1-3'", 2, "not \" 1-3\""},
      {"--pdf out.pdf --tapes +1-3", 2, "not \"+1-3\""},
      {"--pdf out.pdf --tapes 0-10", 2, "labels: --tapes 0-10: tape numbers run from 1 to 32,767"},
      {"--pdf out.pdf --tapes 1-32768", 2, "tape numbers run from 1 to 32,767"},
      {"--pdf out.pdf --tapes 1-99999999999999999999", 2, "tape numbers run from 1 to 32,767"},
      {"--pdf out.pdf --tapes 9-3", 2,
       "labels: --tapes 9-3: the first tape number is above the last"},
      {"--pdf out.pdf --sheet a4-99", 2, "labels: --sheet takes letter-30, a4-21 or a4-24"},
      {"--pdf out.pdf --paper a5", 2, "labels: --paper takes letter or a4"},
      {"--pdf out.pdf --paper a4 --sheet letter-30", 2,
       "labels: --sheet letter-30 is a sheet of letter paper, not of a4"},
      {"--pdf out.pdf --sheet a4-21 --paper letter", 2,
       "labels: --sheet a4-21 is a sheet of a4 paper, not of letter"},
      {"--pdf out.pdf --start 30", 2,
       "labels: --start takes the number of labels used on the first sheet, from 0 to 29 on "
       "letter-30, not \"30\""},
      {"--pdf out.pdf --paper a4 --start 21", 2, "from 0 to 20 on a4-21, not \"21\""},
      {"--pdf out.pdf --start=-1", 2, "not \"-1\""},
      {"--pdf out.pdf --start x", 2, "not \"x\""},
      {"--pdf out.pdf --tapes 3-39", 1,
       "labels: no album holds a tape number from 3 to 39; no PDF written"},
      {"--pdf out.pdf --reorder", 1,
       "labels: the catalogue holds no album marked for reorder; no PDF written"},
      {"--pdf out.pdf --reorder --tapes 1-40", 1,
       "labels: no album marked for reorder holds a tape number from 1 to 40; no PDF written"},
      {"--pdf out.pdf --reorder --tapes 1-40 --sheet a4-99", 2, "--sheet takes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    int status = -1;
    const std::string said =
        run_command(util_path() + " labels " + c.args + " 2>&1 >stdout.txt", &status);
    EXPECT_EQ(status, c.status);
    const std::string first_line = said.substr(0, said.find('\n'));
    EXPECT_NE(first_line.find(c.said), std::string::npos) << said;
    EXPECT_EQ(first_line.rfind("kvtrack-util: ", 0), 0u) << said;
    const size_t lines = std::count(said.begin(), said.end(), '\n');
    EXPECT_EQ(lines, c.status == 2 ? 2u : 1u) << said;  // a usage error adds where help is
    EXPECT_EQ(read(dir() / "stdout.txt"), "");
    EXPECT_EQ(read(dir() / "out.pdf"), kEarlier);
  }
}

TEST_F(LabelsRefusals, AnEmptyCatalogueOrNoneHasNoLabels) {
  TempDir empty("kvlabelsempty");
  int status = -1;
  std::string said =
      run_command(util_path() + " -C '" + empty.str() + "' init >/dev/null && " + util_path() +
                      " -C '" + empty.str() + "' labels --pdf out.pdf 2>&1",
                  &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "kvtrack-util: labels: the catalogue holds no album; no PDF written\n");
  TempDir none("kvlabelsnone");
  said = run_command(util_path() + " -C '" + none.str() + "' labels --pdf out.pdf 2>&1", &status);
  EXPECT_EQ(status, 255) << said;
  EXPECT_NE(said.find("KVTRACK.DAT"), std::string::npos) << said;
  EXPECT_EQ(read(dir() / "out.pdf"), kEarlier);
}

// A damaged slot is named and the albums that can be read are labelled, as export writes them;
// the status then says the catalogue is damaged.
TEST_F(LabelsRefusals, ADamagedCatalogueHasTheLabelsOfItsWholeAlbums) {
  std::string bytes = read(dir() / "KVTRACK.DAT");
  const size_t second_slot = kPageSize + slot_size_for(AlbumRecord::kLength);  // tape 2's
  bytes[second_slot + 40] ^= 0x08;
  write_file(dir() / "KVTRACK.DAT", bytes);
  int status = -1;
  const std::string said = run_command(util_path() + " labels --pdf out.pdf 2>err.txt", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "out.pdf: 2 labels on 1 page\n");
  const std::string err = read(dir() / "err.txt");
  EXPECT_NE(err.find("does not hold together"), std::string::npos) << err;
  EXPECT_NE(err.find("kvtrack-util: labels: the catalogue is damaged; every album that could be "
                     "read was labelled\n"),
            std::string::npos)
      << err;
  if (shell("command -v pdftotext >/dev/null") == 0) {
    ASSERT_EQ(shell("pdftotext out.pdf out.txt"), 0);
    const std::string text = read(dir() / "out.txt");
    EXPECT_NE(text.find("AMBER HIGHWAY"), std::string::npos) << text;
    EXPECT_NE(text.find("CEDAR AND SMOKE"), std::string::npos) << text;
    EXPECT_EQ(text.find("BLUE LANTERN"), std::string::npos) << text;
  }
}

// A PDF that cannot be written is told and not left: a directory that does not exist, a full
// disk, and a file-size limit met in the middle of the file (the file begun is removed).
TEST_F(LabelsRefusals, APdfThatCannotBeFinishedIsNotLeft) {
  const struct {
    const char* limit;
    const char* path;
    const char* said;
  } cases[] = {
      {"", "none/out.pdf", "kvtrack-util: cannot write none/out.pdf: No such file or directory\n"},
      {"", "/dev/full", "kvtrack-util: cannot write /dev/full: No space left on device\n"},
      {"ulimit -f 4 && ", "big.pdf", "kvtrack-util: cannot write big.pdf: File too large\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int status = -1;
    const std::string said = run_command(
        std::string(c.limit) + util_path() + " labels --pdf " + c.path + " 2>&1", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, c.said);
  }
  EXPECT_FALSE(fs::exists(dir() / "big.pdf"));
  // The file-size limit is met: without it the PDF is larger.
  catalogue_.util("labels --pdf big.pdf");
  EXPECT_GT(fs::file_size(dir() / "big.pdf"), 4096u);
}

// libzint is mapped to make labels and by no other command, not even the preview's PDF; a
// kvtrack-util whose barcode module is missing refuses labels naming it, and writes nothing.
TEST_F(LabelsRefusals, TheBarcodeModuleIsLoadedForLabelsAlone) {
  std::ofstream(dir() / "listing.prn", std::ios::binary) << "HELLO\n\r";
  const std::string util = util_path();
  ASSERT_EQ(shell("LD_DEBUG=files LD_DEBUG_OUTPUT=labels.ld " + util +
                  " labels --pdf labels.pdf >/dev/null"),
            0);
  ASSERT_EQ(shell("LD_DEBUG=files LD_DEBUG_OUTPUT=preview.ld " + util +
                  " preview listing.prn --pdf listing.pdf >/dev/null"),
            0);
  ASSERT_EQ(shell("LD_DEBUG=files LD_DEBUG_OUTPUT=export.ld " + util + " export >/dev/null"), 0);
  auto loaded = [&](const std::string& prefix) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(dir()))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) all += read(entry.path());
    return all;
  };
  EXPECT_NE(loaded("labels.ld").find("file=libzint.so"), std::string::npos);
  EXPECT_NE(loaded("labels.ld").find(kBarcodeModuleName), std::string::npos);
  EXPECT_NE(loaded("labels.ld").find(kPdfModuleName), std::string::npos);
  EXPECT_EQ(loaded("preview.ld").find("libzint"), std::string::npos);
  EXPECT_NE(loaded("preview.ld").find(kPdfModuleName), std::string::npos) << "LD_DEBUG is read";
  EXPECT_EQ(loaded("export.ld").find("libzint"), std::string::npos);
  EXPECT_EQ(loaded("export.ld").find("libcairo"), std::string::npos);

  fs::copy_file(util, dir() / "kvtrack-util");
  fs::copy_file(fs::path(KV_BINARY_DIR) / kPdfModuleName, dir() / kPdfModuleName);
  int status = -1;
  const std::string said = run_command("./kvtrack-util labels --pdf out.pdf 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(said.find("cannot make a barcode: "), std::string::npos) << said;
  EXPECT_NE(said.find(kBarcodeModuleName), std::string::npos) << said;
  EXPECT_EQ(read(dir() / "out.pdf"), kEarlier);
}

}  // namespace
}  // namespace kv::testing
