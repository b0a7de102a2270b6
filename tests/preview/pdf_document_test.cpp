// The PDF documents of tools/pdf_document.h, drawn through the module as any command of the tool
// draws them: text where it is put, rectangles filled, pages of their own sizes, the refusals of
// the file told as they are; and the module loaded only when a PDF is made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tools/pdf_document.h"

namespace kv::tool::pdf {
namespace {

namespace fs = std::filesystem;

const std::string kBin = KV_BINARY_DIR;

int shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

bool have_poppler() {
  return shell(
             "command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null && "
             "command -v pdfinfo >/dev/null") == 0;
}

class PdfDocument : public ::testing::Test {
 protected:
  void SetUp() override {
#if !KV_HAVE_PDF
    GTEST_SKIP() << "kvtrack-util is built without cairo: no PDF module to test";
#endif
    if (!have_poppler())
      GTEST_SKIP() << "poppler-utils (pdftotext, pdftoppm, pdfinfo) not installed";
  }
  std::string in_dir(const std::string& command) {
    return "cd '" + dir_.string() + "' && " + command;
  }

  kv::testing::TempDir temp_{"kvpdfdocument"};
  const fs::path& dir_ = temp_.path();
};

// Two pages of two sizes: a label with a bar and a caption under it, then a letter page with a
// line of text. Read back: the sizes, the text where it was put, the bar black and the paper
// around it white.
TEST_F(PdfDocument, DrawsTextAndRectanglesWherePut) {
  const std::string path = (dir_ / "doc.pdf").string();
  ParseResult<std::unique_ptr<Document>> made = create_document(path, {"a title", "a test"});
  ASSERT_TRUE(made.ok()) << made.error().message;
  Document& doc = *made.value();
  EXPECT_NEAR(doc.font().advance, 0.602, 0.001);  // DejaVu Sans Mono: 1233 of 2048
  doc.begin_page(288, 144);                       // 4 x 2 inches
  doc.fill({.x = 36, .y = 36, .width = 72, .height = 36, .colour = {}});
  doc.text(
      {.x = 36, .baseline = 100, .size = 12, .advance = 7.2, .colour = {}, .utf8 = "12345 ÉTÉ"});
  ASSERT_TRUE(doc.end_page().ok());
  doc.begin_page(612, 792);
  doc.text(
      {.x = 72, .baseline = 72, .size = 10, .advance = 6, .colour = {0.8, 0, 0}, .utf8 = "══╡ X"});
  ASSERT_TRUE(doc.end_page().ok());
  ASSERT_TRUE(doc.finish().ok());

  ASSERT_EQ(shell(in_dir("pdfinfo -f 1 -l 2 doc.pdf >info.txt 2>err.txt")), 0);
  EXPECT_EQ(testing::read_file(dir_ / "err.txt"), "");
  const std::string info = testing::read_file(dir_ / "info.txt");
  EXPECT_NE(info.find("Title:           a title"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    1 size:  288 x 144 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  612 x 792 pts"), std::string::npos) << info;
  ASSERT_EQ(shell(in_dir("pdftotext -bbox doc.pdf bbox.html 2>err.txt")), 0);
  EXPECT_EQ(testing::read_file(dir_ / "err.txt"), "");
  const std::string bbox = testing::read_file(dir_ / "bbox.html");
  // "12345" from x 36, each character 7.2 points on; "ÉTÉ" six characters on; the box
  // characters at 6 points a character, "X" four on.
  const struct {
    const char* word;
    double x_min, x_max;
  } words[] = {{"12345", 36, 72}, {"ÉTÉ", 79.2, 100.8}, {"══╡", 72, 90}, {"X", 96, 102}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.word);
    const size_t at = bbox.find(std::string(">") + w.word + "<");
    ASSERT_NE(at, std::string::npos) << bbox;
    const size_t line = bbox.rfind("<word ", at);
    EXPECT_NEAR(std::stod(bbox.substr(bbox.find("xMin=\"", line) + 6)), w.x_min, 0.01);
    EXPECT_NEAR(std::stod(bbox.substr(bbox.find("xMax=\"", line) + 6)), w.x_max, 0.01);
  }

  ASSERT_EQ(shell(in_dir("pdftoppm -r 72 -gray -f 1 -l 1 -singlefile doc.pdf label")), 0);
  const std::string pgm = testing::read_file(dir_ / "label.pgm");
  ASSERT_EQ(pgm.substr(0, 12), "P5\n288 144\n2");
  const std::string pixels = pgm.substr(pgm.size() - 288 * 144);
  auto grey = [&](int x, int y) { return static_cast<unsigned char>(pixels[y * 288 + x]); };
  for (int y = 38; y < 70; ++y)
    for (int x = 38; x < 106; ++x) ASSERT_LT(grey(x, y), 64) << x << "," << y;
  for (int x = 0; x < 288; ++x) ASSERT_GT(grey(x, 20), 191) << x;
  for (int y = 0; y < 80; ++y) ASSERT_GT(grey(200, y), 191) << y;
}

// Text in DejaVu Sans, plain and bold, each glyph its own width: drawn where it is put, and as
// wide as width() told before it was drawn (a label shortens a name by it), to 0.05 point as a
// reader measures it; a monospaced text's width is its characters at its advance.
TEST_F(PdfDocument, ProportionalTextIsAsWideAsItWasMeasured) {
  const std::string path = (dir_ / "sans.pdf").string();
  ParseResult<std::unique_ptr<Document>> made = create_document(path, {"sans", "a test"});
  ASSERT_TRUE(made.ok()) << made.error().message;
  Document& doc = *made.value();
  const Text texts[] = {
      {.x = 36,
       .baseline = 50,
       .size = 12,
       .advance = 0,
       .colour = {},
       .utf8 = "WAVES",
       .face = Typeface::kSansBold},
      {.x = 36,
       .baseline = 80,
       .size = 9.5,
       .advance = 0,
       .colour = {},
       .utf8 = "illicit",
       .face = Typeface::kSans},
      {.x = 36,
       .baseline = 110,
       .size = 7,
       .advance = 0,
       .colour = {},
       .utf8 = "BLÅFJELL…",
       .face = Typeface::kSans},
  };
  double widths[std::size(texts)];
  doc.begin_page(288, 144);
  for (size_t i = 0; i < std::size(texts); ++i) {
    widths[i] = doc.width(texts[i]);
    doc.text(texts[i]);
  }
  EXPECT_GT(widths[0], 2 * widths[1]) << "the glyphs' own widths, not one advance";
  EXPECT_DOUBLE_EQ(
      doc.width({.x = 0, .baseline = 0, .size = 10, .advance = 6, .colour = {}, .utf8 = "ÉTÉ 12"}),
      36.0);
  ASSERT_TRUE(doc.end_page().ok());
  ASSERT_TRUE(doc.finish().ok());
  ASSERT_EQ(shell(in_dir("pdftotext -bbox sans.pdf bbox.html 2>err.txt")), 0);
  EXPECT_EQ(testing::read_file(dir_ / "err.txt"), "");
  const std::string bbox = testing::read_file(dir_ / "bbox.html");
  for (size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(texts[i].utf8);
    std::string word = ">";
    word += texts[i].utf8;
    const size_t at = bbox.find(word + "<");
    ASSERT_NE(at, std::string::npos) << bbox;
    const size_t line = bbox.rfind("<word ", at);
    EXPECT_NEAR(std::stod(bbox.substr(bbox.find("xMin=\"", line) + 6)), 36, 0.05);
    EXPECT_NEAR(std::stod(bbox.substr(bbox.find("xMax=\"", line) + 6)), 36 + widths[i], 0.05);
  }
}

TEST_F(PdfDocument, AFileThatCannotBeWrittenIsToldAsItIs) {
  ParseResult<std::unique_ptr<Document>> nowhere =
      create_document((dir_ / "none" / "doc.pdf").string(), {});
  ASSERT_FALSE(nowhere.ok());
  EXPECT_NE(nowhere.error().message.find("none/doc.pdf: No such file or directory"),
            std::string::npos)
      << nowhere.error().message;
  // A full disk: every write refused with ENOSPC.
  ParseResult<std::unique_ptr<Document>> full = create_document("/dev/full", {});
  ASSERT_TRUE(full.ok()) << full.error().message;
  full.value()->begin_page(612, 792);
  full.value()->text(
      {.x = 72, .baseline = 72, .size = 10, .advance = 6, .colour = {}, .utf8 = "A"});
  ParseResult<void> page = full.value()->end_page();
  ParseResult<void> finished = full.value()->finish();
  const ParseError& error = page.ok() ? finished.error() : page.error();
  EXPECT_EQ(error.message, "cannot write /dev/full: No space left on device");
}

// kvtrack-util maps cairo only to make a PDF: the text preview loads no library that the tool
// does not link, and a kvtrack-util whose module is missing still shows the text and refuses the
// PDF naming the module, leaving no file.
TEST_F(PdfDocument, TheToolLoadsTheModuleOnlyForAPdf) {
  std::ofstream(dir_ / "listing.prn", std::ios::binary) << "HELLO\n\r";
  const std::string util = kBin + "/kvtrack-util";
  ASSERT_EQ(shell(in_dir("LD_DEBUG=files LD_DEBUG_OUTPUT=text.ld " + util +
                         " preview listing.prn --text >text.txt")),
            0);
  ASSERT_EQ(shell(in_dir("LD_DEBUG=files LD_DEBUG_OUTPUT=pdf.ld " + util +
                         " preview listing.prn --pdf out.pdf >pdf.txt")),
            0);
  auto loaded = [&](const std::string& prefix) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().filename().string().rfind(prefix, 0) == 0)
        all += testing::read_file(entry.path());
    return all;
  };
  EXPECT_NE(loaded("pdf.ld").find("file=libcairo.so.2"), std::string::npos);
  EXPECT_NE(loaded("pdf.ld").find(kPdfModuleName), std::string::npos);
  EXPECT_EQ(loaded("text.ld").find("libcairo"), std::string::npos);
  EXPECT_EQ(loaded("text.ld").find(kPdfModuleName), std::string::npos);
  EXPECT_NE(loaded("text.ld").find("file=libc.so.6"), std::string::npos) << "LD_DEBUG is read";

  fs::copy_file(util, dir_ / "kvtrack-util");
  EXPECT_EQ(shell(in_dir("./kvtrack-util preview listing.prn --text >text.txt 2>err.txt")), 0);
  EXPECT_EQ(testing::read_file(dir_ / "text.txt").substr(0, 6), "HELLO\n");
  std::ofstream(dir_ / "earlier.pdf") << "an earlier PDF";
  EXPECT_EQ(
      shell(in_dir("./kvtrack-util preview listing.prn --pdf earlier.pdf >out.txt 2>err.txt")), 1);
  EXPECT_NE(testing::read_file(dir_ / "err.txt").find(std::string("cannot make a PDF: ")),
            std::string::npos)
      << testing::read_file(dir_ / "err.txt");
  EXPECT_NE(testing::read_file(dir_ / "err.txt").find(kPdfModuleName), std::string::npos);
  EXPECT_EQ(testing::read_file(dir_ / "earlier.pdf"), "an earlier PDF");
}

}  // namespace
}  // namespace kv::tool::pdf
